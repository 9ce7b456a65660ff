// The crash report in child processes: the child installs it (after a handler
// of its own, or none) and faults; the report must reach the log complete and
// the fault must reach the handler installed before.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_game.h"
#include "temp_dir.h"

namespace {

using dawn::test::ChildResult;

constexpr int kPreviousHandlerExit = 7;

ChildResult RunCrash(const std::string& mode, bool own_handler = true) {
  std::vector<std::string> argv = {"crash_report_child", mode};
  if (own_handler) {
    argv.push_back("own");
  }
  dawn::test::ChildOptions options;
  options.timeout_seconds = 30;
  return dawn::test::RunChild(CRASH_REPORT_CHILD, argv, options);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool Has(const std::string& text, const std::string& part) {
  return Count(text, part) > 0;
}

TEST(CrashReportTest, AFaultInHostCodeIsReportedAndPassedOn) {
  struct Case {
    const char* mode;
    const char* first_line;
    int signal_number;
  };
  for (const Case c :
       {Case{"null-read", "Crash: exception C0000005, read of host 0 on thread ", SIGSEGV},
        Case{"divide", "Crash: exception C0000094 on thread ", SIGFPE}}) {
    const ChildResult result = RunCrash(c.mode);
    EXPECT_EQ(result.exit_code, kPreviousHandlerExit) << c.mode << result.err;
    EXPECT_EQ(Count(result.err, c.first_line), 1) << c.mode << result.err;
    EXPECT_TRUE(Has(result.err, "; call chain: ")) << result.err;
    EXPECT_FALSE(Has(result.err, "Crash: guest registers")) << c.mode << result.err;
    EXPECT_TRUE(Has(result.err, "previous handler: " + std::to_string(c.signal_number)))
        << result.err;
  }
}

TEST(CrashReportTest, AWriteToGuestMemoryNamesTheGuestAddress) {
  const ChildResult result = RunCrash("guest-write");
  EXPECT_EQ(result.exit_code, kPreviousHandlerExit) << result.err;
  EXPECT_TRUE(Has(result.err, "Crash: exception C0000005, write of guest A")) << result.err;
}

TEST(CrashReportTest, TheGuestRegistersComeFromTheRecordARegisterPointsTo) {
  const ChildResult result = RunCrash("guest-context");
  EXPECT_EQ(result.exit_code, kPreviousHandlerExit) << result.err;
  EXPECT_TRUE(Has(result.err,
                  "Crash: guest registers r0=ABCD0001 r1=70001000 r2=ABCD0003 r3=ABCD0000 "
                  "r4=ABCD0004 r5=ABCD0005"))
      << result.err;
  EXPECT_TRUE(Has(result.err, " r31=ABCD001F")) << result.err;
}

// Registers pointing to unmapped memory are looked at without faulting again;
// where the stack walk follows the broken frame pointer (frame-pointer builds)
// and faults, the chain names the faulting code alone.
TEST(CrashReportTest, PointersToUnmappedMemoryDoNotLoseTheReport) {
  const ChildResult result = RunCrash("bad-pointers");
  EXPECT_EQ(result.exit_code, kPreviousHandlerExit) << result.err;
  EXPECT_EQ(Count(result.err, "Crash: exception C0000005, read of host 0 on thread "), 1)
      << result.err;
  EXPECT_FALSE(Has(result.err, "Crash: guest registers")) << result.err;
  EXPECT_EQ(Count(result.err, "previous handler: "), 1) << result.err;
}

TEST(CrashReportTest, OnlyTheFirstFaultIsReported) {
  const ChildResult result = RunCrash("twice");
  EXPECT_EQ(result.exit_code, kPreviousHandlerExit) << result.err;
  EXPECT_EQ(Count(result.err, "Crash: exception"), 1) << result.err;
  EXPECT_EQ(Count(result.err, "previous handler: "), 2) << result.err;
}

// With the system's default before it, the fault ends the process by its signal.
TEST(CrashReportTest, WithoutAPreviousHandlerTheSignalEndsTheProcess) {
  const ChildResult result = RunCrash("null-read", false);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler is the previous one here.
  EXPECT_NE(result.exit_code, 0) << result.err;
#else
  EXPECT_EQ(result.exit_code, 128 + SIGSEGV) << result.err;
#endif
  EXPECT_EQ(Count(result.err, "Crash: exception C0000005, read of host 0"), 1) << result.err;
}

// The whole program: a guest thread of the title faults in recompiled code.
// The report names the guest address, the guest function and the thread's
// guest registers, and the process ends by the fault's signal.
TEST(CrashReportTest, AFaultOnAGuestThreadOfTheGameIsReported) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir / "game", error)) << error;
  dawn::test::ChildOptions options;
  options.working_dir = dir.path();
  options.env = dawn::test::HeadlessRunEnvironment(dir.path());
  options.timeout_seconds = 60;
  const ChildResult result = dawn::test::RunChild(
      DAWNRECOMP_EXE,
      {"dawnrecomp", "--game_data_root=" + (dir / "game").string(), "--title_scene=crash"},
      options);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(result.exit_code, 0) << result.err;
#else
  EXPECT_EQ(result.exit_code, 128 + SIGSEGV) << result.err;
#endif
  EXPECT_EQ(Count(result.err, "Crash: exception C0000005, write of guest 30000000 on thread "), 1)
      << result.err;
  EXPECT_TRUE(Has(result.err, "; call chain: sub_82119000+0x")) << result.err;
  EXPECT_TRUE(Has(result.err, " r3=30000000 r4=0BADF00D ")) << result.err;
  EXPECT_TRUE(Has(result.err, "Crash: guest registers r0=00000000 r1=")) << result.err;
}

}  // namespace
