// The open settings menu driven with the keyboard: moving, changing a row at
// once, saving, the "Save changes?" answers, key capture and action rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/settings_menu/menu_input.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "settings_menu_fixture.h"
#include "unprivileged_child.h"

// Opens the settings menu and steers it with simulated key or pad presses, then looks at the
// flags, the settings file, the log and whether the menu is still open. A page is registered
// first, F4 opens the menu, and one turn with nothing held has to pass before it takes input. A
// change goes into its flag at once, while the file is written on saving; leaving with unsaved
// changes raises a prompt. The probe flags defined here are what the rows change. The last tests
// need no menu and feed pad states and key codes straight to the functions that translate them.
REX_DEFINE_FLAG(std::string, menu_nav_choice, "a", "Probe", "A choice",
                {.allowed_values = {"a", "b", "c"}});
// Off by default, so the gated row starts out locked.
REX_DEFINE_FLAG(bool, menu_nav_gate, false, "Probe", "Lets the gated row change");
REX_DEFINE_FLAG(std::string, menu_nav_gated, "x", "Probe", "Changes only through the gate",
                {.allowed_values = {"x", "y"}});
// The default F6 is what Delete has to bring back in the key capture test.
REX_DEFINE_FLAG(std::string, menu_nav_key, "F6", "Probe", "A key");

namespace {

using brightkins::Setting;
using brightkins::SettingOption;
using brightkins::SettingsPage;

// Gives the tests one page with a row of each kind. They reach a row by counting arrow presses, so
// adding or moving a row changes what the presses in the tests below hit.
class SettingsMenuDialogTest : public dawn::test::SettingsMenuTest {
 protected:
  // Rows: choice, gated choice, key, action.
  void Open() {
    Setting choice = brightkins::FlagSetting("menu_nav_choice", "Choice", "Wahl", "", "",
                                             {{"a", "A", "A"}, {"b", "B", "B"}, {"c", "C", "C"}});
    Setting gated = brightkins::FlagSetting("menu_nav_gated", "Gated", "Gesperrt", "", "",
                                            {{"x", "X", "X"}, {"y", "Y", "Y"}});
    gated.enabled_by = "menu_nav_gate";
    Setting key = brightkins::FlagSetting("menu_nav_key", "Key", "Taste", "", "");
    key.key = true;
    Setting action = brightkins::FlagSetting("", "Act", "Tun", "", "");
    // Notes whether the menu was open at the moment the action ran, which can't be told
    // afterwards.
    action.action = [this] {
      ++actions_;
      menu_open_when_run_ = brightkins::IsMenuOpen();
    };
    Register({SettingsPage{"Game", "Spiel", {choice, gated, key, action}}});
    // Opening goes through the key event path and not through Tap, so F4 does not count as held in
    // the menu's own input.
    rex::ui::KeyEvent f4;
    f4.virtual_key = rex::ui::ParseVirtualKey("F4");
    rex::ui::ProcessKeyEvent(f4);
    Turn();  // nothing held: the menu takes input from now on
  }

  int actions_ = 0;
  // Starts as true, so the later check for false passes only if the action ran and found the menu
  // closed.
  bool menu_open_when_run_ = true;
};

TEST_F(SettingsMenuDialogTest, BackClosesAMenuWithoutChanges) {
  Open();
  ASSERT_TRUE(brightkins::IsMenuOpen());
  Tap(ImGuiNamedKey_Escape);
  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_TRUE(log_.Has("Settings menu: closed"));
  // The second F4 has to open a new menu. The count of 2 includes the opening in Open.
  rex::ui::KeyEvent f4;
  f4.virtual_key = rex::ui::ParseVirtualKey("F4");
  rex::ui::ProcessKeyEvent(f4);
  EXPECT_EQ(log_.Lines("Settings menu: opened"), 2) << "the closed menu was deleted";
}

TEST_F(SettingsMenuDialogTest, TheKeyThatOpenedTheMenuIsLetGoFirst) {
  // Held before Open, so the turn at the end of Open does not find the keys released and the menu
  // goes on ignoring input.
  Hold(ImGuiNamedKey_F4, true);
  Open();
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "a") << "ignored while F4 is held";
  Hold(ImGuiNamedKey_F4, false);
  // Letting go is not enough by itself: the menu needs a turn in which it sees nothing held, and
  // the next press counts.
  Turn();
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "b");
}

// Two presses go from a over b to c, and the flag follows without a file being written. Y then
// writes the file and leaves nothing unsaved.
TEST_F(SettingsMenuDialogTest, AChangeAppliesAtOnceAndYSavesIt) {
  Open();
  Tap(ImGuiNamedKey_RightArrow);
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "c");
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  Tap(ImGuiNamedKey_Y);
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "saving keeps the menu open";
  const std::string file = dawn::test::ReadFileBytes(settings_file());
  EXPECT_NE(file.find("menu_nav_choice = \"c\""), std::string::npos) << file;
  Tap(ImGuiNamedKey_Escape);
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "nothing unsaved: no question";
}

TEST_F(SettingsMenuDialogTest, DontSavePutsTheValueBack) {
  Open();
  Tap(ImGuiNamedKey_LeftArrow);  // wraps to c
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "c");
  Tap(ImGuiNamedKey_Escape);
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "Save changes?";
  // The prompt starts on Save, so one step down reaches the choice that discards.
  Tap(ImGuiNamedKey_DownArrow);  // Don't save
  Tap(ImGuiNamedKey_Enter);
  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "a");
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

// The folder is made read-only along with the file, because a file can be replaced by a new one
// through write access to its folder alone. The menu is opened and steered inside the child, so
// the parent's flags and menu are not involved.
TEST_F(SettingsMenuDialogTest, ASaveThatFailsKeepsTheChangesUnsaved) {
  const std::string before = "[\"Probe\"]\nmenu_nav_choice = \"a\"\n";
  dawn::test::WriteFileBytes(settings_file(), before);
  ::chmod(settings_file().c_str(), 0444);
  ::chmod(dir_.path().c_str(), 0555);
  // The child's result: one bit per expectation that failed.
  const std::optional<int> outcome = dawn::test::RunUnprivileged(
      [&] {
        Open();
        Tap(ImGuiNamedKey_RightArrow);
        Tap(ImGuiNamedKey_Y);
        // Bits: 1 the change no longer counts as unsaved, 2 the failure is not logged, 4 a success
        // is logged, 8 the menu closed on the failed Save, 16 it stayed open after Don't save, 32
        // the old value is not back. An outcome of 10 would mean 2 and 8.
        int failed = brightkins::settings_menu::HasUnsavedChanges() ? 0 : 1;
        failed |= log_.Has("Settings menu: changes not saved (cannot write") ? 0 : 2;
        failed |= log_.Has("Settings menu: changes saved") ? 4 : 0;
        Tap(ImGuiNamedKey_Escape);  // "Save changes?" is asked again
        Tap(ImGuiNamedKey_Enter);   // Save, which fails again
        failed |= brightkins::IsMenuOpen() ? 0 : 8;
        // The failed Save has led back to the menu with the prompt gone, so Escape raises it anew
        // with Save chosen.
        Tap(ImGuiNamedKey_Escape);
        Tap(ImGuiNamedKey_DownArrow);  // Don't save
        Tap(ImGuiNamedKey_Enter);
        failed |= brightkins::IsMenuOpen() ? 16 : 0;
        failed |= FLAGS_menu_nav_choice.Get() == "a" ? 0 : 32;
        return failed;
      },
      {dir_.path()});
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(settings_file().c_str(), 0644);
  if (!outcome) {
    GTEST_SKIP() << "no unprivileged user to run the check as";
  }
  EXPECT_EQ(*outcome, 0);
  EXPECT_EQ(dawn::test::ReadFileBytes(settings_file()), before);
}

TEST_F(SettingsMenuDialogTest, ARowChangesOnlyWhileItsGateIsOn) {
  Open();
  Tap(ImGuiNamedKey_DownArrow);
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(FLAGS_menu_nav_gated.Get(), "x");
  // Switched on while the menu is open: the gate is looked at when the row is changed, not once at
  // opening.
  Preset("menu_nav_gate", "true");
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(FLAGS_menu_nav_gated.Get(), "y");
}

// During a capture the next key goes to the row instead of steering the menu. Escape and Delete
// keep a meaning of their own there, whereas Backspace is stored like an ordinary key.
TEST_F(SettingsMenuDialogTest, AKeyRowTakesTheNextKey) {
  Open();
  Tap(ImGuiNamedKey_UpArrow);  // wraps to the action row
  Tap(ImGuiNamedKey_UpArrow);  // the key row
  Tap(ImGuiNamedKey_Enter);
  Tap(ImGuiNamedKey_F9);
  EXPECT_EQ(FLAGS_menu_nav_key.Get(), "F9");
  EXPECT_TRUE(log_.Has("Settings menu: menu_nav_key = F9"));

  Tap(ImGuiNamedKey_Enter);
  Tap(ImGuiNamedKey_Escape);
  EXPECT_EQ(FLAGS_menu_nav_key.Get(), "F9") << "Escape keeps the old key";
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "and ends only the capture";

  Tap(ImGuiNamedKey_Enter);
  Tap(ImGuiNamedKey_Delete);
  EXPECT_EQ(FLAGS_menu_nav_key.Get(), "F6") << "Delete puts the default back";

  Tap(ImGuiNamedKey_Enter);
  Tap(ImGuiNamedKey_Backspace);
  EXPECT_EQ(FLAGS_menu_nav_key.Get(), "Backspace");
}

// Up from the first row wraps to the last one, the action. The menu closes first and the action
// runs after that.
TEST_F(SettingsMenuDialogTest, AnActionRowRunsAfterTheMenuHasClosed) {
  Open();
  Tap(ImGuiNamedKey_UpArrow);
  Tap(ImGuiNamedKey_Enter);
  EXPECT_EQ(actions_, 1);
  EXPECT_FALSE(menu_open_when_run_);
}

// The values index the button and key tables in Press, so a new or moved one needs the same change
// in both.
enum class Intent { kUp, kDown, kLeft, kRight, kConfirm, kBack };

// The confirmation box and the "Save changes?" prompt, moved through with the
// keyboard and with a controller's D-pad, A and B.
class SettingsMenuBoxes : public dawn::test::SettingsMenuTest,
                          public ::testing::WithParamInterface<bool> {
 protected:
  // Runs in the destructor's body, while the rig is still alive; members are destroyed after it.
  ~SettingsMenuBoxes() override { dawn::test::ResetMenuInput(); }
  // Rows: choice, an action that asks first.
  void SetUp() override {
    Setting choice = brightkins::FlagSetting("menu_nav_choice", "Choice", "Wahl", "", "",
                                             {{"a", "A", "A"}, {"b", "B", "B"}, {"c", "C", "C"}});
    Setting action = brightkins::FlagSetting("", "Act", "Tun", "", "");
    // The question is what makes this row ask before its action runs.
    action.confirm_en = "Really?";
    action.confirm_de = "Wirklich?";
    action.action = [this] { ++actions_; };
    Register({SettingsPage{"Game", "Spiel", {choice, action}}});
    // The pad is plugged in for both parameters; Press decides whether it is used.
    pad_ = rig_.Plug();
    rig_.Poll(pad_);
  }
  void Open() {
    rex::ui::KeyEvent f4;
    f4.virtual_key = rex::ui::ParseVirtualKey("F4");
    rex::ui::ProcessKeyEvent(f4);
    Turn();  // nothing held: the menu takes input from now on
    // A failed assertion here leaves Open but not the test that called it, which carries on with
    // its next line.
    ASSERT_TRUE(brightkins::IsMenuOpen());
  }
  // One press, from the keyboard or, with the parameter set, from the pad.
  void Press(Intent intent) {
    if (GetParam()) {
      static constexpr std::uint16_t kButtons[] = {
          rex::input::kButtonDpadUp,    rex::input::kButtonDpadDown, rex::input::kButtonDpadLeft,
          rex::input::kButtonDpadRight, rex::input::kButtonA,        rex::input::kButtonB};
      // Sends the button and then a state with nothing pressed, with a poll and a turn for each.
      // Without the release, the same button in the next press would count as still held and not
      // act again.
      for (const std::uint16_t buttons : {kButtons[static_cast<int>(intent)], std::uint16_t{0}}) {
        rig_.pads().SetButtons(pad_, buttons);
        rig_.Poll(pad_);
        Turn();
      }
      return;
    }
    static constexpr ImGuiNamedKey kKeys[] = {ImGuiNamedKey_UpArrow,   ImGuiNamedKey_DownArrow,
                                              ImGuiNamedKey_LeftArrow, ImGuiNamedKey_RightArrow,
                                              ImGuiNamedKey_Enter,     ImGuiNamedKey_Escape};
    Tap(kKeys[static_cast<int>(intent)]);
  }
  void Press(std::initializer_list<Intent> intents) {
    for (const Intent intent : intents) {
      Press(intent);
    }
  }
  // Looks for b, the value that one step right from the starting a gives. A missing file counts as
  // not saved.
  bool Saved() const {
    return std::filesystem::exists(settings_file()) &&
           dawn::test::ReadFileBytes(settings_file()).find("menu_nav_choice = \"b\"") !=
               std::string::npos;
  }

  dawn::test::MenuInputRig rig_;
  rex::input::DeviceId pad_ = 0;
  int actions_ = 0;
};

// The box starts on No and has two answers, so one move in any direction gives Yes and two give No
// again. The cases share one fixture, so each has to end with the menu closed and the counter at
// 0.
TEST_P(SettingsMenuBoxes, EveryDirectionFlipsTheConfirmationBetweenNoAndYes) {
  struct Case {
    std::vector<Intent> moves;
    bool yes;
  } cases[] = {
      {{}, false},           {{Intent::kLeft}, true}, {{Intent::kRight}, true},
      {{Intent::kUp}, true}, {{Intent::kDown}, true}, {{Intent::kLeft, Intent::kRight}, false},
  };
  for (const Case& c : cases) {
    Open();
    Press({Intent::kDown, Intent::kConfirm});  // the action row asks first, No chosen
    EXPECT_EQ(actions_, 0);
    for (const Intent move : c.moves) {
      Press(move);
    }
    Press(Intent::kConfirm);
    EXPECT_EQ(actions_, c.yes ? 1 : 0) << c.moves.size() << " moves";
    EXPECT_EQ(brightkins::IsMenuOpen(), !c.yes) << "Yes closes the menu and then acts";
    if (!c.yes) {
      // After No the menu is still open and has to be closed here, because the next case begins by
      // opening it.
      Press(Intent::kBack);  // nothing unsaved: closes at once
      ASSERT_FALSE(brightkins::IsMenuOpen());
    }
    actions_ = 0;
  }
}

// Left chooses Yes, and Back leaves the box without running it. The next confirm opens the box
// again and the one after answers it; since the choice is back at No, the action does not run.
TEST_P(SettingsMenuBoxes, BackClosesTheConfirmationOnly) {
  Open();
  Press({Intent::kDown, Intent::kConfirm, Intent::kLeft, Intent::kBack});
  EXPECT_TRUE(brightkins::IsMenuOpen());
  Press(Intent::kConfirm);  // the action row again, not a Yes left over
  Press(Intent::kConfirm);
  EXPECT_EQ(actions_, 0);
  EXPECT_TRUE(brightkins::IsMenuOpen());
}

TEST_P(SettingsMenuBoxes, YesWithUnsavedChangesAsksToSaveFirst) {
  Open();
  // Changes the choice to b, goes down to the action, opens its box and answers Yes. The action
  // then has to wait until the save prompt is answered as well.
  Press({Intent::kRight, Intent::kDown, Intent::kConfirm, Intent::kLeft, Intent::kConfirm});
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "Save changes?";
  EXPECT_EQ(actions_, 0);
  Press(Intent::kConfirm);  // Save
  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_TRUE(Saved());
  EXPECT_EQ(actions_, 1);
}

// Down and Right step forward through Save, Don't save and back to the menu, Up and Left step
// backward, and both ends wrap. Counted from 0, one Up goes from 0 to 2, a second to 1, and three
// Downs end at 0 again.
TEST_P(SettingsMenuBoxes, TheSavePromptsChoiceWrapsAround) {
  enum class Outcome { kSave, kDiscard, kBackToTheMenu };
  struct Case {
    std::vector<Intent> moves;
    Outcome outcome;
  } cases[] = {
      {{}, Outcome::kSave},
      {{Intent::kDown}, Outcome::kDiscard},
      {{Intent::kRight}, Outcome::kDiscard},
      {{Intent::kDown, Intent::kDown}, Outcome::kBackToTheMenu},
      {{Intent::kUp}, Outcome::kBackToTheMenu},
      {{Intent::kLeft}, Outcome::kBackToTheMenu},
      {{Intent::kUp, Intent::kUp}, Outcome::kDiscard},
      {{Intent::kDown, Intent::kDown, Intent::kDown}, Outcome::kSave},
  };
  for (const Case& c : cases) {
    // Each case from the start: nothing saved this run, the choice at "a".
    std::filesystem::remove(settings_file());
    // The first case saves b. Its file and this record outlast the closed menu, so both are
    // cleared before the next case, and the flag is put back before the menu opens.
    brightkins::settings_menu::State().saved_values.clear();
    Preset("menu_nav_choice", "a");
    Open();
    // Right changes a to b, which gives Back something unsaved to ask about.
    Press({Intent::kRight, Intent::kBack});
    ASSERT_TRUE(brightkins::IsMenuOpen()) << "Save changes?";
    for (const Intent move : c.moves) {
      Press(move);
    }
    Press(Intent::kConfirm);
    const std::size_t moves = c.moves.size();
    switch (c.outcome) {
      case Outcome::kSave:
        EXPECT_FALSE(brightkins::IsMenuOpen()) << moves;
        EXPECT_TRUE(Saved()) << moves;
        break;
      case Outcome::kDiscard:
        EXPECT_FALSE(brightkins::IsMenuOpen()) << moves;
        EXPECT_FALSE(Saved()) << moves;
        EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "a") << moves;
        break;
      case Outcome::kBackToTheMenu:
        EXPECT_TRUE(brightkins::IsMenuOpen()) << moves;
        EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "b") << moves << ": still changed";
        // Back raises the prompt again, starting on Save, and one step down discards. That closes
        // the menu for the next case.
        Press({Intent::kBack, Intent::kDown, Intent::kConfirm});  // leave without saving
        break;
    }
    ASSERT_FALSE(brightkins::IsMenuOpen()) << moves;
  }
}

// Runs each test of the suite twice, with false for the keyboard and true for the pad, and names
// the runs Keys and Pad.
INSTANTIATE_TEST_SUITE_P(Input, SettingsMenuBoxes, ::testing::Bool(), [](const auto& param_info) {
  return std::string(param_info.param ? "Pad" : "Keys");
});

}  // namespace

namespace {

namespace menu = brightkins::settings_menu;

// Builds one polled pad state with the unnamed parts at their defaults. A positive stick_y means
// up.
rex::input::Gamepad Pad(std::uint16_t buttons, std::int16_t stick_y = 0,
                        std::uint8_t left_trigger = 0) {
  rex::input::Gamepad pad;
  pad.buttons = buttons;
  pad.thumb_ly = stick_y;
  pad.left_trigger = left_trigger;
  return pad;
}

// The time is passed in, counted in nanoseconds, so nothing has to sleep. The press acts at 0, the
// first repeat comes at 350, and the next at 350 + 110 = 460 and 460 + 110 = 570. The polls at 349
// and 459 show that a repeat does not come a millisecond early.
TEST(PadIntents, AHeldDirectionRepeatsAfter350ThenEvery110Milliseconds) {
  menu::PadMemory memory;
  constexpr std::int64_t kMs = 1'000'000;
  const struct {
    std::int64_t at_ms;
    bool down;
  } polls[] = {{0, true},    {100, false}, {349, false}, {350, true}, {400, false},
               {459, false}, {460, true},  {570, true},  {600, false}};
  for (const auto& poll : polls) {
    const menu::MenuInput input =
        menu::ReadPadIntents(memory, Pad(rex::input::kButtonDpadDown), poll.at_ms * kMs);
    EXPECT_EQ(input.down, poll.down) << poll.at_ms << " ms";
    EXPECT_FALSE(input.up);
  }
  // A poll with nothing pressed ends the D-pad's hold, so the stick's push right after it counts
  // as a new press.
  menu::ReadPadIntents(memory, Pad(0), 700 * kMs);
  // Out of a full deflection of 32767, 20000 is about 0.61 and 17000 about 0.52, one on either
  // side of the limit.
  EXPECT_TRUE(menu::ReadPadIntents(memory, Pad(0, 20000), 701 * kMs).up) << "the stick past 0.55";
  EXPECT_FALSE(menu::ReadPadIntents(memory, Pad(0, 17000), 702 * kMs).up) << "back under it";
}

// The memory holds what was down at the previous poll, and an intent comes when a button goes from
// up to down. For the trigger 129 is down and 128 is up, so 129 acts, 255 is the same pull, 128
// ends it and 200 acts again. The polls are a nanosecond apart, far too close for a repeat.
TEST(PadIntents, ButtonsAndTriggersActOnceWhenPressed) {
  menu::PadMemory memory;
  EXPECT_TRUE(menu::ReadPadIntents(memory, Pad(rex::input::kButtonA), 0).confirm);
  EXPECT_FALSE(menu::ReadPadIntents(memory, Pad(rex::input::kButtonA), 1).confirm);
  EXPECT_TRUE(menu::ReadPadIntents(memory, Pad(rex::input::kButtonStart), 2).back);
  EXPECT_TRUE(menu::ReadPadIntents(memory, Pad(0, 0, 129), 3).previous_page);
  EXPECT_FALSE(menu::ReadPadIntents(memory, Pad(0, 0, 255), 4).previous_page) << "still held";
  EXPECT_FALSE(menu::ReadPadIntents(memory, Pad(0, 0, 128), 5).previous_page);
  EXPECT_TRUE(menu::ReadPadIntents(memory, Pad(0, 0, 200), 6).previous_page);
  // Released has a much lower limit than pressed: 29 still passes and 30 does not. A trigger at
  // 100 is thus neither pressed for the menu nor released.
  EXPECT_TRUE(brightkins::PadIsReleased(Pad(0, 0, 29)));
  EXPECT_FALSE(brightkins::PadIsReleased(Pad(0, 0, 30)));
}

// The codes are Windows virtual key codes. Letters and digits equal their ASCII values, and the
// function keys run on without a gap, F24 being 112 + 23 = 135. The keypad's Enter and the right
// Shift give the general codes 13 and 16, so a stored key does not tell the two sides apart. 0
// means that the key has no code here.
TEST(ImGuiKeyCodes, KeysTakeTheCodesKeyRowsStore) {
  const struct {
    ImGuiNamedKey key;
    rex::ui::VirtualKey code;
  } cases[] = {
      {ImGuiNamedKey_Tab, 9},
      {ImGuiNamedKey_A, 65},
      {ImGuiNamedKey_Z, 90},
      {ImGuiNamedKey_0, 48},
      {ImGuiNamedKey_F1, 112},
      {ImGuiNamedKey_F24, 135},
      {ImGuiNamedKey_Keypad9, 105},
      {ImGuiNamedKey_KeypadEnter, 13},
      {ImGuiNamedKey_RightShift, 16},
      {ImGuiNamedKey_Apostrophe, 222},
      {ImGuiNamedKey_GraveAccent, 192},
      {ImGuiNamedKey_LeftSuper, 0},
      {ImGuiNamedKey_KeypadDecimal, 0},
      {ImGuiNamedKey_ScrollLock, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu::VirtualKeyOfImGuiKey(c.key), c.code) << c.key;
  }
}

}  // namespace
