// The portal menu as a player meets it: the whole program, headless, in a
// child process on the demo game folder, driven by an input script.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "figure_fixtures.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

constexpr std::uint16_t kRunewhistle = 0;
constexpr std::uint16_t kHourglassOfDawn = 230;

class PortalMenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "Hero.dump", FileBytes(FixtureFigure(kRunewhistle, 0)));
    WriteFileBytes(dir_ / "Item.dump", FileBytes(FixtureFigure(kHourglassOfDawn, 0)));
  }

  ChildResult RunScript(const std::string& script, std::vector<std::string> args = {}) {
    return RunScriptedProgram(DAWNRECOMP_EXE, dir_, script, std::move(args));
  }

  TempDir dir_;
};

// Each part appears in the text after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after earlier lines: " << part << "\n" << text;
    at = found + part.size();
  }
}

// The milliseconds of the line "Portal menu: shown N ms after the open button".
int ShownAfterMs(const std::string& log) {
  std::smatch match;
  const std::regex shown("Portal menu: shown ([0-9]+) ms after the open button");
  return std::regex_search(log, match, shown) ? std::stoi(match[1]) : -1;
}

// The play scene's title asks for a figure from its start; runs about opening
// the menu by hand keep it from opening by itself before the figure is read.
const char* kNoAutoOpen = "--portal_menu_auto_open=false";

// Opens with F6, waits, closes with F6 again (which puts the figures back) and
// lets the title read again.
const char* kOpenAndBack =
    "wait 3; log the title has read the figures\n"
    "key F6\n"
    "wait 2.5; log the menu is up\n"
    "key F6\n"
    "wait 2; log backed out\n"
    "quit\n";

// What the log shows of such a run: the title reads the figure, sees it go when
// the menu opens and reads it again once the menu has put it back.
const std::vector<std::string> kOpenedAndBackLines = {"Title portal: read the figure in slot 0",
                                                      "Input script: the title has read",
                                                      "Portal menu: opened for player 1",
                                                      "Title portal: figure left slot 0",
                                                      "Portal menu: shown",
                                                      "Input script: the menu is up",
                                                      "Title portal: read the figure in slot 0",
                                                      "Input script: backed out"};

TEST_F(PortalMenuRun, F6LiftsThePlayersFigureAndShowsOnceThePromptIsGone) {
  // The item stays on the portal, so the title asks for nothing: the menu
  // shows once the prompt provider answers false, from 700 ms on.
  const ChildResult result = RunScript(
      std::string("place 0 Hero.dump\nplace 1 Item.dump\n") + kOpenAndBack, {kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, kOpenedAndBackLines);
  ExpectInOrder(result.err, {"Input script: key F6", "Portal menu: opened for player 1"});
  EXPECT_EQ(result.err.find("Title portal: figure left slot 1"), std::string::npos)
      << "the item is nobody's figure";
  const int shown = ShownAfterMs(result.err);
  EXPECT_GE(shown, 700);
  EXPECT_LT(shown, 1500) << "well before the 2500 ms delay";
}

// The title asks again once the figure is lifted; the prompt watch sees it
// and the asked player's hidden menu shows at once, not after its delay.
TEST_F(PortalMenuRun, WhenTheTitleAsksThePromptWatchShowsTheMenuAndBackRestoresTheFigure) {
  const ChildResult result = RunScript(std::string("place 0 Hero.dump\n") + kOpenAndBack,
                                       {"--portal_menu_open_delay_ms=2500", kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, kOpenedAndBackLines);
  ExpectInOrder(result.err,
                {"Title portal: figure left slot 0",
                 "Portal prompt: the game asks player 1 for a Brightkin", "Portal menu: shown"});
  EXPECT_LT(ShownAfterMs(result.err), 2500) << "well before the delay";
  EXPECT_EQ(result.err.find("Could not set portal_menu_"), std::string::npos);
}

TEST_F(PortalMenuRun, TheScriptPadsGuideButtonOpensTheMenuAndBPutsTheFigureBack) {
  const ChildResult result = RunScript(
      "place 0 Hero.dump\n"
      "wait 3; log the title has read the figure\n"
      "hold guide 300\n"
      "wait 3; log the menu is up\n"
      "hold b 400\n"
      "wait 2; log backed out\n"
      "quit\n",
      {"--portal_menu_open_delay_ms=1000", kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, kOpenedAndBackLines);
}

// The title frame of the first line "Title: frame N ..." holding the text; -1
// without one. On the simulated clock frame N is polled at N / 60 s of script
// time.
std::int64_t TitleFrameOf(const std::string& log, const std::string& text) {
  std::smatch match;
  const std::regex line("Title: frame ([0-9]+) " + text);
  return std::regex_search(log, match, line) ? std::stoll(match[1]) : -1;
}

const char* kOpenWithGuide =
    "place 0 Hero.dump\n"
    "wait 3; log the title has read the figure\n"
    "hold guide 300\n"
    "wait 2.5; log the menu is up\n";

TEST_F(PortalMenuRun, MovingThroughTheTabsAndTheGridAndConfirmingPlacesTheFigureForTheTitle) {
  // Each move is undone again, so the hero's row is the one confirmed: the
  // tabs wrap both ways, the grid stops at its left edge.
  const ChildResult result = RunScript(std::string(kOpenWithGuide) +
                                           "hold lt 250\nwait 0.2\nhold lt 250\nwait 0.2\n"
                                           "hold rt 250\nwait 0.2\nhold rt 250\nwait 0.2\n"
                                           "hold left 250\nwait 0.2\nhold right 250\nwait 0.2\n"
                                           "hold left 250\nwait 0.2\n"
                                           "hold a 250\nwait 0.3\nhold a 250\n"
                                           "wait 2.5; log confirmed\n"
                                           "quit\n",
                                       {"--portal_menu_open_delay_ms=1000", kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err,
                {"Portal menu: opened for player 1", "Title portal: figure left slot 0",
                 "Input script: the menu is up", "Portal menu: player 1 places Runewhistle",
                 "Title portal: read the figure in slot 0", "Input script: confirmed"});
}

TEST_F(PortalMenuRun, AnItemChosenInTheMenuGoesOnAfterItSettledAndYTakesItOff) {
  // From the hero's tab, left twice wraps past Recent to Magic Items.
  const ChildResult result =
      RunScript(std::string(kOpenWithGuide) +
                    "hold lt 250\nwait 0.2\nhold lt 250\nwait 0.2\nhold a 250\n"
                    "wait 3; log the item settled\n"
                    "hold guide 300\n"
                    "wait 2.5; log the menu is up again\n"
                    "hold y 250\n"
                    "wait 3; log the item is off\n"
                    "quit\n",
                {"--portal_menu_open_delay_ms=1000", kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"Input script: the menu is up", "Portal menu: player 1 puts on",
                             "Title portal: read the figure in slot 0", "placed in slot",
                             "Input script: the item settled", "Input script: the menu is up again",
                             "Portal menu: player 1 takes off", "Title portal: figure left slot",
                             "Input script: the item is off"});
}

TEST_F(PortalMenuRun, OptionsChangedInTheMenuAreInTheSettingsFileAfterwards) {
  const std::filesystem::path settings = ScriptedRunSettingsFile(dir_);
  // Player 1's options: the game, then only-my-figures.
  const ChildResult result =
      RunScript(std::string(kOpenWithGuide) +
                    "hold start 250\nwait 0.2\nhold down 250\nwait 0.2\nhold a 250\n"
                    "wait 0.3\nhold b 250\nwait 0.3\nhold b 250\n"
                    "wait 1; log closed\n"
                    "quit\n",
                {"--portal_menu_open_delay_ms=1000", kNoAutoOpen});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"Input script: the menu is up",
                             "Settings: portal_menu_owned_only = true", "Input script: closed"});
  EXPECT_NE(ReadFileBytes(settings).find("portal_menu_owned_only = true"), std::string::npos)
      << ReadFileBytes(settings);
}

TEST_F(PortalMenuRun, LeavingPressesTheLeaveButtonForTheSecondPlayerAsTheGameSeesIt) {
  const ChildResult result =
      RunScript(std::string("player 2\n") + kOpenWithGuide +
                    "hold start 250\nwait 0.2\nhold a 250\n"
                    "wait 2; log left\n"
                    "quit\n",
                {"--portal_menu_open_delay_ms=1000", kNoAutoOpen, "--log_level=debug"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"Portal menu: opened for player 2", "Input script: the menu is up",
                             "Portal menu: player 2 leaves the game", "player 2 pad buttons 0080",
                             "player 2 pad buttons 0000", "Input script: left"});
  // The press waits 100 ms for the menu's own buttons to be let go after the
  // A press at 6.25 s of script time; the menu reads it at its next frame.
  const std::int64_t seen_frame = TitleFrameOf(result.err, "player 2 pad buttons 0080");
  ASSERT_GE(seen_frame, 0) << result.err;
  const std::int64_t waited_ms = seen_frame * 1000 / 60 - 6250;
  EXPECT_GE(waited_ms, 100);
  EXPECT_LE(waited_ms, 100 + 3 * 1000 / 60) << "a frame or two after the 100 ms";
}

// The title's prompts scene on its fixed timeline: the title asks player 1 at
// 0.55 s, shows "too many toys" from 6.05 s for 20 s, "too many Brightkins" at
// 26.05 s, toys again at 27.05 s and its screen 5 at 28.55 s; at 32.55 s the
// timeline starts over. The figures come after the first asks.
TEST_F(PortalMenuRun, ThePromptsOpenTheMenuAndTheCheckAndTheOverviewStopsTheTitle) {
  const ChildResult result = RunScript(
      "wait 3.2\n"
      "place 0 Hero.dump\n"
      "place 1 Item.dump\n"
      // Over the whole timeline up to F5: a lag anywhere would move the prompts.
      "fps 27\n"
      "log the prompts are gone\n"
      "key F5\n"
      "wait 0.5\n"
      "fps 1\n"
      // The measurement is logged from the script's own thread; B waits until
      // it surely is, so the close comes after it in the log.
      "wait 0.3\n"
      "hold b 400\n"
      "wait 0.3\n"
      "fps 0.5\n"
      "quit\n",
      {"--title_scene=prompts"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::smatch fps;
  ASSERT_TRUE(std::regex_search(result.err, fps, std::regex("Input script: ([0-9.]+) guest FPS")))
      << result.err;
  if (std::stod(fps[1]) < 57) {
    GTEST_SKIP() << "the title's timeline needs it at full speed (60 frames a second), it ran "
                 << fps[1] << " (a sanitizer build or a loaded machine)";
  }
  ExpectInOrder(
      result.err,
      {"Portal prompt: the game asks player 1 for a Brightkin",
       "Portal menu: opened for player 1 (the game asks for a Brightkin)",
       "Portal check: the game reports a problem with the figures (reason 2); on the portal: "
       "Runewhistle, Hourglass of Dawn",
       // One check at a time: each new one means the one before closed.
       "Portal check: the game reports a problem with the figures (reason 1)",
       "Portal check: the game reports a problem with the figures (reason 2)",
       "Input script: the prompts are gone", "Input script: key F5",
       "Portal overview: opened, 2 figure(s) on the portal, game paused",
       "Input script: 0.0 guest FPS (0 frames", "Portal overview: closed", "Input script: "});
  EXPECT_EQ(result.err.find("Portal check: closed without changes"), std::string::npos);
  std::smatch match;
  const std::regex after_close("Portal overview: closed[\\s\\S]*\\(([0-9]+) frames in");
  ASSERT_TRUE(std::regex_search(result.err, match, after_close)) << result.err;
  EXPECT_GT(std::stoi(match[1]), 0) << "the title runs again";
}

TEST_F(PortalMenuRun, TheSettingsSchemaListsThePortalMenuRows) {
  const std::filesystem::path schema = dir_ / "schema.json";
  const ChildResult result = RunChild(DAWNRECOMP_EXE,
                                      {"dawnrecomp", "--settings_schema=" + schema.string(),
                                       "--config_file=" + ScriptedRunSettingsFile(dir_).string()},
                                      {.working_dir = dir_.path(),
                                       .env = {{"SDL_VIDEODRIVER", "dummy"},
                                               {"HOME", (dir_ / "home").string()},
                                               {"XDG_DATA_HOME", (dir_ / "data").string()},
                                               {"XDG_CONFIG_HOME", (dir_ / "config").string()}},
                                       .timeout_seconds = 60});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = ReadFileBytes(schema);
  for (const char* flag :
       {"portal_menu_auto_open", "portal_menu_owned_only", "portal_menu_later_versions"}) {
    EXPECT_NE(text.find(std::string("\"") + flag + "\""), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace dawn::test
