/*
 * Runs the test application as a child process and judges it from outside, by its exit code, its
 * printed lines and its log. RunTestApp gives each run dummy SDL drivers and a data folder of its
 * own, and Lines splits the output so that the order of the phases can be compared. The tests
 * choose a scenario with --test_mode and prepare a game folder first, except the one that needs
 * the start to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

using dawn::test::ChildOptions;
using dawn::test::ChildResult;
using dawn::test::RunChild;
using dawn::test::TempDir;

ChildResult RunTestApp(const TempDir& dir, std::vector<std::string> args) {
  ChildOptions options;
  // The dummy video driver: the offscreen one leaves allocations of its EGL
  // libraries behind, which the leak checker of the asan build reports.
  options.env = {{"SDL_VIDEODRIVER", "dummy"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"XDG_DATA_HOME", (dir / "data").string()}};
  // The scenarios end the child by themselves, so this limit matters only when a run hangs.
  options.timeout_seconds = 60;
  // args is a copy, so the program's path can go in front of the flags without changing the
  // caller's list.
  args.insert(args.begin(), REX_TEST_APP);
  return RunChild(REX_TEST_APP, args, options);
}

// The slots the application saw, in order, without other output.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    // For a last line without a newline end is npos; the length is then huge and substr cuts it at
    // the end of the text. Both "a\nb" and "a\nb\n" give the two lines a and b.
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

TEST(ReXApp, RunsThePhasesInOrderAndExitsZeroWhenTheGameEnds) {
  TempDir dir;
  // The runtime loads the executable; its XEX2 mark is all the stand-in loader reads.
  dawn::test::WriteFileBytes(dir / "game" / "default.xex", "XEX2");
  // The F10 set here has to come back in the bind_settings line below, which shows that the file
  // was read before OnPostSetup.
  dawn::test::WriteFileBytes(dir / "settings.toml", "[Binds]\nbind_settings = \"F10\"\n");
  const ChildResult result =
      RunTestApp(dir, {"--game_data_root=" + (dir / "game").string(),
                       "--test_settings_file=" + (dir / "settings.toml").string(),
                       "--test_mode=main_thread_ends"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The whole output is compared, so an extra, missing or swapped phase fails as well.
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                   "OnConfigurePaths",
                                   "OnPostInitLogging",
                                   "OnPreSetup with an input factory",
                                   "OnConfigureFonts",
                                   "OnConfigureStyle",
                                   "OnCreateDialogs",
                                   "bind_settings=F10",
                                   "OnPostSetup with input",
                                   "CreateAchievementToastDialog",
                                   "main thread ended",
                                   "OnShutdown",
                               }));
  // Logging went to the user data root, named after the application.
  const std::string log = dawn::test::ReadFileBytes(dir / "data" / "rextestapp" / "rextestapp.log");
  // The text is searched for parts only, since the rest of a log line can differ from run to run.
  EXPECT_NE(log.find("Paths: game data"), std::string::npos);
  EXPECT_NE(log.find("rex_app.cpp"), std::string::npos) << "lines carry their source file";
}

TEST(ReXApp, UnlocksReachTheToastAndShowItOnTheUiThread) {
  TempDir dir;
  dawn::test::WriteFileBytes(dir / "game" / "default.xex", "XEX2");
  const ChildResult result =
      RunTestApp(dir, {"--game_data_root=" + (dir / "game").string(), "--test_mode=unlock"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  const auto toast = std::find(lines.begin(), lines.end(), "CreateAchievementToastDialog");
  // Stops here when the toast was never created; the comparison below would otherwise only show an
  // empty list.
  ASSERT_NE(toast, lines.end()) << result.out;
  // Compares from the toast's creation to the end of the output. Both unlocks must be queued, in
  // order, before the toast is drawn, and the drawing must come before the main thread ends.
  EXPECT_EQ(
      std::vector<std::string>(toast, lines.end()),
      (std::vector<std::string>{"CreateAchievementToastDialog", "Enqueue First", "Enqueue Second",
                                "toast drawn", "main thread ended", "OnShutdown"}));
}

TEST(ReXApp, AFailedPhaseTearsDownAndExitsOne) {
  TempDir dir;
  // The folder "missing" is never created, so the start fails on the game data path and the chosen
  // mode is not reached.
  const ChildResult result = RunTestApp(
      dir, {"--game_data_root=" + (dir / "missing").string(), "--test_mode=main_thread_ends"});
  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> lines = Lines(result.out);
  // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
  ASSERT_FALSE(lines.empty());
  // OnShutdown is still the last line after a failed start, while the check below shows that the
  // start did not get as far as OnPostSetup.
  EXPECT_EQ(lines.back(), "OnShutdown");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnPostSetup with input"), 0);
  EXPECT_NE(result.err.find("does not exist"), std::string::npos) << result.err;
}

TEST(ReXApp, ClosingTheWindowEndsTheProcessWithZeroAndNoTeardown) {
  TempDir dir;
  // The runtime loads the executable; its XEX2 mark is all the stand-in loader reads.
  dawn::test::WriteFileBytes(dir / "game" / "default.xex", "XEX2");
  const ChildResult result =
      RunTestApp(dir, {"--game_data_root=" + (dir / "game").string(), "--test_mode=close_window"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // Exit code 0 alone would also fit a normal end; the absent OnShutdown and the message on stderr
  // tell the two apart.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnShutdown"), 0);
  EXPECT_NE(result.err.find("Window closed"), std::string::npos) << result.err;
}

}  // namespace
