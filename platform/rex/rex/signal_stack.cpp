#include "rex/signal_stack.h"

#include <cstddef>

namespace rex {
namespace {

// Room for a handler that formats and writes log lines.
constexpr std::size_t kStackSize = 256 * 1024;

}  // namespace

AlternateSignalStack::AlternateSignalStack() : memory_(new char[kStackSize]) {
  stack_t stack{};
  stack.ss_sp = memory_.get();
  stack.ss_size = kStackSize;
  installed_ = sigaltstack(&stack, &previous_) == 0;
}

AlternateSignalStack::~AlternateSignalStack() {
  if (installed_) {
    sigaltstack(&previous_, nullptr);
  }
}

}  // namespace rex
