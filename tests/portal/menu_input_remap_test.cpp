// Button remapping through the pad_map_* flags, the vibration strength of
// pad_rumble_p1/p2, and the settings menu's test pulse.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "menu_input_fixture.h"
#include "rex/cvar.h"

namespace dawn::test {
namespace {

using rex::input::DeviceId;
using rex::input::Gamepad;
using rex::input::PadVibration;

// A test pulse's length, after which its stop is sent.
constexpr int kPulseMs = 250;

// The rig is a member, so it is built before SetUp and destroyed after TearDown; both resets run
// while its input system exists.
class RemapTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMenuInput(); }
  void TearDown() override { ResetMenuInput(); }

  MenuInputRig rig_;
};

// The sticks get fixed values, unequal and of opposite sign, so a remap that zeroed, swapped or
// negated them would show.
Gamepad Pad(std::uint16_t buttons, std::uint8_t left_trigger = 0, std::uint8_t right_trigger = 0) {
  Gamepad pad;
  pad.buttons = buttons;
  pad.left_trigger = left_trigger;
  pad.right_trigger = right_trigger;
  pad.thumb_lx = 1234;
  pad.thumb_ry = -4321;
  return pad;
}

// One row of the table: the flags to set, the pad as pressed, and the pad the game should get.
struct RemapCase {
  const char* name;
  std::map<std::string, std::string> flags;
  Gamepad pressed;
  Gamepad seen;
};

// Each row sets its flags, polls a new device once and compares the whole result. Swapping works
// because targets are looked up from the pressed buttons and not from already mapped ones: with a
// to b and b to a, pressing A gives B and stops there.
TEST_F(RemapTest, RemapFlagsChangeWhatTheGameSees) {
  // The trigger rows fix the numbers: a button mapped to a trigger gives 255, and two sources on
  // one trigger give the larger, here 100 of 100 and 50. With a remap active, 30 still reads as
  // rest and becomes 0 while 31 passes unchanged; without one, even 20 passes.
  const RemapCase cases[] = {
      {"no remap", {}, Pad(kA | kUp, 20, 5), Pad(kA | kUp, 20, 5)},
      {"a and b swapped", {{"pad_map_a", "b"}, {"pad_map_b", "a"}}, Pad(kA), Pad(kB)},
      {"a and b swapped, b pressed", {{"pad_map_a", "b"}, {"pad_map_b", "a"}}, Pad(kB), Pad(kA)},
      {"a gives a full right trigger", {{"pad_map_a", "rt"}}, Pad(kA), Pad(0, 0, 255)},
      {"the right trigger still works as itself",
       {{"pad_map_a", "rt"}},
       Pad(0, 0, 100),
       Pad(0, 0, 100)},
      {"off does nothing", {{"pad_map_x", "off"}}, Pad(kX | kA), Pad(kA)},
      {"a misspelt target keeps the button as printed", {{"pad_map_x", "jump"}}, Pad(kX), Pad(kX)},
      {"a target with a blank keeps the button as printed",
       {{"pad_map_x", "b "}, {"pad_map_a", "y"}},
       Pad(kX | kA),
       Pad(kX | kY)},
      {"upper case is lowered, so no remap is active",
       {{"pad_map_a", "A"}},
       Pad(kA, 20),
       Pad(kA, 20)},
      {"with a remap a trigger at rest reads 0",
       {{"pad_map_b", "x"}},
       Pad(kUp, 20, 30),
       Pad(kUp, 0, 0)},
      {"with a remap a pressed trigger passes", {{"pad_map_b", "x"}}, Pad(0, 31), Pad(0, 31)},
      {"a trigger can press a button", {{"pad_map_lt", "lb"}}, Pad(0, 200), Pad(kLb)},
      {"two sources on one trigger give the larger",
       {{"pad_map_lt", "rt"}},
       Pad(0, 100, 50),
       Pad(0, 0, 100)},
      {"back and start still reach the game while a remap is active",
       {{"pad_map_a", "b"}},
       Pad(kBack | kStart | kA),
       Pad(kBack | kStart | kB)},
      {"a stick press maps like a button",
       {{"pad_map_ls", "a"}},
       Pad(rex::input::kButtonLeftThumb),
       Pad(kA)},
  };
  // No menu combinations, so ls, back and start reach the game at once.
  rex::cvar::SetFlagByName("player_menu_buttons", "");
  rex::cvar::SetFlagByName("portal_menu_open_buttons", "");
  rex::cvar::SetFlagByName("settings_menu_buttons", "");
  rex::cvar::SetFlagByName("portal_item_off_buttons", "");
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [flag, value] : c.flags) {
      // Misspelt targets must be accepted by the flag itself, since it is the layer that has to
      // cope with them.
      ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value));
    }
    // A new device for each row, so nothing the layer remembers about the previous pad can affect
    // this one.
    const DeviceId pad = rig_.Plug();
    rig_.pads().SetPad(pad, c.pressed);
    const Gamepad seen = rig_.Poll(pad).gamepad;
    EXPECT_EQ(seen.buttons, c.seen.buttons);
    EXPECT_EQ(seen.left_trigger, c.seen.left_trigger);
    EXPECT_EQ(seen.right_trigger, c.seen.right_trigger);
    EXPECT_EQ(seen.thumb_lx, 1234) << "sticks pass unchanged";
    EXPECT_EQ(seen.thumb_ry, -4321);
    rig_.pads().Disconnect(pad);
    for (const auto& [flag, value] : c.flags) {
      // Cleared before the next row, whose expectations hold only if its own flags are the sole
      // remaps.
      rex::cvar::SetFlagByName(flag, "");
    }
  }
}

// Two texts are each set twice and polled twice after each setting, so eight polls must give just
// two warnings. The button still reads as B throughout.
TEST_F(RemapTest, ATargetNamingNoButtonIsWarnedOfOnceForEachText) {
  LogCapture log;
  const DeviceId pad = rig_.Plug();
  rig_.pads().SetButtons(pad, kB);
  for (const char* text : {"zzz-once", "zzz-once", "zzz-again", "zzz-again"}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("pad_map_b", text));
    EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, kB) << text;
    rig_.Poll(pad);
  }
  rex::cvar::SetFlagByName("pad_map_b", "");
  EXPECT_EQ(log.Lines("names no button"), 2) << log.Text();
  EXPECT_TRUE(log.Has("Input: pad_map_b = 'zzz-once' names no button; the button keeps its own"))
      << log.Text();
}

TEST_F(RemapTest, AChangedFlagActsOnTheNextPollAndNotOnTheKeyboard) {
  // The rig connects its keyboard without a refresh, so one is needed before player 1 can read it.
  rig_.system().RefreshDevices();
  rig_.keyboard().SetButtons(rig_.keyboard_id(), kA);
  ASSERT_EQ(rig_.GamePad(0).buttons, kA);
  rex::cvar::SetFlagByName("pad_map_a", "b");
  EXPECT_EQ(rig_.GamePad(0).buttons, kA) << "the keyboard has its own key binds";
  const DeviceId pad = rig_.Plug();
  rig_.pads().SetButtons(pad, kA);
  // Read by device id, because player 1 may still be on the keyboard.
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, kB);
  rex::cvar::SetFlagByName("pad_map_a", "");
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, kA);
}

// Player 1 uses the first strength and players 2 to 4 all share the second. At 50 percent, 40000
// becomes 20000 and 10000 becomes 5000; at 0 the vibration is still sent, with both motors at
// zero.
TEST_F(RemapTest, VibrationIsScaledByThePlayersStrength) {
  std::vector<DeviceId> pads;
  for (int i = 0; i < 4; ++i) {
    pads.push_back(rig_.Plug());
  }
  rex::cvar::SetFlagByName("pad_rumble_p1", "0");
  rex::cvar::SetFlagByName("pad_rumble_p2", "50");
  for (std::uint32_t player = 0; player < 4; ++player) {
    // The motors differ, so each must be scaled from its own speed.
    PadVibration vibration{40000, 10000};
    EXPECT_EQ(rig_.system().SetState(player, &vibration), rex::input::kResultSuccess);
    EXPECT_EQ(vibration.left_motor_speed, 40000) << "the game's record is left alone";
    EXPECT_EQ(vibration.right_motor_speed, 10000);
  }
  const auto vibrations = rig_.pads().Vibrations();
  ASSERT_EQ(vibrations.size(), 4u);
  EXPECT_EQ(vibrations[0].first, pads[0]);
  EXPECT_EQ(vibrations[0].second.left_motor_speed, 0);
  EXPECT_EQ(vibrations[0].second.right_motor_speed, 0);
  for (std::size_t player = 1; player < 4; ++player) {
    EXPECT_EQ(vibrations[player].first, pads[player]);
    EXPECT_EQ(vibrations[player].second.left_motor_speed, 20000) << player;
    EXPECT_EQ(vibrations[player].second.right_motor_speed, 5000) << player;
  }
  // A null record succeeds and reaches the fake driver as nothing to store, so the count stays at
  // four.
  EXPECT_EQ(rig_.pad_wrapper().SetState(pads[0], nullptr), rex::input::kResultSuccess);
  EXPECT_EQ(rig_.pads().Vibrations().size(), 4u);
}

// The strength is set to 10 so that scaling would show: half of 65535 is 32767 rounded down, while
// a scaled pulse would come to about 3276.
TEST_F(RemapTest, ATestPulseIsFeltUnscaledAndStopsByItself) {
  rex::cvar::SetFlagByName("pad_rumble_p1", "10");
  const DeviceId pad = rig_.Plug();
  const DeviceId other = rig_.Plug();
  brightkins::PulseRumble(0, 50);
  const auto started = rig_.pads().Vibrations();
  ASSERT_EQ(started.size(), 1u) << "only player 1's controller";
  EXPECT_EQ(started[0].first, pad);
  EXPECT_EQ(started[0].second.left_motor_speed, 32767);
  EXPECT_EQ(started[0].second.right_motor_speed, 32767);
  rig_.clock.Advance(kPulseMs);
  // The stop is not expected by the time Advance returns, so the test waits for the count to reach
  // two.
  ASSERT_TRUE(rig_.pads().WaitForVibrations(2));
  const auto stopped = rig_.pads().Vibrations();
  EXPECT_EQ(stopped[1].first, pad);
  EXPECT_EQ(stopped[1].second.left_motor_speed, 0);

  brightkins::PulseRumble(1, 250);
  rig_.clock.Advance(kPulseMs);
  // Counts include the first pulse: records 0 and 1 belong to it, 2 is this start and 3 is this
  // stop.
  ASSERT_TRUE(rig_.pads().WaitForVibrations(4));
  const auto full = rig_.pads().Vibrations();
  EXPECT_EQ(full[2].first, other);
  EXPECT_EQ(full[2].second.left_motor_speed, 65535) << "clamped to 100 %";
  EXPECT_EQ(full[3].second.left_motor_speed, 0);
  EXPECT_TRUE(rig_.keyboard().Vibrations().empty());

  brightkins::PulseRumble(3, 100);
  EXPECT_EQ(rig_.pads().Vibrations().size(), 4u) << "player 4 has no controller";
}

// The stop of a pulse must never reach a driver that went away meanwhile.
TEST_F(RemapTest, APulsesStopIsDroppedWhenItsDriverGoesAway) {
  // A second rig with its own input system and drivers, so it can be destroyed while the fixture's
  // rig stays.
  auto leaving = std::make_unique<MenuInputRig>();
  leaving->Plug();
  brightkins::PulseRumble(0, 80);
  ASSERT_EQ(leaving->pads().Vibrations().size(), 1u);
  // The clock has not moved since the pulse began, so its stop is still pending when the driver is
  // destroyed.
  leaving.reset();

  // Stops are sent in the order they are due: once this later one arrives,
  // the dropped one's time has passed too.
  const DeviceId pad = rig_.Plug();
  brightkins::PulseRumble(0, 80);
  // Neither pulse has seen the clock advance before this, so one step makes both stops due.
  rig_.clock.Advance(kPulseMs);
  ASSERT_TRUE(rig_.pads().WaitForVibrations(2));
  // Record 0 is this pad's start, so record 1 must be its stop.
  EXPECT_EQ(rig_.pads().Vibrations()[1].first, pad);
}

}  // namespace
}  // namespace dawn::test
