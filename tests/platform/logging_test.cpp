/*
 * Checks the log file and the category loggers behind rex logging. The two file tests call
 * InitLogging in forked children, so the parent only reads the finished files back and its own
 * logging stays untouched. One of them keeps two children alive at once and orders them with
 * pipes. The last test stays in this process and races threads on the category lookup, so it sets
 * the global level itself before it starts.
 */
#include "rex/logging.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace dawn::test {
namespace {

// Runs body as a process of its own (the file sink it adds stays there) and
// gives its exit code.
pid_t StartInstance(const std::function<void()>& body) {
  // fork copies unflushed stdio buffers, and a later flush in the child would print the parent's
  // pending text a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    body();
    rex::FlushLogging();
    // _exit skips the static destructors and exit handlers inherited from the test runner, which
    // is why the log is flushed by hand just before.
    _exit(0);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives -1, so a crash cannot pass for exit code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A second instance on the same data folder opens the log while the first
// still writes to it: every line of both stays.
TEST(Logging, ASecondInstanceKeepsTheFirstOnesLines) {
  TempDir dir;
  const std::filesystem::path log = dir / "data" / "app.log";
  // Both pipes exist before the fork so that parent and child share them: started carries the
  // child's ready byte, go_on the parent's release byte.
  int started[2];
  int go_on[2];
  ASSERT_EQ(pipe(started), 0);
  ASSERT_EQ(pipe(go_on), 0);
  const pid_t first = StartInstance([&] {
    rex::InitLogging(log);
    REXLOG_INFO("core", "first instance started");
    rex::FlushLogging();
    char byte = 'x';
    (void)write(started[1], &byte, 1);
    (void)read(go_on[0], &byte, 1);
    REXLOG_INFO("core", "first instance still running");
  });
  // The second starts once the first has written its start-up line.
  char byte = 0;
  ASSERT_EQ(read(started[0], &byte, 1), 1);
  const pid_t second = StartInstance([&] {
    rex::InitLogging(log);
    REXLOG_INFO("core", "second instance started");
  });
  // The second instance has come and gone while the first is still blocked in read, so the first's
  // last line is written after the second opened the file.
  EXPECT_EQ(Wait(second), 0);
  ASSERT_EQ(write(go_on[1], "x", 1), 1);
  EXPECT_EQ(Wait(first), 0);
  for (const int end : {started[0], started[1], go_on[0], go_on[1]}) {
    close(end);
  }

  const std::string text = ReadFileBytes(log);
  EXPECT_EQ(Count(text, "Logging: process "), 2) << text;
  for (const char* line :
       {"first instance started", "second instance started", "first instance still running"}) {
    EXPECT_EQ(Count(text, line), 1) << line << " in\n" << text;
  }
  EXPECT_EQ(text.find('\0'), std::string::npos) << "no hole where truncated lines were";
}

TEST(Logging, ALargeLogIsMovedAsideAtTheStart) {
  TempDir dir;
  const std::filesystem::path log = dir / "app.log";
  // 9 << 20 is 9,437,184 bytes.
  const std::string old_lines(9 << 20, 'o');
  WriteFileBytes(log, old_lines);
  EXPECT_EQ(Wait(StartInstance([&] { rex::InitLogging(log); })), 0);
  EXPECT_EQ(ReadFileBytes(dir / "app.log.1"), old_lines);
  EXPECT_EQ(Count(ReadFileBytes(log), "Logging: process "), 1);
}

// Categories are found without the lock while other threads add new ones.
TEST(Logging, CategoriesAddedFromManyThreadsAreEachOneLoggerThatFollowsTheLevel) {
  rex::SetLogLevel(spdlog::level::info);
  constexpr int kThreads = 8;
  constexpr int kCategories = 40;
  std::vector<std::thread> threads;
  // Sized before the threads start; each thread appends only to its own inner vector, so no lock
  // is needed.
  std::vector<std::vector<spdlog::logger*>> seen(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread, &seen] {
      for (int i = 0; i < kCategories; ++i) {
        // Each thread starts one category further on: thread 3 begins at threads-3 and wraps from
        // threads-39 to threads-0, so lookups and additions overlap.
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
      // Undoes the shift above: thread 5 met category 2 at index (2 - 5 + 40) % 40 = 37, since (37
      // + 5) % 40 = 2.
      EXPECT_EQ(seen[thread][static_cast<std::size_t>((i - thread + kCategories) % kCategories)],
                logger);
    }
    EXPECT_EQ(rex::GetLoggerRaw(name).get(), logger);
  }
  // The loggers already exist here, so this shows that a level change reaches them too.
  rex::SetLogLevel(spdlog::level::trace);
  EXPECT_TRUE(rex::ShouldLog("threads-7", spdlog::level::trace));
  rex::SetLogLevel(spdlog::level::info);
  EXPECT_FALSE(rex::ShouldLog("threads-7", spdlog::level::debug));
}

}  // namespace
}  // namespace dawn::test
