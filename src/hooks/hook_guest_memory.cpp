#include "hooks/hook_guest_memory.h"

#include "rex/memory.h"
#include "rex/system/kernel_state.h"

namespace dawnrecomp::hooks {
namespace {

constexpr std::uint32_t kOffsetHeapBase = 0xE0000000;
constexpr std::uint32_t kOffsetHeapHostOffset = 0x1000;

}  // namespace

std::uint8_t* GuestPointer(std::uint32_t guest_address) {
  std::uint8_t* base = rex::system::kernel_state()->memory()->virtual_membase();
  const std::uint32_t host_offset = guest_address >= kOffsetHeapBase ? kOffsetHeapHostOffset : 0;
  return base + guest_address + host_offset;
}

std::uint32_t LoadGuestWord(std::uint32_t guest_address) {
  return rex::memory::LoadBE<std::uint32_t>(GuestPointer(guest_address));
}

void StoreGuestWord(std::uint32_t guest_address, std::uint32_t value) {
  rex::memory::StoreBE<std::uint32_t>(GuestPointer(guest_address), value);
}

float LoadGuestFloat(std::uint32_t guest_address) {
  return rex::memory::LoadBE<float>(GuestPointer(guest_address));
}

void StoreGuestFloat(std::uint32_t guest_address, float value) {
  rex::memory::StoreBE<float>(GuestPointer(guest_address), value);
}

}  // namespace dawnrecomp::hooks
