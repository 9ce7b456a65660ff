// The crash report's Windows form in the whole program: a guest thread of the
// title faults in recompiled code. The report names the guest address, the
// guest function at the head of the unwound chain and the thread's guest
// registers, and the fault goes on to end the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "child_process.h"
#include "demo_game.h"
#include "temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CrashReportWindows, AFaultOnAGuestThreadOfTheGameIsReported) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir / "game", error)) << error;
  const dawn::test::ChildResult result = dawn::test::RunChild(
      DAWNRECOMP_EXE,
      {"dawnrecomp", "--game_data_root=" + (dir / "game").string(), "--title_scene=crash",
       "--config_file=" + (dir / "dawnrecomp.toml").string()},
      {.working_dir = dir.path(),
       .env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
       .timeout_seconds = 60});
  EXPECT_EQ(static_cast<std::uint32_t>(result.exit_code), 0xC0000005u) << result.err;
  EXPECT_TRUE(Has(result.err, "Crash: exception C0000005, write of guest 30000000 on thread "))
      << result.err;
  EXPECT_TRUE(Has(result.err, "; call chain: sub_82119000+0x")) << result.err;
  // The program's callers are named by its nearest export (hidapi's, linked
  // in) or by its offset below them.
  EXPECT_TRUE(Has(result.err, " <- dawnrecomp.exe")) << "the callers are unwound\n" << result.err;
  EXPECT_TRUE(Has(result.err, "Crash: guest registers r0=00000000 r1=")) << result.err;
  EXPECT_TRUE(Has(result.err, " r3=30000000 r4=0BADF00D ")) << result.err;
}

// An access that is no write, an execution of data among them, is a read; the
// chain names the raising export of the child's own.
TEST(CrashReportWindows, AnExecutedDataAccessIsAReadAndTheChainNamesExports) {
  dawn::test::ChildOptions options;
  options.timeout_seconds = 60;
  const dawn::test::ChildResult result =
      dawn::test::RunChild(CRASH_REPORT_CHILD, {"crash_report_windows_child", "execute"}, options);
  EXPECT_EQ(static_cast<std::uint32_t>(result.exit_code), 0xC0000005u) << result.err;
  EXPECT_TRUE(Has(result.err, "Crash: exception C0000005, read of host 10 on thread "))
      << result.err;
  EXPECT_TRUE(Has(result.err, " <- crash_report_windows_child.exe!DawnCrashProbe+0x"))
      << result.err;
}

}  // namespace
