#pragma once

// A guest thread: a host thread that runs a recompiled function with its own
// register record and a guest stack in the stack heap (0x40000000-0x7FFFFFFF).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rex/ppc.h"

namespace rex::memory {
class Memory;
}

namespace rex::kernel {

class GuestThread {
 public:
  static constexpr std::uint32_t kDefaultStackSize = 256 * 1024;

  // Allocates the stack and the record (r1 near the stack's top, r3 = argument);
  // the thread runs only once Resume is called. Null when the stack heap is full.
  static std::unique_ptr<GuestThread> Create(memory::Memory& memory, PPCFunc* entry,
                                             std::uint32_t argument, std::string name,
                                             std::uint32_t stack_size = kDefaultStackSize);
  // Waits for the thread's end, then frees its stack.
  ~GuestThread();
  GuestThread(const GuestThread&) = delete;
  GuestThread& operator=(const GuestThread&) = delete;

  // Runs on the thread right after the entry function returns; set before Resume.
  void SetExitCallback(std::function<void()> callback) { exit_callback_ = std::move(callback); }
  // Starts the host thread; false when it was started already or cannot start.
  bool Resume();
  // Blocks until the entry function has returned (at once when never resumed).
  void Wait();
  bool finished() const;

  PPCContext& context() { return *context_; }
  std::uint32_t stack_base() const { return stack_base_; }  // lowest address
  std::uint32_t stack_size() const { return stack_size_; }
  const std::string& name() const { return name_; }

  // The guest thread running on the calling host thread, or null.
  static GuestThread* Current();

 private:
  GuestThread(memory::Memory& memory, PPCFunc* entry, std::string name, std::uint32_t stack_base,
              std::uint32_t stack_size);
  void Run();

  memory::Memory& memory_;
  PPCFunc* entry_;
  std::string name_;
  std::uint32_t stack_base_;
  std::uint32_t stack_size_;
  std::unique_ptr<PPCContext> context_;
  std::function<void()> exit_callback_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace rex::kernel
