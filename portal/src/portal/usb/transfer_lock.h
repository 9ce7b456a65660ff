#pragma once

// A lock handed out in the order it was asked for. The USB portal holds its
// device lock for one transfer at a time, and a figure dump asks for it again
// at once after each one: with a plain mutex the dump's thread usually wins
// again and a game read waiting beside it can wait for the whole dump. Here a
// thread that waits gets the lock before a later request of the holder.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace brightkins::portal {

class TransferLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

  // Threads waiting for their turn (the holder not counted).
  std::size_t Waiting() const {
    std::lock_guard guard(mutex_);
    const std::uint64_t asked = next_ticket_ - serving_;
    return asked > 0 ? static_cast<std::size_t>(asked - 1) : 0;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace brightkins::portal
