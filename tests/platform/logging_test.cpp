#include "rex/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace dawn::test {
namespace {

// Categories are found without the lock while other threads add new ones.
TEST(Logging, CategoriesAddedFromManyThreadsAreEachOneLoggerThatFollowsTheLevel) {
  rex::SetLogLevel(spdlog::level::info);
  constexpr int kThreads = 8;
  constexpr int kCategories = 40;
  std::vector<std::thread> threads;
  std::vector<std::vector<spdlog::logger*>> seen(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread, &seen] {
      for (int i = 0; i < kCategories; ++i) {
        const std::string name = "threads-" + std::to_string((i + thread) % kCategories);
        seen[thread].push_back(&rex::Logger(name));
        EXPECT_FALSE(rex::ShouldLog(name, spdlog::level::debug));
        EXPECT_TRUE(rex::ShouldLog(name, spdlog::level::warn));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kCategories; ++i) {
    const std::string name = "threads-" + std::to_string(i);
    spdlog::logger* logger = &rex::Logger(name);
    EXPECT_EQ(logger->name(), name);
    for (int thread = 0; thread < kThreads; ++thread) {
      EXPECT_EQ(seen[thread][static_cast<std::size_t>((i - thread + kCategories) % kCategories)],
                logger);
    }
    EXPECT_EQ(rex::GetLoggerRaw(name).get(), logger);
  }
  rex::SetLogLevel(spdlog::level::trace);
  EXPECT_TRUE(rex::ShouldLog("threads-7", spdlog::level::trace));
  rex::SetLogLevel(spdlog::level::info);
  EXPECT_FALSE(rex::ShouldLog("threads-7", spdlog::level::debug));
}

}  // namespace
}  // namespace dawn::test
