/*
 * Runs a WindowedAppContext message loop without a window and checks the order in which posted
 * tasks, deferred tasks and frames take their turns. Each test posts work, enters RunMessageLoop
 * on its own thread and depends on one of its tasks or frames calling QuitFromAnyThread to get out
 * again. What ran is noted in locals captured by reference and compared once the loop has
 * returned.
 */
#include "rex/ui/windowed_app_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace rex::ui {
namespace {

TEST(UiThread, TasksFromManyThreadsRunOnceInOrderPerPoster) {
  WindowedAppContext context;
  constexpr int kPosters = 8;
  constexpr int kTasksEach = 500;
  std::map<int, std::vector<int>> seen;  // touched on the UI thread only
  // Counts down from 8 * 500 = 4000; the task that reaches zero quits the loop, so a lost task
  // shows up as a hang.
  std::atomic<int> remaining{kPosters * kTasksEach};
  bool all_on_ui_thread = true;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int task = 0; task < kTasksEach; ++task) {
        // Half of them deferred: both queues keep the poster's order.
        auto function = [&, poster, task] {
          all_on_ui_thread = all_on_ui_thread && context.IsInUIThread();
          seen[poster].push_back(task);
          if (--remaining == 0) {
            context.QuitFromAnyThread();
          }
        };
        if (poster % 2 == 0) {
          EXPECT_TRUE(context.CallInUIThread(function));
        } else {
          EXPECT_TRUE(context.CallInUIThreadDeferred(function));
        }
      }
    });
  }
  context.RunMessageLoop();
  // The last task can run while its poster is still returning from the post, so the join must come
  // before the captured locals go out of scope.
  for (std::thread& poster : posters) {
    poster.join();
  }
  EXPECT_TRUE(all_on_ui_thread);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kPosters));
  for (const auto& [poster, tasks] : seen) {
    ASSERT_EQ(tasks.size(), static_cast<std::size_t>(kTasksEach)) << poster;
    for (int task = 0; task < kTasksEach; ++task) {
      ASSERT_EQ(tasks[static_cast<std::size_t>(task)], task) << poster;
    }
  }
  EXPECT_FALSE(context.CallInUIThread([] {})) << "posting after the loop ended fails";
}

TEST(UiThread, DeferredTasksRunAfterTheFrame) {
  WindowedAppContext context;
  context.SetFrameInterval(std::chrono::milliseconds(1));
  std::vector<std::string> order;
  int frames = 0;
  context.SetFrameFunction([&] {
    ++frames;
    order.push_back("frame " + std::to_string(frames));
    // The nested deferred task misses the batch that runs after frame 1 and waits for the one
    // after frame 2.
    if (frames == 1) {
      // Posted while the frame draws, as a dialog closing itself does.
      context.CallInUIThreadDeferred([&] {
        order.push_back("deferred");
        context.CallInUIThreadDeferred([&] { order.push_back("deferred again"); });
      });
      context.CallInUIThread([&] { order.push_back("task"); });
    }
    if (frames == 3) {
      context.QuitFromAnyThread();
    }
  });
  context.CallInUIThreadDeferred([&] { order.push_back("deferred before the loop"); });
  context.CallInUIThread([&] { order.push_back("task before the loop"); });
  context.RunMessageLoop();
  EXPECT_EQ(order,
            (std::vector<std::string>{"task before the loop", "frame 1", "deferred before the loop",
                                      "deferred", "task", "frame 2", "deferred again", "frame 3"}));
}

TEST(UiThread, ATaskThatPostsItselfDoesNotStarveTheFrame) {
  WindowedAppContext context;
  context.SetFrameInterval(std::chrono::milliseconds(1));
  int frames = 0;
  int runs = 0;
  // Captures itself by reference, so it has to outlive the loop.
  std::function<void()> again = [&] {
    ++runs;
    context.CallInUIThread(again);
  };
  context.CallInUIThread(again);
  context.SetFrameFunction([&] {
    if (++frames == 5) {
      context.QuitFromAnyThread();
    }
  });
  context.RunMessageLoop();
  EXPECT_EQ(frames, 5);
  // One run per frame: a repost made while tasks run waits for the next turn.
  EXPECT_EQ(runs, 5);
}

}  // namespace
}  // namespace rex::ui
