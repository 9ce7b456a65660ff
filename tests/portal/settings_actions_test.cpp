// The game-wide rows, the restart's arguments, the wait for the old game and the
// screen's resolution.
#include "portal_rex/settings_menu/settings_actions.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "flag_fixtures.h"
#include "log_capture.h"
#include "rex/cvar.h"

// Checks the settings menu's game-wide rows, the argument list for a restart, the wait for the
// previous process and the automatic resolution by calling their functions directly. Results are
// read from return values, from flags and from captured log lines. Flags are shared by the whole
// process, so the tests register them first and then set them by name before the call that reads
// them. Where an old game is needed, a spawned sleep command plays it, started with this
// environment and reaped by the test that started it.
extern char** environ;

namespace {

using brightkins::RestartArguments;
using brightkins::ScreenSize;
using Args = std::vector<std::string>;

// The new mark goes to the end and the other arguments keep their order, wherever old marks stood.
// In the two-argument spelling the 7 has to go together with its flag, or it would be left behind
// as a stray argument. A longer name with the same beginning, --restart_wait_pidx=1, is not a mark
// and stays.
TEST(RestartArguments, CarryExactlyOneMarkWithThisProcess) {
  const struct {
    Args before;
    Args after;
  } cases[] = {
      {{"dawnrecomp"}, {"dawnrecomp", "--restart_wait_pid=42"}},
      {{"dawnrecomp", "--a=1", "--restart_wait_pid=7", "--b"},
       {"dawnrecomp", "--a=1", "--b", "--restart_wait_pid=42"}},
      {{"dawnrecomp", "--restart_wait_pid=7"}, {"dawnrecomp", "--restart_wait_pid=42"}},
      {{"dawnrecomp", "--restart_wait_pid=7", "x", "--restart_wait_pid=8"},
       {"dawnrecomp", "x", "--restart_wait_pid=42"}},
      {{"dawnrecomp", "--restart_wait_pid", "7", "x"},
       {"dawnrecomp", "x", "--restart_wait_pid=42"}},
      {{"dawnrecomp", "--restart_wait_pidx=1"},
       {"dawnrecomp", "--restart_wait_pidx=1", "--restart_wait_pid=42"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RestartArguments(c.before, 42), c.after);
  }
  // A second restart starts from a list that is already marked; 2 takes the place of 1, so marks
  // do not pile up.
  EXPECT_EQ(RestartArguments(RestartArguments({"p", "--x"}, 1), 2),
            (Args{"p", "--x", "--restart_wait_pid=2"}));
}

// The pointer goes into page.settings, so it is valid while that page lives and its rows are not
// changed. With equal labels the first row wins; null means no such row.
const brightkins::Setting* Find(const brightkins::SettingsPage& page, const std::string& en) {
  for (const auto& row : page.settings) {
    if (row.en == en) {
      return &row;
    }
  }
  return nullptr;
}

TEST(AddQuitSettings, AppendsTheGameWideRows) {
  dawn::test::EnsureFlag<bool>("started_by_launcher", "Launcher", false);
  // One blank row is there beforehand to show that rows are appended: 1 + 5 = 6, and the volume
  // row lands at index 1.
  brightkins::SettingsPage page{"Game", "Spiel", {brightkins::Setting{}}};
  brightkins::AddQuitSettings(page);
  ASSERT_EQ(page.settings.size(), 6u);
  const auto& volume = page.settings[1];
  EXPECT_EQ(volume.cvar, "game_volume");
  ASSERT_EQ(volume.options.size(), 11u);
  EXPECT_EQ(volume.options[0].en, "Off");
  EXPECT_EQ(volume.options[0].de, "Aus");
  EXPECT_EQ(volume.options[5].value, "50");
  EXPECT_EQ(volume.options[10].de, "100 %");
  EXPECT_EQ(page.settings[2].cvar, "show_fps");
  EXPECT_TRUE(page.settings[2].options.empty());
  const auto& problem = page.settings[3];
  EXPECT_EQ(problem.en, "Report a problem");
  EXPECT_EQ(problem.de, "Problem melden");
  EXPECT_TRUE(problem.cvar.empty());
  EXPECT_TRUE(problem.confirm_en.empty());
  EXPECT_FALSE(problem.immediate);  // the menu closes before the note opens
  EXPECT_TRUE(problem.action);
  const auto* quit = Find(page, "Quit the game");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->confirm_de, "Spiel beenden?");
  const auto* restart = Find(page, "Restart the game");
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(restart->confirm_en, "Restart the game?");
  EXPECT_TRUE(restart->action);

  // With this flag on, the restart row is left out. This page starts empty, so the count is 5 - 1
  // = 4.
  rex::cvar::SetFlagByName("started_by_launcher", "true");
  brightkins::SettingsPage launched;
  brightkins::AddQuitSettings(launched);
  EXPECT_EQ(launched.settings.size(), 4u);
  EXPECT_EQ(Find(launched, "Restart the game"), nullptr);
}

TEST(AddQuitSettings, QuitClosesTheWindowThroughTheHandler) {
  brightkins::SettingsPage page;
  brightkins::AddQuitSettings(page);
  const auto* quit = Find(page, "Quit the game");
  ASSERT_NE(quit, nullptr);
  quit->action();  // no handler: nothing happens
  int closed = 0;
  brightkins::SetQuitHandler([&closed] { ++closed; });
  quit->action();
  EXPECT_EQ(closed, 1);
  // The handler holds a reference to the local counter, so it has to be taken out before the test
  // returns; a later quit would write to a dead variable.
  brightkins::SetQuitHandler({});
}

class WaitForRestartedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<std::uint32_t>("restart_wait_pid", "Launcher", 0);
  }

  // Returns while the child is still running. The caller owns the pid and has to reap it with
  // waitpid.
  pid_t Sleeper(const char* seconds) {
    const char* argv[] = {"sleep", seconds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
  }

  dawn::test::LogCapture log_;
};

TEST_F(WaitForRestartedInstanceTest, WaitsUntilTheOldGameHasEnded) {
  const pid_t old_game = Sleeper("0.2");
  rex::cvar::SetFlagByName("restart_wait_pid", std::to_string(old_game));
  // The test reaps the child after this call, so during the wait an ended child can still hold its
  // pid. That state has to count as ended.
  brightkins::WaitForRestartedInstance();
  EXPECT_TRUE(log_.Has("info Settings menu: restarted; the old game has ended")) << log_.Text();
  waitpid(old_game, nullptr, 0);
}

TEST_F(WaitForRestartedInstanceTest, GoesOnWhenTheOldGameKeepsRunning) {
  const pid_t old_game = Sleeper("30");
  rex::cvar::SetFlagByName("restart_wait_pid", std::to_string(old_game));
  // The limit of 50 ms runs out long before the 30 seconds of the child, so the call has to give
  // up and return.
  brightkins::WaitForRestartedInstance(std::chrono::milliseconds(50));
  EXPECT_TRUE(log_.Has("info Settings menu: restarted; the old game is still running"));
  kill(old_game, SIGKILL);
  waitpid(old_game, nullptr, 0);
}

TEST_F(WaitForRestartedInstanceTest, NoMarkOrAGoneProcessReturnsAtOnce) {
  // 0 means no mark. 4194304 is 2^22, the upper bound of process ids on 64-bit Linux, so no
  // running process has it.
  for (const char* pid : {"0", "4194304"}) {
    rex::cvar::SetFlagByName("restart_wait_pid", pid);
    // With a limit of one hour, a wrong wait shows as a hanging test instead of passing slowly.
    brightkins::WaitForRestartedInstance(std::chrono::hours(1));
  }
  EXPECT_FALSE(log_.Has("restarted"));
}

class ResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<std::string>("resolution", "Display", "");
    dawn::test::EnsureFlag<bool>("fullscreen", "Display", false);
  }
  static std::optional<ScreenSize> Screen4k() { return ScreenSize{3840, 2160}; }
  dawn::test::LogCapture log_;
};

TEST_F(ResolutionTest, FullscreenWithAutomaticResolutionTakesTheScreens) {
  rex::cvar::SetFlagByName("fullscreen", "true");
  brightkins::ResolutionFromScreenIfAutomatic(Screen4k);
  EXPECT_EQ(rex::cvar::GetFlagByName("resolution"), "3840x2160");
  EXPECT_TRUE(
      log_.Has("info Settings menu: resolution automatic in fullscreen, the screen's 3840x2160"));
}

// The calls fail one condition after another: windowed, no screen, a screen of width 0, a schema
// run, and last a resolution that was already chosen. Fullscreen stays on from the second call, so
// it is not what stops the later ones.
TEST_F(ResolutionTest, LeftAloneWhenWindowedChosenNoScreenOrSchemaRun) {
  brightkins::ResolutionFromScreenIfAutomatic(Screen4k);  // windowed
  rex::cvar::SetFlagByName("fullscreen", "1");
  brightkins::ResolutionFromScreenIfAutomatic([] { return std::optional<ScreenSize>(); });
  brightkins::ResolutionFromScreenIfAutomatic([] { return std::optional(ScreenSize{0, 1080}); });
  rex::cvar::SetFlagByName("settings_schema", "/tmp/schema.json");
  brightkins::ResolutionFromScreenIfAutomatic(Screen4k);
  EXPECT_EQ(rex::cvar::GetFlagByName("resolution"), "");
  // Has to be cleared before the last call, or the schema run would stop it and the chosen
  // 1280x720 would prove nothing.
  rex::cvar::SetFlagByName("settings_schema", "");
  rex::cvar::SetFlagByName("resolution", "1280x720");
  brightkins::ResolutionFromScreenIfAutomatic(Screen4k);
  EXPECT_EQ(rex::cvar::GetFlagByName("resolution"), "1280x720");
}

TEST_F(ResolutionTest, TheScreenComesFromSdl) {
  // SDL reads this when its video part starts, so it comes before the query. The dummy driver
  // needs no display, which lets the test run on a machine without one.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::optional<ScreenSize> size = brightkins::PrimaryScreenSize();
  ASSERT_TRUE(size);
  EXPECT_GT(size->width, 0);
  EXPECT_GT(size->height, 0);
}

}  // namespace
