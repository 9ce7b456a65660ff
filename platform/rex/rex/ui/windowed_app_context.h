#pragma once

// The UI thread: the thread that built the context runs its message loop. Any
// thread may post work to it.
//
// Each turn of the loop runs, in order: the tasks posted with CallInUIThread
// before the turn began, the frame (events, dialogs, presentation), then the
// tasks posted with CallInUIThreadDeferred before the frame ended. A task posted
// while its own queue runs waits for the next turn, so a task that posts itself
// never starves the frame. Tasks of one poster run in the order posted.
//
// Tests without a window drive the queues themselves with
// ExecutePendingFunctions and ExecuteDeferredFunctions.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "rex/clock.h"

namespace rex::ui {

class WindowedAppContext {
 public:
  WindowedAppContext();
  ~WindowedAppContext();
  WindowedAppContext(const WindowedAppContext&) = delete;
  WindowedAppContext& operator=(const WindowedAppContext&) = delete;

  // Runs the function on the UI thread on the next turn. False (and the
  // function is dropped) once the message loop has ended.
  bool CallInUIThread(std::function<void()> function);
  // Runs the function on the UI thread after the current frame's dialogs.
  bool CallInUIThreadDeferred(std::function<void()> function);

  bool IsInUIThread() const;

  // The frame of each turn; the window installs it. Empty: turns only run tasks.
  void SetFrameFunction(std::function<void()> frame);
  // Turns without posted work wait at most this long (the frame pace).
  void SetFrameInterval(std::chrono::milliseconds interval);

  // Runs turns until a quit is requested; afterwards posting fails. UI thread.
  void RunMessageLoop();
  // Ends the message loop after the current turn; from any thread.
  void QuitFromAnyThread();
  bool HasQuitRequested() const;

  void ExecutePendingFunctions();
  void ExecuteDeferredFunctions();

 private:
  bool Post(std::deque<std::function<void()>>& queue, std::function<void()> function);
  void RunQueue(std::deque<std::function<void()>>& queue);
  void WaitForWork();

  const std::thread::id ui_thread_;
  mutable std::mutex mutex_;
  clock::Condition work_posted_;
  std::deque<std::function<void()>> pending_;
  std::deque<std::function<void()>> deferred_;
  std::function<void()> frame_;
  std::chrono::milliseconds frame_interval_{16};
  std::atomic<bool> quit_requested_{false};
  bool loop_ended_ = false;
};

}  // namespace rex::ui
