// Every page of the settings menu drawn for real in a headless window, in
// English and German, with the program's own pages and flags; each frame is
// kept as a screenshot and probed at a few pixels the look fixes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <string>

#include "menu_frame_fixture.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/settings_menu/menu_drawing.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "screenshot.h"
#include "settings_pages.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

using brightkins::settings_menu::SettingsMenuDialog;
using brightkins::settings_menu::State;

std::string FileName(std::string title) {
  for (char& c : title) {
    c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  }
  return title;
}

class SettingsMenuScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!frame_.ready()) {
      GTEST_SKIP() << "no headless window";
    }
    brightkins::RegisterSettingsMenu(&frame_.drawer(), &frame_.context(),
                                     dawnrecomp::BuildSettingsPages([] {}),
                                     dir_ / "dawnrecomp.toml");
  }
  void TearDown() override { State().german = false; }

  // The dialog on page, its fade-in over.
  rex::ui::RawImage DrawPage(SettingsMenuDialog& dialog, std::size_t page, std::size_t row = 0) {
    dialog.page_index = page;
    dialog.row_index = row;
    frame_.Frame();
    return frame_.Frame();
  }

  TempDir dir_;
  MenuFrame frame_;
  std::int64_t now_ = 1'000'000'000'000;
};

TEST_F(SettingsMenuScreensTest, EveryPageInBothLanguages) {
  for (const bool german : {false, true}) {
    SettingsMenuDialog dialog(&frame_.drawer(), &frame_.context(), false, [this] { return now_; });
    dialog.Start();
    State().german = german;
    now_ += 1'000'000'000;  // past the fade-in
    for (std::size_t page = 0; page < State().pages.size(); ++page) {
      const auto& title = State().pages[page];
      const rex::ui::RawImage image = DrawPage(dialog, page);
      SaveScreenshot("settings_menu", FileName(title.en) + (german ? "_de" : "_en"), image);
      // At 1280x720 a scaled unit is 2/3 of a pixel: the selected tab is the
      // first one drawn when the first page is selected, and it is gold.
      if (title.en == "Controls") {
        dialog.keyboard_mode = true;
        SaveScreenshot("settings_menu", FileName(title.en) + "_keyboard" + (german ? "_de" : "_en"),
                       DrawPage(dialog, page));
        dialog.keyboard_mode = false;
      }
      if (page == 0) {
        EXPECT_TRUE(Near(PixelAt(image, 76.8f + 38 * 2 / 3.0f + 6, 50.4f + 100 * 2 / 3.0f + 15),
                         brightkins::kGoldText))
            << title.en;
      }
    }
    dialog.Close();
  }
}

TEST_F(SettingsMenuScreensTest, TheSavePromptAndTheConfirmationBox) {
  SettingsMenuDialog dialog(&frame_.drawer(), &frame_.context(), false, [this] { return now_; });
  dialog.Start();
  now_ += 1'000'000'000;
  dialog.save_prompt_open = true;
  SaveScreenshot("settings_menu", "save_prompt_en", DrawPage(dialog, 0));
  dialog.save_prompt_open = false;
  dialog.confirm_open = true;
  dialog.confirm_question_en = "Quit the game?";
  dialog.confirm_question_de = "Spiel beenden?";
  State().german = true;
  SaveScreenshot("settings_menu", "confirmation_de", DrawPage(dialog, 0));
  dialog.confirm_open = false;
  dialog.Close();
}

// A save refused by the disk (a file-size limit fails the write as a full disk
// does, for any user) keeps its change and says why in the status line.
TEST_F(SettingsMenuScreensTest, AFailedSaveSaysWhyInTheStatusLine) {
  for (const bool german : {false, true}) {
    SettingsMenuDialog dialog(&frame_.drawer(), &frame_.context(), false, [this] { return now_; });
    dialog.Start();
    State().german = german;
    now_ += 1'000'000'000;
    brightkins::settings_menu::StepOption(State().pages[0].settings[0], 1);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = dialog.Save();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(brightkins::settings_menu::HasUnsavedChanges());
    const brightkins::settings_menu::StatusLine line = StatusLineOf(dialog);
    EXPECT_TRUE(line.text.starts_with(german ? "Einstellungen konnten nicht gespeichert werden: "
                                             : "Settings could not be saved: "))
        << line.text;
    EXPECT_NE(line.text.find("File too large"), std::string::npos) << line.text;
    SaveScreenshot("settings_menu", german ? "save_failed_de" : "save_failed_en",
                   DrawPage(dialog, 0));
    brightkins::settings_menu::DiscardChangedValues();
    dialog.Close();
  }
}

}  // namespace
}  // namespace dawn::test
