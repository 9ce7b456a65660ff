// The restart's Windows forms: the program started again with CreateProcessW
// gets exactly its arguments back, and the wait for the old game tells an
// ended, a running and an absent process apart.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "portal_rex/settings/own_process.h"
#include "rex/windows_text.h"
#include "temp_dir.h"

namespace {

using brightkins::ProcessWait;
using brightkins::WaitUntilProcessEnds;

TEST(OwnProcessWindows, TheProgramStartedAgainGetsItsArgumentsBackUnchanged) {
  dawn::test::TempDir dir;
  const std::filesystem::path echoed = dir / "arguments.txt";
  const dawn::test::ChildResult started =
      dawn::test::RunChild(OWN_PROCESS_CHILD, {"own_process_child", "again", echoed.string()});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  // The second instance runs on its own and renames its file in when done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(echoed) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string text = dawn::test::ReadFileBytes(echoed);
  EXPECT_EQ(text, "own_process_child\necho\n" + echoed.string() +
                      "\ntwo words\n\nquote\"inside\ntrailing\\\nback\\\\\"slash\n"
                      "gr\xc3\xbc\xc3\x9f\n");
}

class Sleeper {
 public:
  explicit Sleeper(const std::string& milliseconds) {
    std::wstring line =
        rex::windows::CommandLineFromArguments({"own_process_child", "sleep", milliseconds});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring program = std::filesystem::path(OWN_PROCESS_CHILD).wstring();
    started_ = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_) != 0;
  }
  ~Sleeper() {
    if (started_) {
      TerminateProcess(process_.hProcess, 0);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  bool started() const { return started_; }
  std::uint32_t pid() const { return process_.dwProcessId; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(OwnProcessWindows, TheWaitTellsAnEndedARunningAndAnAbsentProcessApart) {
  const Sleeper short_one("200");
  ASSERT_TRUE(short_one.started());
  EXPECT_EQ(WaitUntilProcessEnds(short_one.pid(), std::chrono::seconds(20)), ProcessWait::kEnded);

  const Sleeper long_one("30000");
  ASSERT_TRUE(long_one.started());
  EXPECT_EQ(WaitUntilProcessEnds(long_one.pid(), std::chrono::milliseconds(50)),
            ProcessWait::kStillRunning);

  // Process ids are multiples of four: this one is never a process.
  EXPECT_EQ(WaitUntilProcessEnds(0xFFFFFFFDu, std::chrono::seconds(1)), ProcessWait::kAlreadyGone);
}

}  // namespace
