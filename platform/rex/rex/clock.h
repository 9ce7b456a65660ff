#pragma once

// The program's one clock, in nanoseconds. Every timer of the program reads it
// and waits on it: delays, windows, repeats, settle times, pauses, pacing.
//
// By default it is the steady clock. A test seam (the simulated title's flag)
// puts it on simulated time, which moves only when the title finishes a frame
// (AdvanceFrame). Then every wait on the clock wakes when simulated time has
// reached its deadline, and the title's next frame waits until every thread the
// clock woke has run and blocked on the clock again, one thread at a time in
// the order of their deadlines. A run then gives the same lines in the same
// order at any load, and takes as long as its work, not its waits.
//
// The lockstep's rules, which keep it from ever hanging the program:
// - A thread counts from its first wait on the clock (or from its start, when
//   started with StartCountedThread): "running" until it blocks in a wait on
//   the clock again, "idle" while it does. Threads that never wait on the
//   clock are not waited for.
// - A thread that blocks outside the clock (a plain mutex or condition, a
//   future, a modal) on something that may need the title's next frame holds
//   the frame; such a block goes inside an OffTheClock scope. One that does
//   not is let go after kLetGoAfter of real time, with a warning, until it
//   next waits on the clock.
// - When the advancing thread itself blocks outside the clock (the title held
//   by a pause), the clock follows real time inside that OffTheClock scope
//   and goes back to simulated time after it.
// - Waits on the thread that advances the clock use real time: nothing else
//   could wake them.
// - ResumeRealTime (the title ends, the runtime shuts down) puts the clock back
//   on real time from its current reading, so waits at shutdown end.
// - Wake a thread with Condition::notify_*, not a plain condition variable, so
//   the clock counts it as running at once and the frame waits for it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>

namespace rex::clock {

inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
inline constexpr auto kLetGoAfter = std::chrono::seconds(10);

// The clock's reading.
std::int64_t NowNs();
inline std::int64_t DeadlineAfter(std::chrono::nanoseconds wait) {
  return wait.count() <= 0 ? NowNs() : NowNs() + wait.count();
}

// From now on the clock moves only by AdvanceFrame; it goes on from its
// current reading.
void UseSimulatedTime();
// Back to real time, from the current reading on.
void ResumeRealTime();
bool IsSimulated();
// Whether the program runs on simulated time, also while the title holds the
// simulation paused and the clock follows real time meanwhile.
bool IsSimulatedRun();
// Simulated time: moves the clock on by the period, then returns once every
// thread whose deadline it reached has run (see the rules above).
void AdvanceFrame(std::chrono::nanoseconds period);
// Test seam: called at every reading of the clock, on the reading thread,
// before the reading is taken; null removes it. A test pauses one thread at a
// reading with it, to let another run in between.
void SetReadingHook(void (*hook)());

// A condition variable whose timed waits follow the clock.
class Condition {
 public:
  void notify_one();
  void notify_all();

  // True when the predicate holds; false when the deadline came first.
  template <class Predicate>
  bool wait_until(std::unique_lock<std::mutex>& lock, std::int64_t deadline_ns,
                  Predicate predicate);
  template <class Predicate>
  bool wait_for(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds wait,
                Predicate predicate) {
    return wait_until(lock, DeadlineAfter(wait), std::move(predicate));
  }
  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate predicate) {
    wait_until(lock, kNoDeadline, std::move(predicate));
  }
  // Until the deadline or a notification.
  void wait_for(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds wait);

 private:
  std::condition_variable condition_;
  std::atomic<std::uint64_t> notifications_{0};
};

void SleepUntilNs(std::int64_t deadline_ns);
inline void SleepFor(std::chrono::nanoseconds wait) {
  SleepUntilNs(DeadlineAfter(wait));
}

// True when the future became ready before the wait ended.
template <class Future>
bool WaitForFuture(const Future& future, std::chrono::nanoseconds wait);

// Starts a thread that counts as running from its start: the caller goes on
// once it does, so no frame passes before the thread's first wait.
std::thread StartCountedThread(std::function<void()> body);
// The same as a std::jthread, whose body gets the thread's stop token.
std::jthread StartCountedJThread(std::function<void(std::stop_token)> body);

// The calling thread blocks outside the clock for the scope's life; the
// lockstep does not wait for it meanwhile. On the advancing thread the clock
// follows real time meanwhile.
class OffTheClock {
 public:
  OffTheClock();
  ~OffTheClock();
  OffTheClock(const OffTheClock&) = delete;
  OffTheClock& operator=(const OffTheClock&) = delete;

 private:
  bool paused_simulation_ = false;
};

namespace detail {

// One pass of a wait: what the waiting thread does next.
enum class WaitTurn { kWaitAgain, kDeadlineCame };

// The calling thread enters (or stays in) a wait on the condition until the
// deadline; kDeadlineCame when it is over.
WaitTurn EnterWait(std::condition_variable& condition, std::int64_t deadline_ns);
// The thread leaves its wait and runs.
void LeaveWait();
// Blocks on the condition for one slice of the wait.
void WaitSlice(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               std::int64_t deadline_ns);

}  // namespace detail

template <class Predicate>
bool Condition::wait_until(std::unique_lock<std::mutex>& lock, std::int64_t deadline_ns,
                           Predicate predicate) {
  for (;;) {
    if (predicate()) {
      detail::LeaveWait();
      return true;
    }
    if (detail::EnterWait(condition_, deadline_ns) == detail::WaitTurn::kDeadlineCame) {
      detail::LeaveWait();
      return predicate();
    }
    detail::WaitSlice(condition_, lock, deadline_ns);
  }
}

template <class Future>
bool WaitForFuture(const Future& future, std::chrono::nanoseconds wait) {
  constexpr auto kPoll = std::chrono::milliseconds(1);
  const std::int64_t deadline = DeadlineAfter(wait);
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (NowNs() >= deadline) {
      return false;
    }
    SleepUntilNs(std::min(deadline, NowNs() + std::chrono::nanoseconds(kPoll).count()));
  }
  return true;
}

}  // namespace rex::clock
