#pragma once

// Room for the calling thread's fault handlers while the object lives, so that
// they still run when the thread's own stack is used up: an alternate signal
// stack (SA_ONSTACK) on Linux, whose previous one comes back afterwards; on
// Windows a stack guarantee, which stays with the thread.

#include <memory>

namespace rex {

class AlternateSignalStack {
 public:
  AlternateSignalStack();
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  struct Installed;
  std::unique_ptr<Installed> installed_;
};

}  // namespace rex
