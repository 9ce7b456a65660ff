// The button entries of the *_buttons flags and the combination detector, on
// the game's polling path with a fake clock.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input_combos.h"
#include "rex/cvar.h"

namespace dawn::test {
namespace {

using brightkins::kItemOff;
using brightkins::kPlayerMenu;
using brightkins::kPortalMenu;
using brightkins::kSettingsMenu;
using brightkins::menu_input::ButtonEntry;
using rex::input::DeviceId;

// One flag text with the entries it must give. The warning includes its quotation marks, because
// an empty entry is reported as two quotes and must differ from no warning at all.
struct ParseCase {
  std::string text;
  std::vector<ButtonEntry> entries;
  std::string warning;  // the entry named by the one warning; empty: no warning
};

// Names are joined by OR, so "a+a+up" is just A and Up. One trailing plus is tolerated, but an
// empty name at the front or in the middle spoils the entry. Spaces are dropped, a tab is not. For
// "hold_" the prefix is taken off before the check, so the warning names an empty entry. A bad
// entry costs only itself: "back+strat,y" still gives Y.
TEST(ButtonEntryTest, FlagTextsGiveTheirEntries) {
  const ParseCase cases[] = {
      {"guide,back+start,hold_back",
       {{kGuide, false, kPortalMenu},
        {kBack | kStart, false, kPortalMenu},
        {kBack, true, kPortalMenu}},
       ""},
      {" Back + Start , HOLD_back",
       {{kBack | kStart, false, kPortalMenu}, {kBack, true, kPortalMenu}},
       ""},
      {"hold_back+start", {{kBack | kStart, true, kPortalMenu}}, ""},
      {"a+", {{kA, false, kPortalMenu}}, ""},
      {"a+a+up", {{kA | kUp, false, kPortalMenu}}, ""},
      {"a,,b,", {{kA, false, kPortalMenu}, {kB, false, kPortalMenu}}, ""},
      {"", {}, ""},
      {"back+strat,y", {{kY, false, kPortalMenu}}, "'back+strat'"},
      {"hold_", {}, "''"},
      {"hold", {}, "'hold'"},
      {"+a", {}, "'+a'"},
      {"a++b", {}, "'a++b'"},
      {"a\t+b", {}, "'a\t+b'"},
      {"lt", {}, "'lt'"},
  };
  for (const ParseCase& c : cases) {
    // A fresh capture for each case, so that the count of lines covers this one text only.
    LogCapture log;
    std::vector<ButtonEntry> entries;
    brightkins::menu_input::ParseEntries(c.text, kPortalMenu, entries);
    EXPECT_EQ(entries, c.entries) << "'" << c.text << "'";
    const std::vector<std::string> lines = log.AllLines();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty()) << "'" << c.text << "': " << log.Text();
    } else {
      ASSERT_EQ(lines.size(), 1u) << "'" << c.text << "': " << log.Text();
      EXPECT_EQ(lines[0], "warning Portal menu: ignoring unknown button entry " + c.warning);
    }
  }
}

// Zero means an unknown name. Case is folded by ParseEntries before it looks names up, which is
// why "HOLD_back" works in a flag while "B" fails here.
TEST(ButtonEntryTest, ButtonNamesAreExactLowerCase) {
  EXPECT_EQ(brightkins::ButtonMaskFromName("guide"), kGuide);
  EXPECT_EQ(brightkins::ButtonMaskFromName("rb"), kRb);
  EXPECT_EQ(brightkins::ButtonMaskFromName("right"), rex::input::kButtonDpadRight);
  EXPECT_EQ(brightkins::ButtonMaskFromName("B"), 0);
  EXPECT_EQ(brightkins::ButtonMaskFromName("rt"), 0);
  EXPECT_EQ(brightkins::ButtonMaskFromName(""), 0);
}

class ComboTest : public ::testing::Test {
 protected:
  // The spy is an optional so that its life can start after one reset and end before the next.
  void SetUp() override {
    ResetMenuInput();
    spy_.emplace();
  }
  void TearDown() override {
    spy_.reset();
    ResetMenuInput();
  }

  // Presses the buttons for one poll, then lets go.
  void Tap(DeviceId pad, std::initializer_list<std::uint16_t> chords) {
    // The clock stands still during a tap, so no hold entry can fire from it. The poll with no
    // buttons ends the chord; without it the next one would count as added to buttons already
    // down.
    for (const std::uint16_t chord : chords) {
      rig_.pads().SetButtons(pad, chord);
      rig_.Poll(pad);
      rig_.pads().SetButtons(pad, 0);
      rig_.Poll(pad);
    }
  }

  MenuInputRig rig_;
  std::optional<ComboSpy> spy_;
};

// One poll: at a time from the scenario's start, the buttons held, what the
// game sees, and the combination that fires (-1: none).
struct Step {
  // Counted from the start of the scenario, not from the step before; the test works out the
  // difference.
  int at_ms;
  std::uint16_t held;
  std::uint16_t seen;
  int fired;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  const char* open_buttons = nullptr;  // portal_menu_open_buttons, when not the default
};

// Back is withheld at first, since it may begin a chord or a hold. Let go at 80 ms, it is replayed
// until 180: still seen at 179, gone at 180. Where the hold fired at 700 and Start joined at 710,
// Start reaches the game at 860, 150 ms later, while Back stays hidden until released. When Back,
// Start and RB land on one poll, the portal menu wins over the settings menu, and RB, not part of
// the winning chord, is seen on the next poll.
TEST_F(ComboTest, PollsOverTimeFireCombinationsAndKeepTheirButtonsFromTheGame) {
  const Scenario scenarios[] = {
      {"guide fires at once", {{0, kGuide, 0, kPortalMenu}, {16, kGuide, 0, -1}, {32, 0, 0, -1}}},
      {"a tap of back is replayed for 100 ms",
       {{0, kBack, 0, -1},
        {40, kBack, 0, -1},
        {80, 0, kBack, -1},
        {179, 0, kBack, -1},
        {180, 0, 0, -1}}},
      {"holding back opens after 600 ms and stays hidden",
       {{0, kBack, 0, -1},
        {599, kBack, 0, -1},
        {600, kBack, 0, kPortalMenu},
        {900, kBack, 0, -1},
        {916, 0, 0, -1},
        {1100, 0, 0, -1}}},
      {"a chord fires when its last button goes down",
       {{0, kBack, 0, -1},
        {200, kBack | kStart, 0, kPortalMenu},
        {216, kBack | kStart, 0, -1},
        {232, 0, 0, -1},
        {300, 0, 0, -1}}},
      {"after the hold fired, a chord of the same buttons fires nothing",
       {{0, kBack, 0, -1},
        {700, kBack, 0, kPortalMenu},
        {710, kBack | kStart, 0, -1},
        {850, kBack | kStart, 0, -1},
        {860, kBack | kStart, kStart, -1},
        {876, kStart, kStart, -1}}},
      {"a face button reaches the game at once, then hides with its chord",
       {{0, kY, kY, -1},
        {100, kY | kBack, 0, kItemOff},
        {116, kY | kBack, 0, -1},
        {132, kY, 0, -1},
        {148, 0, 0, -1},
        {300, 0, 0, -1}}},
      {"ls alone is seen after the chord window",
       {{0, kLs, 0, -1}, {149, kLs, 0, -1}, {150, kLs, kLs, -1}, {400, kLs, kLs, -1}}},
      {"ls and rs on one poll", {{0, kLs | kRs, 0, kPlayerMenu}, {16, kLs | kRs, 0, -1}}},
      {"of two entries completed on one poll the earlier fires",
       {{0, kBack | kStart | kRb, 0, kPortalMenu}, {16, kBack | kStart | kRb, kRb, -1}}},
      {"two holds held together keep resetting each other",
       {{0, kBack | kStart, 0, -1},
        {700, kBack | kStart, kBack | kStart, -1},
        {1400, kBack | kStart, kBack | kStart, -1}},
       "hold_back,hold_start"},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    if (scenario.open_buttons != nullptr) {
      rex::cvar::SetFlagByName("portal_menu_open_buttons", scenario.open_buttons);
    }
    // A new pad for each scenario, unplugged at its end, so that holds and hidden buttons from one
    // do not carry over into the next.
    const DeviceId pad = rig_.Plug();
    spy_->Clear();
    int now = 0;
    for (const Step& step : scenario.steps) {
      // Advance takes a difference, so steps at 80 and 179 ms move the clock by 99.
      rig_.clock.Advance(step.at_ms - now);
      now = step.at_ms;
      rig_.pads().SetButtons(pad, step.held);
      EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, step.seen) << "at " << step.at_ms << " ms";
      const std::vector<ComboSpy::Call> calls = spy_->Calls();
      if (step.fired < 0) {
        EXPECT_TRUE(calls.empty()) << "at " << step.at_ms << " ms";
      } else {
        ASSERT_EQ(calls.size(), 1u) << "at " << step.at_ms << " ms";
        EXPECT_EQ(calls[0].combo, step.fired);
        EXPECT_EQ(calls[0].device, pad);
      }
      // Emptied after every step, so that a combination firing twice shows up as a call on a step
      // that expects none.
      spy_->Clear();
    }
    rig_.pads().Disconnect(pad);
    // Later scenarios without their own text rely on this default.
    rex::cvar::SetFlagByName("portal_menu_open_buttons", "guide,back+start,hold_back");
  }
}

// Players count from 0 in the order of plugging in, so the second pad is player 1.
TEST_F(ComboTest, TheHandlerGetsTheDevicesPlayer) {
  rig_.Plug();
  const DeviceId second = rig_.Plug();
  rig_.pads().SetButtons(second, kLs | kRs);
  rig_.Poll(second);
  const std::vector<ComboSpy::Call> calls = spy_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].player, 1u);
}

// The idle pad is never polled itself; its button is noticed during a poll of the other one. At 10
// ms the interval is not over and nothing fires; at 10 + 5 = 15 ms the sweep reads it.
TEST_F(ComboTest, ControllersTheGameDoesNotPollAreSweptEvery15Ms) {
  const DeviceId polled = rig_.Plug();
  const DeviceId idle = rig_.Plug();
  rig_.Poll(polled);
  rig_.pads().SetButtons(idle, kGuide);
  rig_.clock.Advance(10);
  rig_.Poll(polled);
  EXPECT_TRUE(spy_->Calls().empty());
  rig_.clock.Advance(5);
  rig_.Poll(polled);
  const std::vector<ComboSpy::Call> calls = spy_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].device, idle);
  EXPECT_EQ(calls[0].player, 1u);
}

// Without a close handler even the settings chord, back and RB, is ignored, as nothing could close
// the open menu. With one, that chord is reported and Guide still is not. The report alone closes
// nothing: the counter reaches 1 through CloseOpenMenu.
TEST_F(ComboTest, WhileAMenuIsOpenOnlyTheSettingsCombinationActsAndOnlyWithACloseHandler) {
  const DeviceId pad = rig_.Plug();
  brightkins::SetMenuOpen(true);
  Tap(pad, {kBack | kRb, kLs | kRs, kGuide});
  EXPECT_TRUE(spy_->Calls().empty());

  int closes = 0;
  EXPECT_FALSE(brightkins::SetMenuCloseHandler([&closes] { ++closes; }));
  Tap(pad, {kGuide, kBack | kRb});
  const std::vector<ComboSpy::Call> calls = spy_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].combo, kSettingsMenu);
  EXPECT_TRUE(brightkins::CloseOpenMenu());
  EXPECT_EQ(closes, 1);
}

TEST_F(ComboTest, AnEmptyFlagSwitchesItsCombinationOffAndTheOthersKeepWorking) {
  rex::cvar::SetFlagByName("settings_menu_buttons", "");
  const DeviceId pad = rig_.Plug();
  // The first chord belongs to the switched-off settings menu and must fire nothing, so four taps
  // give three calls, in the order of the taps.
  Tap(pad, {kBack | kRb, kLs | kRs, kBack | kY, kGuide});
  std::vector<int> fired;
  for (const ComboSpy::Call& call : spy_->Calls()) {
    fired.push_back(call.combo);
  }
  EXPECT_EQ(fired, (std::vector<int>{kPlayerMenu, kItemOff, kPortalMenu}));
}

// An entry matches when all its buttons are in the mask, and extra ones such as A do not spoil it.
// This check knows no time, so the hold entry for Back counts without any waiting.
TEST_F(ComboTest, AComboIsHeldWhenEveryButtonOfAnEntryIs) {
  EXPECT_TRUE(brightkins::IsPortalMenuComboHeld(kBack)) << "the hold entry counts at once";
  EXPECT_TRUE(brightkins::IsComboHeld(kSettingsMenu, kBack | kRb | kA));
  EXPECT_FALSE(brightkins::IsComboHeld(kSettingsMenu, kRb));
  EXPECT_FALSE(brightkins::IsComboHeld(kPlayerMenu, kLs));
  rex::cvar::SetFlagByName("player_menu_buttons", "ls");
  EXPECT_TRUE(brightkins::IsComboHeld(kPlayerMenu, kLs)) << "a changed flag is parsed again";
}

// The capture starts before the flag changes, so it sees every parse of the new text. The bad
// entry warns each time it is parsed; one warning after two calls shows that the second used the
// stored entries. The mask of 0 is enough, since only the parsing matters here.
TEST_F(ComboTest, EntriesAreParsedAgainOnlyWhenAFlagChanges) {
  LogCapture log;
  rex::cvar::SetFlagByName("portal_item_off_buttons", "back+strat");
  brightkins::IsComboHeld(kItemOff, 0);
  brightkins::IsComboHeld(kItemOff, 0);
  EXPECT_EQ(log.Lines("ignoring unknown button entry 'back+strat'"), 1);
}

}  // namespace
}  // namespace dawn::test
