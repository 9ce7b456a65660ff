#include "portal/usb/transfer_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using brightkins::portal::TransferLock;

// Threads get the lock in the order they asked for it, and a holder that asks
// again at once goes behind them (a plain mutex mostly gives it straight back).
TEST(TransferLock, HandsTheLockOutInTheOrderItWasAskedFor) {
  TransferLock lock;
  std::vector<std::string> order;
  lock.lock();
  std::vector<std::thread> waiters;
  for (const char* name : {"first", "second", "third"}) {
    const std::size_t waiting = waiters.size();
    waiters.emplace_back([&lock, &order, name] {
      lock.lock();
      order.emplace_back(name);
      lock.unlock();
    });
    while (lock.Waiting() == waiting) {
      std::this_thread::yield();
    }
  }
  lock.unlock();
  lock.lock();
  order.emplace_back("holder");
  lock.unlock();
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "holder"}));
  EXPECT_EQ(lock.Waiting(), 0U);
}

}  // namespace
