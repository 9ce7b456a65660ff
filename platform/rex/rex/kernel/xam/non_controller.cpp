/*
 * Forwards the game's raw device reads and writes to one process-wide handler, kept in an atomic
 * pointer that registration replaces. Both calls load that pointer once, look up guest memory
 * through the kernel state, and answer kResultDeviceNotConnected if either is null. Otherwise
 * guest addresses become host spans, so the handler works directly on guest memory.
 */
#include "rex/kernel/xam/non_controller.h"

#include <atomic>

#include "rex/memory.h"
#include "rex/system/kernel_state.h"

namespace rex::kernel::xam {
namespace {

std::atomic<NonControllerHandler*> g_handler{nullptr};

memory::Memory* GuestMemory() {
  system::KernelState* state = system::kernel_state();
  return state != nullptr ? state->memory() : nullptr;
}

}  // namespace

void RegisterNonControllerHandler(NonControllerHandler* handler) {
  g_handler.store(handler);
}

std::uint32_t XamInputNonControllerGetRaw(std::uint32_t user_index, std::uint32_t buffer_address,
                                          std::uint32_t buffer_size, std::uint32_t count_address,
                                          std::uint32_t delivered_address) {
  NonControllerHandler* handler = g_handler.load();
  memory::Memory* memory = GuestMemory();
  if (handler == nullptr || memory == nullptr) {
    return kResultDeviceNotConnected;
  }
  // The handler may leave the out-values alone, so they start as the guest's.
  std::uint32_t count = memory->Load<std::uint32_t>(count_address);
  std::uint16_t delivered = memory->Load<std::uint16_t>(delivered_address);
  // count and delivered are host-order locals: Load swapped them on the way in and Store swaps
  // them back. They are written back whatever the result, so a failing handler that changed them
  // still reaches the guest.
  const std::uint32_t result = handler->Read(
      user_index, {memory->TranslateVirtual(buffer_address), buffer_size}, &count, &delivered);
  memory->Store<std::uint32_t>(count_address, count);
  memory->Store<std::uint16_t>(delivered_address, delivered);
  return result;
}

std::uint32_t XamInputNonControllerSetRaw(std::uint32_t user_index, std::uint32_t packet_address,
                                          std::uint32_t packet_size) {
  NonControllerHandler* handler = g_handler.load();
  memory::Memory* memory = GuestMemory();
  if (handler == nullptr || memory == nullptr) {
    return kResultDeviceNotConnected;
  }
  return handler->Write(user_index, {memory->TranslateVirtual(packet_address), packet_size});
}

}  // namespace rex::kernel::xam
