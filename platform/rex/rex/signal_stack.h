#pragma once

// An alternate signal stack for the calling thread while the object lives, so
// that fault handlers (SA_ONSTACK) still run when the thread's own stack is
// used up. The thread's previous alternate stack comes back afterwards.

#include <signal.h>

#include <memory>

namespace rex {

class AlternateSignalStack {
 public:
  AlternateSignalStack();
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  std::unique_ptr<char[]> memory_;
  stack_t previous_{};
  bool installed_ = false;
};

}  // namespace rex
