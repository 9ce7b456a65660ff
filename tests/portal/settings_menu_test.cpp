// The settings menu's registration: its pages and their order, what the
// launcher leaves out, the start values, and opening and closing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "rex/audio/audio_output.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "settings_menu_fixture.h"

// No row marks this flag as needing a restart. Its lifecycle alone has to be enough for the
// launcher's menu to leave it out.
REX_DEFINE_FLAG(std::int32_t, menu_probe_start_only, 1, "Probe", "Read at start only",
                {.lifecycle = rex::cvar::Lifecycle::kStartOnly});
REX_DEFINE_FLAG(std::string, menu_probe_text, "first", "Probe", "Any text");

namespace {

using brightkins::Setting;
using brightkins::SettingsPage;
namespace menu = brightkins::settings_menu;

// The flag's name serves as the label in both languages. An empty name gives a row without a flag,
// which the action row below uses.
Setting Row(const char* cvar) {
  return brightkins::FlagSetting(cvar, cvar, cvar, "", "");
}

// One harmless row by default, so tests that care only about titles and order need not list any.
SettingsPage Page(const char* en, std::vector<Setting> rows = {Row("menu_probe_text")}) {
  return SettingsPage{en, en, std::move(rows)};
}

// Reads the order from the registered state, not from what the test passed in, so pages the menu
// adds itself are included.
std::vector<std::string> Titles() {
  std::vector<std::string> titles;
  for (const SettingsPage& page : menu::State().pages) {
    titles.push_back(page.en);
  }
  return titles;
}

// The result points into the menu's own page list, so use it before registering again. It is null
// when no page has that title.
const SettingsPage* Find(const std::string& en) {
  for (const SettingsPage& page : menu::State().pages) {
    if (page.en == en) {
      return &page;
    }
  }
  return nullptr;
}

// Goes through the registered key binds and takes effect within the call. Tap is different: it
// feeds ImGui, and needs frames before the menu sees the key.
void PressKey(const char* key) {
  rex::ui::KeyEvent event;
  event.virtual_key = rex::ui::ParseVirtualKey(key);
  rex::ui::ProcessKeyEvent(event);
}

using SettingsMenuRegistration = dawn::test::SettingsMenuTest;

TEST_F(SettingsMenuRegistration, GameComesFirstAndTheMenusPagesFollowControls) {
  Register({Page("Graphics"), Page("Frame rate"), Page("Game"), Page("Portal"), Page("Controls"),
            Page("Advanced")});
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Game", "Graphics", "Frame rate", "Portal",
                                                "Controls", "Keyboard", "Controller", "Advanced"}));
  // A second registration replaces the first, so no page of the longer list may be left over.
  Register({Page("Portal"), Page("Game")});
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Game", "Portal", "Keyboard", "Controller"}))
      << "without Controls the menu's pages go to the end";
}

TEST_F(SettingsMenuRegistration, TheKeyboardPageHasARowPerRegisteredKeyAndAReset) {
  Register({});
  const SettingsPage* keyboard = Find("Keyboard");
  ASSERT_NE(keyboard, nullptr);
  // At least one key row and the reset row have to be there. Otherwise the loop below would check
  // nothing and still pass.
  ASSERT_GE(keyboard->settings.size(), 2u);
  // Stops before the last row, which is the reset action and has no key flag to check.
  for (std::size_t i = 0; i + 1 < keyboard->settings.size(); ++i) {
    const Setting& row = keyboard->settings[i];
    EXPECT_TRUE(row.cvar.starts_with("keybind_")) << row.cvar;
    EXPECT_TRUE(rex::cvar::GetFlagInfo(row.cvar).has_value()) << row.cvar;
    EXPECT_TRUE(row.key);
    EXPECT_EQ(row.enabled_by, "mnk_mode");
  }
  EXPECT_EQ(keyboard->settings.front().en, "A button");
  EXPECT_EQ(keyboard->de, "Tastatur");
  const Setting& reset = keyboard->settings.back();
  EXPECT_EQ(reset.en, "Put every key back");
  EXPECT_TRUE(reset.immediate);

  const std::string a_default = rex::cvar::GetFlagInfo("keybind_a")->default_value;
  // One key is changed directly and the other through the menu. The reset has to bring both to
  // their defaults, however they were changed.
  Preset("keybind_a", "F6");
  menu::ApplySetting("keybind_b", "F7");
  reset.action();
  EXPECT_EQ(rex::cvar::GetFlagByName("keybind_a"), a_default);
  EXPECT_EQ(rex::cvar::GetFlagByName("keybind_b"),
            rex::cvar::GetFlagInfo("keybind_b")->default_value);
  EXPECT_TRUE(menu::HasUnsavedChanges()) << "the keys return live, Save or Discard decides";
}

TEST_F(SettingsMenuRegistration, TheControllerPageEndsWithTheVibrationRows) {
  Register({});
  const SettingsPage* controller = Find("Controller");
  ASSERT_NE(controller, nullptr);
  // The exact count guards the fixed index 11 used below for the last vibration row.
  ASSERT_EQ(controller->settings.size(), 12u);
  EXPECT_EQ(controller->settings[0].cvar, "pad_map_a");
  EXPECT_EQ(controller->settings[0].options.size(), 12u);
  EXPECT_EQ(controller->settings[0].options.back().de, "Nichts");
  const Setting& vibration = controller->settings[11];
  EXPECT_EQ(vibration.cvar, "pad_rumble_p2");
  EXPECT_EQ(vibration.de, "Vibration, Spieler 2");
  // Eleven options fit steps of ten percent from off upwards: index 0 is off and index 3 reads "30
  // %".
  ASSERT_EQ(vibration.options.size(), 11u);
  EXPECT_EQ(vibration.options[0].de, "Aus");
  EXPECT_EQ(vibration.options[3].en, "30 %");
}

TEST_F(SettingsMenuRegistration, TheLauncherKeepsOnlyWhatAppliesAtOnce) {
  // Has to be set before Register, because the rows are filtered during registration.
  Preset("started_by_launcher", "true");
  Setting restart = Row("menu_probe_text");
  restart.restart = true;
  Setting action = Row("");
  action.action = [] {};
  // From Game, the start-only flag falls out by its lifecycle and the next row by its restart
  // mark. The action, show_fps and even the unregistered name stay. Graphics is dropped as a whole
  // page, although its one row carries no restart mark.
  Register({Page("Graphics"),
            Page("Game", {Row("menu_probe_start_only"), restart, action, Row("show_fps"),
                          Row("not_a_registered_flag")}),
            Page("Frame rate", {restart})});
  const SettingsPage* game = Find("Game");
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->settings.size(), 3u);
  EXPECT_EQ(game->settings[0].cvar, "");
  EXPECT_EQ(game->settings[1].cvar, "show_fps");
  EXPECT_EQ(game->settings[2].cvar, "not_a_registered_flag");
  EXPECT_EQ(Find("Graphics"), nullptr);
  EXPECT_EQ(Find("Frame rate"), nullptr) << "a page left without rows";
  EXPECT_TRUE(menu::State().launcher_filtered);
}

TEST_F(SettingsMenuRegistration, RecordsTheStartValuesAndAppliesVolumeAndDisplay) {
  // These come before Register, which records the flags' values at that moment as the start values
  // and applies the volume: 30 percent becomes a gain of 0.3.
  Preset("menu_probe_text", "at start");
  Preset("game_volume", "30");
  Preset("show_fps", "true");
  Register({Page("Game", {Row("menu_probe_text"), Row("game_volume")})});
  EXPECT_EQ(menu::State().start_values.at("menu_probe_text"), "at start");
  EXPECT_EQ(menu::State().start_values.at("game_volume"), "30");
  EXPECT_FLOAT_EQ(rex::audio::GetOutputGain(), 0.3f);
  EXPECT_EQ(fps_flips(), 0) << "after the first frame";
  // The frame-rate display is switched on by running its key's action, and that waits for this
  // turn. The volume above needed none.
  Turn();
  EXPECT_EQ(fps_flips(), 1);
}

TEST_F(SettingsMenuRegistration, ItsKeyOpensTheMenuOnce) {
  Register({Page("Game")});
  PressKey("F4");
  EXPECT_TRUE(brightkins::IsMenuOpen());
  EXPECT_TRUE(menu::State().opened_by_keyboard);
  // Pressed while the menu is open, the key must not start a second one, so the log still holds a
  // single opening line.
  PressKey("F4");
  EXPECT_EQ(log_.Lines("Settings menu: opened"), 1);
  brightkins::ShutdownSettingsMenu();
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "deleting an open menu hands the input back";
}

TEST_F(SettingsMenuRegistration, AnotherMenuIsClosedFirstOrKeepsTheInput) {
  Register({Page("Game")});
  // Stands in for some other menu that holds the input. With no close handler set yet, the
  // settings menu has no way to ask for it.
  brightkins::SetMenuOpen(true);
  PressKey("F4");
  Turn();
  EXPECT_FALSE(log_.Has("Settings menu: opened")) << "a menu without a close handler stays";
  EXPECT_TRUE(brightkins::IsMenuOpen());

  int closes = 0;
  // Gives the input back inside the call. The settings menu still does not open during that key
  // press but on the next turn, once it finds the input free.
  brightkins::SetMenuCloseHandler([&] {
    ++closes;
    brightkins::SetMenuOpen(false);
  });
  PressKey("F4");
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(log_.Has("Settings menu: opened")) << "starts once the input is free";
  Turn();
  EXPECT_TRUE(log_.Has("Settings menu: opened"));
  EXPECT_TRUE(brightkins::IsMenuOpen());
}

TEST_F(SettingsMenuRegistration, ADeferredStartGivesUpAfterThreeSeconds) {
  // The dialog reads this variable as its clock, in nanoseconds, so the wait can be tested without
  // sleeping.
  std::int64_t now = 0;
  brightkins::SetMenuOpen(true);
  menu::SettingsMenuDialog dialog(&drawer_, &context_, true, [&] { return now; });
  // Exactly three seconds is still within the limit. One nanosecond more, below, is past it and
  // the dialog closes.
  now = 3'000'000'000;
  Turn();
  EXPECT_FALSE(dialog.closed);
  now += 1;
  Turn();
  EXPECT_TRUE(dialog.closed);
  EXPECT_FALSE(log_.Has("Settings menu: closed")) << "it never took the input";
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "the other menu keeps it";
  // The dialog did not take the input and so did not release it. The test claimed it and has to
  // hand it back for the tests that follow.
  brightkins::SetMenuOpen(false);
}

TEST_F(SettingsMenuRegistration, TheControllerPictureIsTakenOver) {
  brightkins::ControllerPicture picture{"controller:xbox360", 640, 400, {{"a", 1, 2, 3}}};
  // Taking the picture over leaves the source empty, its width included, so the caller does not go
  // on with numbers for spots it no longer has.
  brightkins::SetControllerPicture(std::move(picture));
  EXPECT_TRUE(picture.picture_name.empty());
  EXPECT_TRUE(picture.spots.empty());
  EXPECT_EQ(picture.width, 0);
  // Hands the stored picture to itself. It must survive this, although emptying the source after
  // the move would wipe the very object just filled.
  brightkins::SetControllerPicture(std::move(menu::State().controller_picture));
  const brightkins::ControllerPicture& kept = menu::State().controller_picture;
  EXPECT_EQ(kept.picture_name, "controller:xbox360");
  EXPECT_EQ(kept.height, 400);
  ASSERT_EQ(kept.spots.size(), 1u);
  EXPECT_EQ(kept.spots[0].button, "a");
}

}  // namespace

namespace {

using dawn::test::MenuInputRig;

class SettingsMenuWithPads : public dawn::test::SettingsMenuTest {
 protected:
  // The body runs before the rig member is destroyed, so menu input is reset while its pads still
  // exist.
  ~SettingsMenuWithPads() override { dawn::test::ResetMenuInput(); }
  // The mask is everything held now, not an addition, so 0 releases all buttons. The turn is
  // needed because polling only posts what it saw to the UI thread.
  void Buttons(rex::input::DeviceId pad, std::uint16_t buttons) {
    rig_.pads().SetButtons(pad, buttons);
    rig_.Poll(pad);
    Turn();
  }
  MenuInputRig rig_;
};

TEST_F(SettingsMenuWithPads, TheCombinationOpensTheMenuFromTheUiThread) {
  Register({Page("Game", {brightkins::FlagSetting("menu_probe_text", "Text", "Text", "", "",
                                                  {{"first", "1", "1"}, {"second", "2", "2"}})})});
  const rex::input::DeviceId pad = rig_.Plug("PS4 Controller");
  // Sets and polls by hand instead of calling Buttons, whose turn would already open the menu and
  // hide that the poll alone does not.
  rig_.pads().SetButtons(pad, rex::input::kButtonBack | rex::input::kButtonRightShoulder);
  rig_.Poll(pad);
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "the polling thread only posts";
  Turn();
  ASSERT_TRUE(brightkins::IsMenuOpen());
  EXPECT_TRUE(menu::State().opened_by_combination);
  EXPECT_EQ(menu::State().opening_device, pad);
  // The family follows from the device name given to Plug above.
  EXPECT_EQ(menu::State().controller_family, 1);

  Buttons(pad, rex::input::kButtonBack | rex::input::kButtonRightShoulder | rex::input::kButtonA);
  EXPECT_EQ(FLAGS_menu_probe_text.Get(), "first") << "held buttons wait for their release";
  // Once everything has been let go, the menu takes buttons as fresh presses, so the step to the
  // right below counts.
  Buttons(pad, 0);
  Buttons(pad, rex::input::kButtonDpadRight);
  EXPECT_EQ(FLAGS_menu_probe_text.Get(), "second");
  Buttons(pad, 0);
  // Y saves. With nothing unsaved the combination can close the menu directly below, without the
  // save prompt coming in between.
  Buttons(pad, rex::input::kButtonY);
  Buttons(pad, 0);
  Buttons(pad, rex::input::kButtonBack | rex::input::kButtonRightShoulder);
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "its own combination closes it";
  EXPECT_NE(dawn::test::ReadFileBytes(settings_file()).find("menu_probe_text = \"second\""),
            std::string::npos);
}

TEST_F(SettingsMenuWithPads, AVibrationStepBuzzesThatPlayersController) {
  const rex::input::DeviceId pad = rig_.Plug();
  rig_.Poll(pad);
  Setting row =
      brightkins::FlagSetting("pad_rumble_p1", "", "", "", "", {{"100", "", ""}, {"30", "", ""}});
  menu::StepOption(row, 1);
  // Also guards the read of the first entry below, which needs at least one vibration to have
  // arrived.
  ASSERT_TRUE(rig_.pads().WaitForVibrations(1));
  const auto vibrations = rig_.pads().Vibrations();
  EXPECT_EQ(vibrations[0].first, pad);
  // Percent is scaled to the motor's 16-bit range in whole numbers: 30 * 65535 / 100 gives 19660,
  // with the half cut off.
  EXPECT_EQ(vibrations[0].second.left_motor_speed, 30 * 65535 / 100);
  EXPECT_EQ(rex::cvar::GetFlagByName("pad_rumble_p1"), "30");
}

}  // namespace
