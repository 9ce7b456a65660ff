#include "rex/clock.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

#include "rex/logging.h"

namespace rex::clock {
namespace {

// A simulated wait re-checks this often whether the clock has woken it: the
// advancing thread never takes the waiter's own mutex.
constexpr auto kSimulatedSlice = std::chrono::milliseconds(1);
constexpr auto kQuietCheck = std::chrono::milliseconds(100);

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct ThreadState {
  ThreadState();
  ~ThreadState();

  // Counted by the lockstep: from the first wait on the clock on.
  bool counted = false;
  // Blocked in a wait on the clock, and on which condition.
  bool in_wait = false;
  std::condition_variable* condition = nullptr;
  std::int64_t deadline = kNoDeadline;
  std::int64_t real_deadline = kNoDeadline;
  std::uint64_t order = 0;
  // Running from the clock's view: not blocked, or woken and not yet back.
  bool running = false;
  // Woken by the advancing thread for its deadline.
  bool released = false;
  // Not waited for: off the clock, or let go after a long block.
  int off_the_clock = 0;
  bool let_go = false;
  bool advancer = false;
};

// Never destroyed: detached threads may still wait on it while the process ends.
struct ClockState {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> simulated{false};
  std::atomic<std::int64_t> simulated_now{0};
  std::atomic<std::int64_t> real_offset{0};
  std::vector<ThreadState*> threads;
  std::uint64_t next_order = 0;
  std::uint64_t changes = 0;
  // On real time while the advancing thread is off the clock; a
  // ResumeRealTime meanwhile makes it for good.
  bool paused = false;
};

ClockState& State() {
  static auto* state = new ClockState;
  return *state;
}

ThreadState::ThreadState() {
  ClockState& state = State();
  std::lock_guard lock(state.mutex);
  state.threads.push_back(this);
}

ThreadState::~ThreadState() {
  ClockState& state = State();
  {
    std::lock_guard lock(state.mutex);
    std::erase(state.threads, this);
    ++state.changes;
  }
  state.changed.notify_all();
}

// Each thread's state lives behind a thread key rather than in a thread_local
// object: the Windows toolchain's thread-local storage can be freed before
// thread_local destructors run, which corrupts the heap at every thread's end.
// The key's destructor runs on the ending thread and takes its state out of the
// list.
ThreadState& Self() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    pthread_key_create(&made, [](void* self) { delete static_cast<ThreadState*>(self); });
    return made;
  }();
  auto* self = static_cast<ThreadState*>(pthread_getspecific(key));
  if (self == nullptr) {
    self = new ThreadState;
    pthread_setspecific(key, self);
  }
  return *self;
}

// Clock lock held.
void Changed(ClockState& state) {
  ++state.changes;
  state.changed.notify_all();
}

// Clock lock held: every waiting thread looks at the clock again.
void WakeAllWaiters(ClockState& state) {
  for (ThreadState* thread : state.threads) {
    if (thread->in_wait && thread->condition != nullptr) {
      thread->condition->notify_all();
    }
  }
  Changed(state);
}

bool HoldsTheFrame(const ThreadState& thread) {
  return thread.counted && thread.running && !thread.advancer && thread.off_the_clock == 0 &&
         !thread.let_go;
}

bool Quiet(const ClockState& state) {
  return std::none_of(state.threads.begin(), state.threads.end(),
                      [](const ThreadState* thread) { return HoldsTheFrame(*thread); });
}

// Clock lock held: until no counted thread runs; one that stays blocked for
// kLetGoAfter of real time is let go.
void WaitUntilQuiet(ClockState& state, std::unique_lock<std::mutex>& lock) {
  std::uint64_t seen = state.changes;
  auto unchanged_since = std::chrono::steady_clock::now();
  while (state.simulated.load() && !Quiet(state)) {
    state.changed.wait_for(lock, kQuietCheck);
    const auto now = std::chrono::steady_clock::now();
    if (state.changes != seen) {
      seen = state.changes;
      unchanged_since = now;
      continue;
    }
    if (now - unchanged_since < kLetGoAfter) {
      continue;
    }
    for (ThreadState* thread : state.threads) {
      if (HoldsTheFrame(*thread)) {
        thread->let_go = true;
      }
    }
    REXLOG_WARN("core", "Clock: a thread blocked outside the clock for {} s; the frame goes on",
                std::chrono::duration_cast<std::chrono::seconds>(kLetGoAfter).count());
  }
}

// Clock lock held: the waiting thread that is due first, or null.
ThreadState* FirstDue(const ClockState& state) {
  const std::int64_t now = state.simulated_now.load();
  ThreadState* first = nullptr;
  for (ThreadState* thread : state.threads) {
    if (!thread->in_wait || thread->released || thread->advancer || thread->deadline > now) {
      continue;
    }
    if (first == nullptr || thread->deadline < first->deadline ||
        (thread->deadline == first->deadline && thread->order < first->order)) {
      first = thread;
    }
  }
  return first;
}

// Clock lock held.
void FollowSimulatedTime(ClockState& state) {
  if (state.simulated.load()) {
    return;
  }
  state.simulated_now.store(NowNs());
  state.simulated.store(true, std::memory_order_release);
  WakeAllWaiters(state);
}

// Clock lock held.
void FollowRealTime(ClockState& state) {
  if (!state.simulated.load()) {
    return;
  }
  state.real_offset.store(state.simulated_now.load() - SteadyNs());
  state.simulated.store(false, std::memory_order_release);
  WakeAllWaiters(state);
}

std::atomic<void (*)()> g_reading_hook{nullptr};

}  // namespace

std::int64_t NowNs() {
  if (void (*hook)() = g_reading_hook.load(std::memory_order_acquire)) {
    hook();
  }
  const ClockState& state = State();
  if (state.simulated.load(std::memory_order_acquire)) {
    return state.simulated_now.load(std::memory_order_acquire);
  }
  return SteadyNs() + state.real_offset.load(std::memory_order_acquire);
}

void UseSimulatedTime() {
  ClockState& state = State();
  std::lock_guard lock(state.mutex);
  state.paused = false;
  FollowSimulatedTime(state);
}

void ResumeRealTime() {
  ClockState& state = State();
  std::lock_guard lock(state.mutex);
  state.paused = false;
  FollowRealTime(state);
}

bool IsSimulated() {
  return State().simulated.load(std::memory_order_acquire);
}

bool IsSimulatedRun() {
  ClockState& state = State();
  std::lock_guard lock(state.mutex);
  return state.simulated.load() || state.paused;
}

void AdvanceFrame(std::chrono::nanoseconds period) {
  ClockState& state = State();
  ThreadState& self = Self();
  std::unique_lock lock(state.mutex);
  self.advancer = true;
  if (!state.simulated.load()) {
    return;
  }
  state.simulated_now.fetch_add(period.count());
  for (;;) {
    WaitUntilQuiet(state, lock);
    ThreadState* due = state.simulated.load() ? FirstDue(state) : nullptr;
    if (due == nullptr) {
      return;
    }
    due->released = true;
    due->running = true;
    due->condition->notify_all();
    ++state.changes;
  }
}

void SetReadingHook(void (*hook)()) {
  g_reading_hook.store(hook, std::memory_order_release);
}

void Condition::notify_one() {
  notify_all();
}

void Condition::notify_all() {
  ClockState& state = State();
  {
    std::lock_guard lock(state.mutex);
    for (ThreadState* thread : state.threads) {
      if (thread->in_wait && thread->condition == &condition_) {
        thread->running = true;
      }
    }
    notifications_.fetch_add(1);
    ++state.changes;
  }
  condition_.notify_all();
}

void Condition::wait_for(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds wait) {
  const std::uint64_t seen = notifications_.load();
  wait_until(lock, DeadlineAfter(wait), [this, seen] { return notifications_.load() != seen; });
}

void SleepUntilNs(std::int64_t deadline_ns) {
  std::mutex mutex;
  Condition condition;
  std::unique_lock lock(mutex);
  condition.wait_until(lock, deadline_ns, [] { return false; });
}

namespace {

// Counts the calling thread as running, then lets its starter go on.
void CountAsRunning(std::promise<void>& counted) {
  {
    ClockState& state = State();
    ThreadState& self = Self();
    std::lock_guard lock(state.mutex);
    self.counted = true;
    self.running = true;
    Changed(state);
  }
  counted.set_value();
}

// A std::jthread hands its body the stop token; a std::thread hands nothing.
template <class Thread, class Body>
Thread StartCounted(Body body) {
  std::promise<void> counted;
  std::future<void> counted_now = counted.get_future();
  Thread thread([&counted, body = std::move(body)](auto... stop) {
    CountAsRunning(counted);
    body(std::move(stop)...);
  });
  counted_now.wait();
  return thread;
}

}  // namespace

std::thread StartCountedThread(std::function<void()> body) {
  return StartCounted<std::thread>(std::move(body));
}

std::jthread StartCountedJThread(std::function<void(std::stop_token)> body) {
  return StartCounted<std::jthread>(std::move(body));
}

OffTheClock::OffTheClock() {
  ClockState& state = State();
  ThreadState& self = Self();
  std::lock_guard lock(state.mutex);
  ++self.off_the_clock;
  paused_simulation_ = self.advancer && state.simulated.load();
  if (paused_simulation_) {
    FollowRealTime(state);
    state.paused = true;
  }
  Changed(state);
}

OffTheClock::~OffTheClock() {
  ClockState& state = State();
  ThreadState& self = Self();
  std::lock_guard lock(state.mutex);
  if (paused_simulation_ && state.paused) {
    state.paused = false;
    FollowSimulatedTime(state);
  }
  --self.off_the_clock;
  Changed(state);
}

namespace detail {

WaitTurn EnterWait(std::condition_variable& condition, std::int64_t deadline_ns) {
  ClockState& state = State();
  ThreadState& self = Self();
  std::lock_guard lock(state.mutex);
  const bool simulated = state.simulated.load() && !self.advancer;
  if (self.in_wait) {
    const bool came =
        simulated ? self.released
                  : (self.advancer ? SteadyNs() >= self.real_deadline : NowNs() >= self.deadline);
    if (came) {
      return WaitTurn::kDeadlineCame;
    }
    if (self.running) {
      self.running = false;
      Changed(state);
    }
    return WaitTurn::kWaitAgain;
  }
  const std::int64_t now = NowNs();
  if (deadline_ns <= now) {
    return WaitTurn::kDeadlineCame;
  }
  self.in_wait = true;
  self.counted = !self.advancer;
  self.condition = &condition;
  self.deadline = deadline_ns;
  self.real_deadline = deadline_ns == kNoDeadline ? kNoDeadline : SteadyNs() + (deadline_ns - now);
  self.order = state.next_order++;
  self.running = false;
  self.released = false;
  self.let_go = false;
  Changed(state);
  return WaitTurn::kWaitAgain;
}

void LeaveWait() {
  ClockState& state = State();
  ThreadState& self = Self();
  std::lock_guard lock(state.mutex);
  if (!self.advancer) {
    self.counted = true;
    self.running = true;
  }
  if (!self.in_wait) {
    return;
  }
  self.in_wait = false;
  self.condition = nullptr;
  self.released = false;
  Changed(state);
}

void WaitSlice(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               std::int64_t deadline_ns) {
  ThreadState& self = Self();
  if (IsSimulated() && !self.advancer) {
    condition.wait_for(lock, kSimulatedSlice);
    return;
  }
  if (deadline_ns == kNoDeadline) {
    condition.wait(lock);
    return;
  }
  condition.wait_until(
      lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(self.real_deadline)));
}

}  // namespace detail

}  // namespace rex::clock
