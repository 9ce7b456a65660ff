/*
 * Gives the calling thread an alternate signal stack for the object's lifetime and then puts the
 * previous one back.
 */
#include "rex/signal_stack.h"

#include <signal.h>

#include <cstddef>

namespace rex {
namespace {

// Room for a handler that formats and writes log lines.
constexpr std::size_t kStackSize = 256 * 1024;

}  // namespace

struct AlternateSignalStack::Installed {
  std::unique_ptr<char[]> memory{new char[kStackSize]};
  stack_t previous{};
};

AlternateSignalStack::AlternateSignalStack() : installed_(std::make_unique<Installed>()) {
  stack_t stack{};
  stack.ss_sp = installed_->memory.get();
  stack.ss_size = kStackSize;
  if (sigaltstack(&stack, &installed_->previous) != 0) {
    installed_.reset();
  }
}

// sigaltstack acts per thread, so the object must be destroyed on the thread that created it. The
// old stack is restored before installed_ frees the memory.
AlternateSignalStack::~AlternateSignalStack() {
  if (installed_) {
    sigaltstack(&installed_->previous, nullptr);
  }
}

}  // namespace rex
