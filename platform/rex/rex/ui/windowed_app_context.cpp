/*
 * Runs posted tasks and a frame function in turns on the thread that built the context. Both
 * queues, loop_ended_ and the wake-up condition share mutex_, but tasks run with it released, so
 * they can post more work. When the loop ends, tasks still queued are dropped and later posts
 * fail.
 */
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {

WindowedAppContext::WindowedAppContext() : ui_thread_(std::this_thread::get_id()) {}

WindowedAppContext::~WindowedAppContext() = default;

bool WindowedAppContext::Post(std::deque<std::function<void()>>& queue,
                              std::function<void()> function) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the push, so no task can slip in after RunMessageLoop has
    // emptied the queues.
    if (loop_ended_) {
      return false;
    }
    queue.push_back(std::move(function));
  }
  work_posted_.notify_one();
  return true;
}

bool WindowedAppContext::CallInUIThread(std::function<void()> function) {
  return Post(pending_, std::move(function));
}

bool WindowedAppContext::CallInUIThreadDeferred(std::function<void()> function) {
  return Post(deferred_, std::move(function));
}

bool WindowedAppContext::IsInUIThread() const {
  return std::this_thread::get_id() == ui_thread_;
}

void WindowedAppContext::SetFrameFunction(std::function<void()> frame) {
  frame_ = std::move(frame);
}

void WindowedAppContext::SetFrameInterval(std::chrono::milliseconds interval) {
  frame_interval_ = interval;
}

void WindowedAppContext::RunQueue(std::deque<std::function<void()>>& queue) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole batch leaves anything posted by its tasks for a later call.
    batch.swap(queue);
  }
  for (std::function<void()>& function : batch) {
    function();
  }
}

void WindowedAppContext::ExecutePendingFunctions() {
  RunQueue(pending_);
}

void WindowedAppContext::ExecuteDeferredFunctions() {
  RunQueue(deferred_);
}

void WindowedAppContext::WaitForWork() {
  std::unique_lock lock(mutex_);
  const auto has_work = [this] {
    // With a frame installed, a deferred task does not cut the wait short; it runs after the next
    // frame. Without one it must wake the loop, or it could wait forever.
    return !pending_.empty() || quit_requested_.load() || (!frame_ && !deferred_.empty());
  };
  if (frame_) {
    work_posted_.wait_for(lock, frame_interval_, has_work);
  } else {
    work_posted_.wait(lock, has_work);
  }
}

void WindowedAppContext::RunMessageLoop() {
  while (!quit_requested_.load()) {
    WaitForWork();
    ExecutePendingFunctions();
    // A quit during the pending tasks skips the frame and the deferred tasks; one during the frame
    // still lets the deferred tasks run.
    if (quit_requested_.load()) {
      break;
    }
    if (frame_) {
      frame_();
    }
    ExecuteDeferredFunctions();
  }
  // Dropped outside the lock: a task's captures may post as they go away.
  std::deque<std::function<void()>> dropped_pending;
  std::deque<std::function<void()>> dropped_deferred;
  // Declared last, so it unlocks before the two deques destroy their tasks.
  std::lock_guard lock(mutex_);
  loop_ended_ = true;
  dropped_pending.swap(pending_);
  dropped_deferred.swap(deferred_);
}

void WindowedAppContext::QuitFromAnyThread() {
  {
    // Although the flag is atomic, the lock keeps the store from falling between the waiter's
    // check and its sleep, where the wake-up would be lost.
    std::lock_guard lock(mutex_);
    quit_requested_.store(true);
  }
  work_posted_.notify_one();
}

bool WindowedAppContext::HasQuitRequested() const {
  return quit_requested_.load();
}

}  // namespace rex::ui
