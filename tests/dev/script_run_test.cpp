// The program as a test run starts it: headless, in a child process on the
// demo game folder, driven by an input script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "expect_in_order.h"
#include "figure_fixtures.h"
#include "portal/picture_files.h"
#include "script_run.h"
#include "temp_dir.h"
#include "title_picture.h"

namespace dawn::test {
namespace {

class ScriptRunTest : public ::testing::Test {
 protected:
  // Runs the program on the demo game with the script and further arguments.
  ChildResult RunScript(const std::string& script, std::vector<std::string> args = {}) {
    return RunScriptedProgram(DAWNRECOMP_EXE, dir_, script, std::move(args));
  }

  TempDir dir_;
};

TEST_F(ScriptRunTest, AScriptPlacesAFigurePressesABindChangesGuestMemoryAndQuits) {
  WriteFileBytes(dir_ / "Hero.dump", FileBytes(FixtureFigure(0x0123, 0x0000)));
  const ChildResult result = RunScript(
      "log begin\n"
      "place 1 Hero.dump\n"
      "wait 3; log the title has had its time to read the figure\n"
      "log holding a\n"
      "hold a 600\n"
      "log released a\n"
      "key Backtick\n"
      "poke 82D3FFF0 C0FFEE01\n"
      "dump 82D3FFF0 1  # the word just written\n"
      "wait 0.5  # the key's task on the UI thread: quit does not wait for it\n"
      "quit\n"
      "log never played\n",
      // The title asks for a figure at first; the menu that would open by
      // itself would take the pad.
      {"--log_level=debug", "--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Said once the script pad is in place, when the player may have begun.
  EXPECT_NE(result.err.find("Input script: playing '"), std::string::npos) << result.err;
  ExpectInOrder(result.err, {
                                "Input script: begin",
                                "Input script: placed in slot 1",
                                "Title portal: read the figure in slot 1",
                                "Input script: the title has had its time to read the figure",
                                "Input script: holding a",
                                " player 1 pad buttons 1000 ",
                                "Input script: released a",
                                "Input script: key Backtick",
                                "Input script: poke 82D3FFF0 = C0FFEE01",
                                "Input script: dump 82D3FFF0: C0FFEE01",
                                "Input script: quit",
                            });
  ExpectInOrder(result.err, {"Input script: key Backtick", "Console: this build has no console"});
  EXPECT_EQ(result.err.find("never played"), std::string::npos);
  EXPECT_EQ(result.err.find("[error]"), std::string::npos) << result.err;
}

TEST_F(ScriptRunTest, ABadScriptIsNamedAndTheGameRunsWithoutIt) {
  const ChildResult result =
      RunScript("tap a\nhold b\n", {"--title_frames=10", "--title_paced=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"Input script: cannot parse 'hold b'",
                             "Input script: cannot use '" + (dir_ / "script.txt").string() + "'",
                             "Title: ends after 10 frames"});
  EXPECT_EQ(result.err.find("Input script: playing"), std::string::npos);
}

// The player reports a problem from the settings menu's Game page and saves the
// note with the pad: the note keeps the title's picture from before it drew.
TEST_F(ScriptRunTest, AProblemNoteFromTheSettingsMenuKeepsTheTitlesPicture) {
  const ChildResult result = RunScript(
      "key F4; wait 1\n"
      "hold down 250; wait 0.3; hold down 250; wait 0.3; hold down 250; wait 0.3\n"
      "hold down 250; wait 0.3; hold down 250; wait 0.3; hold down 250; wait 0.3\n"
      "log choosing the row; hold a 250; wait 1.5\n"
      "log saving; hold a 250; wait 1\n"
      "quit\n",
      // The portal menu that would open by itself at the title's prompt would
      // take the pad from the settings menu.
      {"--title_frames=100000", "--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"Input script: choosing the row",
                             "Problem note: opened (picture kept)", "Input script: saving",
                             "Problem noted by the player: Picture or graphics (problem-"});
  const std::vector<std::filesystem::path> notes = FolderContents(dir_ / "logs");
  ASSERT_EQ(notes.size(), 2u) << result.err;
  const std::filesystem::path picture = dir_ / "logs" / notes[0];
  const std::filesystem::path text = dir_ / "logs" / notes[1];
  ASSERT_EQ(picture.extension(), ".png");
  ASSERT_EQ(text.extension(), ".txt");
  EXPECT_EQ(picture.stem(), text.stem());
  EXPECT_TRUE(picture.stem().string().starts_with("problem-"));

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(brightkins::portal::LoadImageRgba(picture, width, height, rgba));
  ASSERT_EQ(width, dawn::title::kPictureWidth);
  ASSERT_EQ(height, dawn::title::kPictureHeight);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    return std::vector<int>{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  };
  // The play scene's green or, once the title asks for a figure, the prompt's purple.
  const std::vector<std::vector<int>> backgrounds = {{20, 60, 30, 255}, {60, 20, 70, 255}};
  EXPECT_NE(std::find(backgrounds.begin(), backgrounds.end(), pixel(4, 100)), backgrounds.end());
  EXPECT_EQ(pixel(600, 100), pixel(4, 100)) << "no menu drawn over the picture";
  EXPECT_EQ(pixel(28, 32), (std::vector<int>{50, 50, 50, 255})) << "an empty slot's square";

  const std::string note = ReadFileBytes(text);
  ExpectInOrder(note,
                {"Problem noted in the game\n", "Game: dawnrecomp\n",
                 "When: ", " (running for 0:00:", ")\n", "Kind: Picture or graphics\n", "Note: \n",
                 "On the portal: nothing\n", "Picture: " + picture.filename().string() + "\n"});
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 7) << note;
}

}  // namespace
}  // namespace dawn::test
