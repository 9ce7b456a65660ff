/*
 * Runs a recompiled function on a host thread with a stack taken from guest memory. Create
 * prepares stack and registers, Resume starts the host thread, and Run calls the entry, then
 * signals Wait. The mutex guards the started and finished flags.
 */
#include "rex/kernel/guest_thread.h"

#include <system_error>

#include "rex/host_os.h"
#include "rex/logging.h"
#include "rex/memory.h"
#include "rex/signal_stack.h"

namespace rex::kernel {
namespace {

constexpr std::uint32_t kStackHeapBase = 0x40000000;
// Room above r1 for the caller's frame the entry may write into (back chain, lr).
constexpr std::uint32_t kStackTopReserve = 0x100;

thread_local GuestThread* t_current = nullptr;

}  // namespace

std::unique_ptr<GuestThread> GuestThread::Create(memory::Memory& memory, PPCFunc* entry,
                                                 std::uint32_t argument, std::string name,
                                                 std::uint32_t stack_size) {
  memory::BaseHeap* heap = memory.LookupHeap(kStackHeapBase);
  const std::uint32_t stack_base =
      heap != nullptr ? heap->Alloc(stack_size, heap->page_size(),
                                    memory::kMemoryProtectRead | memory::kMemoryProtectWrite)
                      : 0;
  // A null entry is noticed only after the allocation, so the stack is given back here.
  if (stack_base == 0 || entry == nullptr) {
    REXLOG_ERROR("core", "Threads: cannot create guest thread '{}'", name);
    if (stack_base != 0) {
      heap->Release(stack_base);
    }
    return nullptr;
  }
  std::unique_ptr<GuestThread> thread(
      new GuestThread(memory, entry, std::move(name), stack_base, stack_size));
  // With a stack at 0x40010000 of 0x40000 bytes, r1 starts at 0x4004FF00.
  thread->context_->r1 = stack_base + stack_size - kStackTopReserve;
  thread->context_->r3 = argument;
  return thread;
}

GuestThread::GuestThread(memory::Memory& memory, PPCFunc* entry, std::string name,
                         std::uint32_t stack_base, std::uint32_t stack_size)
    : memory_(memory),
      entry_(entry),
      name_(std::move(name)),
      stack_base_(stack_base),
      stack_size_(stack_size),
      context_(std::make_unique<PPCContext>()) {}

// Joins first, because the running entry still uses the stack. The object must therefore not be
// destroyed from its own thread, exit callback included.
GuestThread::~GuestThread() {
  if (thread_.joinable()) {
    thread_.join();
  }
  memory_.LookupHeap(stack_base_)->Release(stack_base_);
}

bool GuestThread::Resume() {
  // Held until started_ is set, so Run cannot set finished_ before that.
  std::lock_guard lock(mutex_);
  if (started_) {
    return false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    REXLOG_ERROR("core", "Threads: cannot start guest thread '{}': {}", name_, error.what());
    return false;
  }
  started_ = true;
  return true;
}

void GuestThread::Run() {
  const AlternateSignalStack fault_stack;
  t_current = this;
  host::SetCurrentThreadName(name_);
  entry_(*context_, memory_.virtual_membase());
  t_current = nullptr;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  // Waiters wake before the exit callback runs, so Wait may return while it is still busy. In the
  // callback, Current() is already null.
  finished_changed_.notify_all();
  if (exit_callback_) {
    exit_callback_();
  }
}

void GuestThread::Wait() {
  std::unique_lock lock(mutex_);
  finished_changed_.wait(lock, [this] { return finished_ || !started_; });
}

bool GuestThread::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

GuestThread* GuestThread::Current() {
  return t_current;
}

}  // namespace rex::kernel
