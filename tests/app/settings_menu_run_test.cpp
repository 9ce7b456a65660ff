// The settings menu in whole runs: headless, in a child process on the demo
// game folder, driven by an input script. F4 opens it, the script's pad moves
// to a row and changes it (applied at once), Y saves it into the settings
// file; a second run changes it again, and Don't save puts it back; an action
// row (Quit the game) runs once the menu has closed. The same in German.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "expect_in_order.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

class SettingsMenuRunTest : public ::testing::Test {
 protected:
  // The play scene asks for a figure at once; the portal menu that would open
  // by itself could come after F4 and take the pad from the settings menu.
  ChildResult Run(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "--portal_menu_auto_open=false");
    return RunScriptedProgram(DAWNRECOMP_EXE, dir_, script, std::move(args));
  }

  std::filesystem::path settings_file() const { return ScriptedRunSettingsFile(dir_); }

  TempDir dir_;
};

// The Game page comes first; its third row is "Skip the opening movie".
constexpr const char* kOpenAndChangeTheThirdRow =
    "wait 1\n"
    "key F4\n"
    "wait 1.5  # the first frames build the fonts\n"
    "hold down 300\n"
    "wait 0.3\n"
    "hold down 300\n"
    "wait 0.3\n"
    "hold right 300\n"
    "wait 0.5\n";

TEST_F(SettingsMenuRunTest, TheMenuChangesARowLiveSavesItAndDontSavePutsItBack) {
  const ChildResult first = Run(std::string(kOpenAndChangeTheThirdRow) +
                                "hold y 300  # save, the menu stays open\n"
                                "wait 0.5\n"
                                "hold b 300\n"
                                "wait 0.5\n"
                                "quit\n");
  EXPECT_EQ(first.exit_code, 0) << first.err;
  ExpectInOrder(first.err, {"Input script: key F4", "Settings menu: opened",
                            "Settings: skip_opening_movie = true", "Settings menu: changes saved",
                            "Settings menu: closed", "Input script: quit"});
  EXPECT_EQ(ReadFileBytes(settings_file()), "[\"Game\"]\nskip_opening_movie = true\n")
      << "the new value and nothing else";

  const ChildResult second = Run(std::string(kOpenAndChangeTheThirdRow) +
                                 "hold b 300  # Save changes?\n"
                                 "wait 0.3\n"
                                 "hold down 300  # Don't save\n"
                                 "wait 0.3\n"
                                 "hold a 300\n"
                                 "wait 0.5\n"
                                 "key F4\n"
                                 "wait 1.5  # the fonts again\n"
                                 "hold up 300  # Restart the game\n"
                                 "wait 0.3\n"
                                 "hold up 300  # Quit the game\n"
                                 "wait 0.3\n"
                                 "hold a 300  # Quit the game?\n"
                                 "wait 0.3\n"
                                 "hold up 300  # Yes\n"
                                 "wait 0.3\n"
                                 "hold a 300\n"
                                 "wait 3\n"
                                 "log the quit did not end the game\n");
  EXPECT_EQ(second.exit_code, 0) << second.err;
  ExpectInOrder(second.err,
                {"Settings menu: opened", "Settings: skip_opening_movie = false",
                 "Settings: skip_opening_movie = true", "Settings menu: changes discarded",
                 "Settings menu: closed", "Settings menu: opened", "Settings menu: closed"});
  EXPECT_EQ(second.err.find("the quit did not end the game"), std::string::npos) << second.err;
  EXPECT_EQ(ReadFileBytes(settings_file()), "[\"Game\"]\nskip_opening_movie = true\n");
  EXPECT_EQ(second.err.find("[error]"), std::string::npos) << second.err;
}

// The menu's texts follow the language (the screenshots show them); its rows,
// their order and what saving writes do not.
TEST_F(SettingsMenuRunTest, TheSameMenuInGermanChangesAndSavesTheSameRow) {
  const ChildResult run = Run(std::string(kOpenAndChangeTheThirdRow) +
                                  "hold y 300\n"
                                  "wait 0.5\n"
                                  "hold b 300\n"
                                  "wait 0.5\n"
                                  "quit\n",
                              {"--language=german"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ExpectInOrder(run.err,
                {"Language: german", "Settings menu: opened", "Settings: skip_opening_movie = true",
                 "Settings menu: changes saved", "Settings menu: closed", "Input script: quit"});
  EXPECT_EQ(ReadFileBytes(settings_file()), "[\"Game\"]\nskip_opening_movie = true\n");
}

}  // namespace
}  // namespace dawn::test
