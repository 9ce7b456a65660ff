// The menu input layer: what the game sees while a menu owns the input and
// after it closes, buttons pressed for a player, and which device plays as
// which player.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "menu_input_fixture.h"
#include "rex/cvar.h"

namespace dawn::test {
namespace {

using rex::input::DeviceId;
using rex::input::Gamepad;

// The layer is reached through free functions, so its state outlives any one test. Resetting it
// before and after each test keeps an open menu or a pending press from reaching the next one.
// gtest builds rig_ before SetUp and destroys it after TearDown, so both resets run while the rig
// exists.
class MenuInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMenuInput(); }
  void TearDown() override { ResetMenuInput(); }

  // Closes a menu that was open, as a menu's teardown does.
  static void OpenAndCloseMenu() {
    // Nothing polls between the two calls, so the first poll after them is the one that decides
    // whether the pad is still held.
    brightkins::SetMenuOpen(true);
    brightkins::SetMenuOpen(false);
  }

  MenuInputRig rig_;
};

// Sets buttons, both triggers and two stick axes, so a layer that clears only part of the pad is
// caught by IsEmpty.
Gamepad FullPad() {
  Gamepad pad;
  pad.buttons = kA | kGuide;
  pad.left_trigger = 200;
  pad.right_trigger = 40;
  pad.thumb_lx = -12000;
  pad.thumb_ry = 30000;
  return pad;
}

bool IsEmpty(const Gamepad& pad) {
  return pad.buttons == 0 && pad.left_trigger == 0 && pad.right_trigger == 0 && pad.thumb_lx == 0 &&
         pad.thumb_ly == 0 && pad.thumb_rx == 0 && pad.thumb_ry == 0;
}

TEST_F(MenuInputTest, AnOpenMenuGivesTheGameAnEmptyPadAndTheMenusTheRealOne) {
  rex::cvar::SetFlagByName("portal_menu_open_buttons", "");
  const DeviceId pad = rig_.Plug();
  brightkins::SetMenuOpen(true);
  EXPECT_TRUE(brightkins::IsMenuOpen());
  for (int poll = 0; poll < 3; ++poll) {
    rig_.pads().SetPad(pad, FullPad());
    const rex::input::PadState state = rig_.Poll(pad);
    EXPECT_TRUE(IsEmpty(state.gamepad));
    // Each pass makes one SetPad and two reads, yet the number goes 1, 2, 3, so reading alone does
    // not advance it. It also shows that emptying the pad leaves the packet number in place.
    EXPECT_EQ(state.packet_number, static_cast<std::uint32_t>(poll + 1))
        << "the packet number keeps counting";
    EXPECT_TRUE(IsEmpty(rig_.GamePad()));
  }
  // The menus read past the withholding: the same pad that was empty for the game still has its
  // buttons and sticks here.
  const std::optional<Gamepad> real = brightkins::ReadDeviceState(pad);
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->buttons, kA | kGuide);
  EXPECT_EQ(real->thumb_ry, 30000);
  rex::input::Keystroke keystroke;
  EXPECT_EQ(rig_.system().GetKeystroke(0, &keystroke), rex::input::kResultEmpty);

  brightkins::SetMenuOpen(false);
  EXPECT_FALSE(brightkins::IsMenuOpen());
  // Closing the menu does not hand the pad back yet. The pad still holds what FullPad set, so the
  // game goes on seeing an empty one.
  EXPECT_TRUE(IsEmpty(rig_.GamePad())) << "A is still held from the menu";
  rig_.pads().SetPad(pad, Gamepad{});
  // The result is unused, but the poll matters: it lets the layer see the pad at rest. Without it,
  // B would come straight after the held A and the pad would still count as not let go.
  rig_.GamePad();
  rig_.pads().SetButtons(pad, kB);
  EXPECT_EQ(rig_.GamePad().buttons, kB);
  EXPECT_EQ(rig_.system().GetKeystroke(0, &keystroke), rex::input::kResultSuccess);
}

TEST_F(MenuInputTest, TheGameNeverSeesTheGuideButton) {
  rex::cvar::SetFlagByName("portal_menu_open_buttons", "");
  const DeviceId pad = rig_.Plug();
  // No menu is open here, so the guide button is removed on its own while A, pressed with it,
  // passes.
  rig_.pads().SetButtons(pad, kGuide | kA);
  EXPECT_EQ(rig_.GamePad().buttons, kA);
}

// The limit is inclusive: a trigger at 30 passes and one at 31 waits. PadIsReleased, tested below,
// is stricter and already counts 30 as pressed.
TEST_F(MenuInputTest, AfterAMenuClosesATriggerAtRestPassesAndAPressedOneWaits) {
  const struct {
    std::uint8_t trigger;
    bool passes;
  } cases[] = {{25, true}, {30, true}, {31, false}};
  for (const auto& c : cases) {
    const DeviceId pad = rig_.Plug();
    Gamepad held;
    held.left_trigger = c.trigger;
    // The stick is the probe. A withheld pad is emptied as a whole, so 5000 arrives when the
    // trigger counts as at rest and 0 when it does not.
    held.thumb_lx = 5000;
    rig_.pads().SetPad(pad, held);
    OpenAndCloseMenu();
    const Gamepad seen = rig_.Poll(pad).gamepad;
    EXPECT_EQ(seen.thumb_lx, c.passes ? 5000 : 0) << int{c.trigger};
    // Each case plugs in its own pad, so the wait left behind by the pressed trigger does not
    // carry over to another case.
    rig_.pads().Disconnect(pad);
  }
}

// The two thumb buttons together are the default player_menu_buttons combo. The left one is down
// when the menu closes, so adding the right one completes the pair but must not fire it.
TEST_F(MenuInputTest, TheButtonThatClosedAMenuFiresNothingUntilLetGo) {
  ComboSpy spy;
  const DeviceId pad = rig_.Plug();
  brightkins::SetMenuOpen(true);
  rig_.pads().SetButtons(pad, rex::input::kButtonLeftThumb);
  rig_.Poll(pad);
  brightkins::SetMenuOpen(false);
  rig_.pads().SetButtons(pad, rex::input::kButtonLeftThumb | rex::input::kButtonRightThumb);
  rig_.Poll(pad);
  EXPECT_TRUE(spy.Calls().empty());
  rig_.pads().SetButtons(pad, 0);
  // This poll sees no button down and ends the wait. The same pair pressed afterwards is a new
  // press and fires exactly once.
  rig_.Poll(pad);
  rig_.pads().SetButtons(pad, rex::input::kButtonLeftThumb | rex::input::kButtonRightThumb);
  rig_.Poll(pad);
  EXPECT_EQ(spy.Calls().size(), 1u);
}

TEST_F(MenuInputTest, ButtonsPressedForAPlayerReachTheGameInTheirWindow) {
  const DeviceId pad = rig_.Plug();
  // A stays down for the whole test, so kB on its own in the results shows two things at once: the
  // pad is withheld, and buttons pressed for a player get through that withholding.
  rig_.pads().SetButtons(pad, kA);
  OpenAndCloseMenu();  // the pad is withheld until A is released
  brightkins::PressButtonsForPlayer(0, kB);
  const struct {
    int at_ms;
    // The press starts 100 ms after the call and lasts 160 ms: the poll at 100 sees it, the one at
    // 259 still does and the one at 260 does not.
    std::uint16_t seen;
  } steps[] = {{0, 0}, {99, 0}, {100, kB}, {259, kB}, {260, 0}, {300, 0}};
  int now = 0;
  for (const auto& step : steps) {
    // Advance takes a step and not a time, so the previous time is subtracted: going from 99 to
    // 100 advances 1 ms.
    rig_.clock.Advance(step.at_ms - now);
    now = step.at_ms;
    EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, step.seen) << step.at_ms << " ms";
  }
}

TEST_F(MenuInputTest, AGameThatStallsThroughTheWindowStillGetsThePressAndTheRelease) {
  const DeviceId pad = rig_.Plug();
  brightkins::PressButtonsForPlayer(0, kB);
  rig_.clock.Advance(90);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0);
  // The clock now stands at 490 ms, well past the 260 ms at which the window would end. The press
  // has not been seen by a poll yet, so it is kept for this one, and the poll 16 ms later gives
  // the release.
  rig_.clock.Advance(400);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, kB) << "the first poll after the stall";
  rig_.clock.Advance(16);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0);
}

TEST_F(MenuInputTest, ButtonsPressedWhileAMenuStaysOpenAreDropped) {
  const DeviceId pad = rig_.Plug();
  brightkins::SetMenuOpen(true);
  brightkins::PressButtonsForPlayer(0, kB);
  // At 150 ms the press is inside its window, but the open menu keeps it from the game.
  rig_.clock.Advance(150);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0);
  // This brings the clock to 350 ms, past the window. The stall test shows that a press no poll
  // has met would still come out this late, so the 0 after closing means the press was dropped and
  // not postponed.
  rig_.clock.Advance(200);
  brightkins::SetMenuOpen(false);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0);
  // Players are counted from 0 here, so 1 is the second player. The poll falls inside the window
  // again, but the pad belongs to player 0.
  brightkins::PressButtonsForPlayer(1, kB);
  rig_.clock.Advance(150);
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0) << "player 2's buttons are not player 1's";
}

TEST_F(MenuInputTest, CloseOpenMenuCallsTheOpenMenusCloseHandler) {
  int closes = 0;
  // With no menu open there is nothing to close, and the call reports false.
  EXPECT_FALSE(brightkins::CloseOpenMenu());
  brightkins::SetMenuOpen(true);
  EXPECT_FALSE(brightkins::CloseOpenMenu()) << "no close handler";
  // The return value tells whether a handler was already set: false for the first, true for the
  // second, which takes its place. The total of 10 proves that only the second ran; 1 would mean
  // the first and 11 both.
  EXPECT_FALSE(brightkins::SetMenuCloseHandler([&closes] { ++closes; }));
  EXPECT_TRUE(brightkins::SetMenuCloseHandler([&closes] { closes += 10; }));
  EXPECT_TRUE(brightkins::CloseOpenMenu());
  EXPECT_EQ(closes, 10);
  // The test's handlers only count, so the menu is marked closed by hand.
  brightkins::SetMenuOpen(false);
  EXPECT_FALSE(brightkins::CloseOpenMenu());
  // A handler belongs to one opening of a menu. A menu that opens later has to set its own, or
  // CloseOpenMenu finds none.
  brightkins::SetMenuOpen(true);
  EXPECT_FALSE(brightkins::CloseOpenMenu()) << "closing dropped the close handler";
}

TEST_F(MenuInputTest, AnInactiveWindowWithholdsPadAndKeystrokes) {
  const DeviceId pad = rig_.Plug();
  rig_.pads().SetButtons(pad, kA);
  rig_.pad_wrapper().set_is_active_callback([] { return false; });
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, 0);
  rex::input::Keystroke keystroke;
  EXPECT_EQ(rig_.pad_wrapper().GetKeystroke(pad, &keystroke), rex::input::kResultEmpty);
  // A stays down throughout and arrives on the first poll once the window is active again. Unlike
  // after a menu closes, no release is needed first.
  rig_.pad_wrapper().set_is_active_callback([] { return true; });
  EXPECT_EQ(rig_.Poll(pad).gamepad.buttons, kA);
}

TEST_F(MenuInputTest, AFailingDriverIsPassedOnAndChangesNothing) {
  const DeviceId pad = rig_.Plug();
  rig_.pads().Disconnect(pad);
  rex::input::PadState state;
  // 77 is a marker: a failing driver's result code is passed on and the caller's state must not be
  // written.
  state.packet_number = 77;
  EXPECT_EQ(rig_.pad_wrapper().GetState(pad, &state), rex::input::kResultDeviceNotConnected);
  EXPECT_EQ(state.packet_number, 77u);
  // Both ids give no state: one whose pad was unplugged, and a fresh one that was never plugged
  // in.
  EXPECT_FALSE(brightkins::ReadDeviceState(pad).has_value());
  EXPECT_FALSE(brightkins::ReadDeviceState(NewDeviceId()).has_value());
}

TEST_F(MenuInputTest, TheKeyboardPlaysAsThePlayerOfKeyboardPlayer) {
  // The refresh comes first so that the keyboard is known to the layer before its id and player
  // are asked for.
  rig_.system().RefreshDevices();
  EXPECT_EQ(rig_.keyboard_id(), brightkins::KeyboardDevice());
  EXPECT_EQ(brightkins::PlayerOfDevice(rig_.keyboard_id()), 0u);
  EXPECT_FALSE(brightkins::ReadDeviceState(rig_.keyboard_id()).has_value())
      << "the keyboard is no controller";
  // The flag counts players from 1 and the API from 0, so "2" makes the keyboard player 1. That
  // leaves player 0 to the pad plugged in next.
  rex::cvar::SetFlagByName("keyboard_player", "2");
  EXPECT_EQ(brightkins::PlayerOfDevice(rig_.keyboard_id()), 1u);
  const DeviceId pad = rig_.Plug();
  const brightkins::PlayerInputDevice first = brightkins::InputDeviceOfPlayer(0);
  EXPECT_TRUE(first.found);
  EXPECT_FALSE(first.keyboard);
  EXPECT_EQ(first.id, pad);
  const brightkins::PlayerInputDevice second = brightkins::InputDeviceOfPlayer(1);
  EXPECT_TRUE(second.found);
  EXPECT_TRUE(second.keyboard);
  EXPECT_EQ(second.id, rig_.keyboard_id());
  // A player without a device gets a result with found set to false.
  EXPECT_FALSE(brightkins::InputDeviceOfPlayer(3).found);
  EXPECT_EQ(brightkins::ControllersOfPlayer(0), std::vector<DeviceId>{pad});
  EXPECT_TRUE(brightkins::ControllersOfPlayer(1).empty()) << "the keyboard is no controller";
}

TEST_F(MenuInputTest, AnExplicitPlayerSurvivesADisconnect) {
  const DeviceId pad = rig_.Plug();
  // Valid players are 0 to 3. The call with 4 leaves the earlier choice of 3 in place instead of
  // clearing or clamping it.
  brightkins::SetDevicePlayer(pad, 3);
  brightkins::SetDevicePlayer(pad, 4);  // ignored
  rig_.pads().Disconnect(pad);
  rig_.system().RefreshDevices();
  const std::vector<brightkins::InputDeviceInfo> connected = brightkins::ListInputDevices();
  EXPECT_TRUE(std::none_of(connected.begin(), connected.end(),
                           [pad](const auto& device) { return device.id == pad; }));
  // The pad comes back under the same id, and the choice made for that id before the disconnect
  // applies again.
  rig_.pads().Connect(pad, "Test Pad");
  rig_.system().RefreshDevices();
  EXPECT_EQ(brightkins::PlayerOfDevice(pad), 3u);
  rig_.pads().SetButtons(pad, kB);
  EXPECT_EQ(rig_.GamePad(3).buttons, kB);
  const std::vector<brightkins::InputDeviceInfo> devices = brightkins::ListInputDevices();
  const auto info = std::find_if(devices.begin(), devices.end(),
                                 [pad](const auto& device) { return device.id == pad; });
  ASSERT_NE(info, devices.end());
  EXPECT_EQ(info->player, 3u);
  // The automatic player is still reported beside the explicit one. Passing nullopt below removes
  // the choice, and the pad falls back to this player 0.
  EXPECT_EQ(info->automatic_player, 0u);
  EXPECT_TRUE(info->explicit_choice);
  EXPECT_TRUE(info->controller);
  EXPECT_FALSE(info->keyboard);
  brightkins::SetDevicePlayer(pad, std::nullopt);
  EXPECT_EQ(brightkins::PlayerOfDevice(pad), 0u);
}

TEST_F(MenuInputTest, AFifthControllerPlaysForNobodyInTheGame) {
  std::vector<DeviceId> pads;
  for (int i = 0; i < 5; ++i) {
    pads.push_back(rig_.Plug("Pad " + std::to_string(i)));
  }
  // Only the fifth pad holds a button; the loop sets the other four to none. Any A the game sees
  // must therefore come from the fifth.
  rig_.pads().SetButtons(pads[4], kA);
  for (std::uint32_t player = 0; player < 4; ++player) {
    rig_.pads().SetButtons(pads[player], 0);
    EXPECT_EQ(rig_.GamePad(player).buttons, 0) << player;
  }
  // The answer 0 does not mean that the pad reaches the game: the loop above read player 0 and saw
  // no A. Its index of 4 in the device list is what tells it from the first pad.
  EXPECT_EQ(brightkins::PlayerOfDevice(pads[4]), 0u);
  EXPECT_EQ(brightkins::PlayerOfDevice(pads[3]), 3u);
  const std::vector<brightkins::InputDeviceInfo> devices = brightkins::ListInputDevices();
  ASSERT_EQ(devices.size(), 6u) << "five pads and the keyboard";
  EXPECT_EQ(devices[4].player, 0u);
  EXPECT_EQ(devices[4].index, 4u);
  EXPECT_TRUE(devices[5].keyboard);
  // The second pad, which also plays as player 1, is idle, so the A read here comes from the
  // fifth.
  brightkins::SetDevicePlayer(pads[4], 1);
  EXPECT_EQ(rig_.GamePad(1).buttons, kA) << "an explicit player brings it into the game";
}

TEST_F(MenuInputTest, APinnedDevicePlaysAsPlayerOne) {
  rig_.Plug();
  // The last argument pins the device. Plugged in second, it would otherwise become player 1;
  // pinned, it is player 0 and its buttons reach that player although another pad was there first.
  const DeviceId pinned = rig_.Plug("Input script (Xbox 360 pad)", true);
  EXPECT_EQ(brightkins::PlayerOfDevice(pinned), 0u);
  rig_.pads().SetButtons(pinned, kB);
  EXPECT_EQ(rig_.GamePad(0).buttons, kB);
}

TEST_F(MenuInputTest, TheLastControllerWithAButtonDownIsNamed) {
  rex::cvar::SetFlagByName("portal_menu_open_buttons", "");
  const DeviceId pad = rig_.Plug("Blue Pad");
  rig_.Poll(pad);
  rig_.pads().SetButtons(pad, kA);
  // The name is picked up by the poll that sees the button, so setting the buttons alone would not
  // be enough.
  rig_.Poll(pad);
  EXPECT_EQ(brightkins::LastControllerName(), "Blue Pad");
}

TEST_F(MenuInputTest, TheFactoryAddsOnlyTheControllerDriverItsFlagNamesExactly) {
  // The value differs in case from a name the factory accepts, so no controller driver is added
  // and the keyboard is the only device left.
  rex::cvar::SetFlagByName("input_backend", "XInput");
  std::vector<std::string> names;
  for (const rex::input::DeviceEntry& entry :
       brightkins::CreateInputSystem(false)->RefreshDevices()) {
    names.push_back(entry.name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"Keyboard and mouse"});
  // With true the keyboard is left out as well, and the system has no devices at all.
  EXPECT_TRUE(brightkins::CreateInputSystem(true)->RefreshDevices().empty());
  // Flags are set by name for the whole process, so the value is put back. The checks above are
  // EXPECTs, which do not end the test, so this line is reached even when one fails.
  rex::cvar::SetFlagByName("input_backend", "sdl");
}

TEST_F(MenuInputTest, IntegerFlagsTakeLeadingDigitsAndRefuseOthers) {
  EXPECT_TRUE(rex::cvar::SetFlagByName("portal_menu_chord_ms", "250ms"));
  EXPECT_EQ(rex::cvar::GetFlagByName("portal_menu_chord_ms"), "250");
  EXPECT_FALSE(rex::cvar::SetFlagByName("keyboard_player", "two"));
  EXPECT_FALSE(rex::cvar::SetFlagByName("keyboard_player", "3")) << "outside 1-2";
  // Both refused values leave the flag as it was.
  EXPECT_EQ(rex::cvar::GetFlagByName("keyboard_player"), "1");
  // The number does not fit in 32 bits. It must be refused and not cut down to one that fits.
  EXPECT_FALSE(rex::cvar::SetFlagByName("pad_rumble_p1", "99999999999"));
}

TEST_F(MenuInputTest, EveryInputFlagIsDeclaredInItsSection) {
  const struct {
    const char* name;
    const char* category;
    const char* default_value;
  } flags[] = {
      {"portal_menu_open_buttons", "Portal", "guide,back+start,hold_back"},
      {"portal_item_off_buttons", "Portal", "back+y"},
      {"player_menu_buttons", "Input", "ls+rs"},
      {"settings_menu_buttons", "Input", "back+rb"},
      {"pad_map_a", "Input", ""},
      {"pad_map_rs", "Input", ""},
      {"pad_rumble_p1", "Input", "100"},
      {"pad_rumble_p2", "Input", "100"},
      {"portal_menu_hold_ms", "Portal", "600"},
      {"portal_menu_chord_ms", "Portal", "150"},
      {"keyboard_player", "Input", "1"},
  };
  // Defaults are compared as text, exactly as declared. Other tests rely on some of them, such as
  // ls+rs for the player menu combo.
  for (const auto& flag : flags) {
    const std::optional<rex::cvar::FlagEntry> info = rex::cvar::GetFlagInfo(flag.name);
    ASSERT_TRUE(info.has_value()) << flag.name;
    EXPECT_EQ(info->category, flag.category) << flag.name;
    EXPECT_EQ(info->default_value, flag.default_value) << flag.name;
  }
}

// Polls run on the game's thread while the menus use the layer on another.
TEST_F(MenuInputTest, PollingAndTheMenusApiRunOnDifferentThreads) {
  ComboSpy spy;
  const DeviceId pad = rig_.Plug();
  const DeviceId other = rig_.Plug();
  std::atomic<bool> stop{false};
  std::thread game([&] {
    std::uint16_t buttons = 0;
    while (!stop.load()) {
      // Alternates between the full combo and no button, so every second pass is a fresh press and
      // any wait after a menu closes is ended by the pass between.
      buttons = buttons == 0 ? rex::input::kButtonLeftThumb | rex::input::kButtonRightThumb : 0;
      rig_.pads().SetButtons(pad, buttons);
      rig_.pads().SetButtons(other, buttons);
      for (std::uint32_t player = 0; player < 4; ++player) {
        rex::input::PadState state;
        rig_.system().GetState(player, &state);
        rex::input::PadVibration vibration{1000, 1000};
        rig_.system().SetState(player, &vibration);
      }
      rig_.clock.Advance(16);
    }
  });
  // The last pass has i = 299, which is odd, so the loop ends with the menu closed. The wait below
  // depends on that: the combo has to be able to fire.
  for (int i = 0; i < 300; ++i) {
    brightkins::SetMenuOpen(i % 2 == 0);
    brightkins::ReadDeviceState(pad);
    brightkins::SetDevicePlayer(other, i % 3 == 0 ? std::optional<std::uint32_t>(1) : std::nullopt);
    brightkins::ListInputDevices();
    brightkins::InputDeviceOfPlayer(1);
    brightkins::PressButtonsForPlayer(0, kB);
    brightkins::LastControllerName();
    brightkins::IsComboHeld(brightkins::kPlayerMenu, 0);
    // Both values name the same two buttons, so the flag changes under the polling thread while
    // the combo stays the one it presses.
    rex::cvar::SetFlagByName("player_menu_buttons", i % 2 == 0 ? "ls+rs" : "rs+ls");
  }
  // The game thread keeps polling until a combo was reported. Stopping it right after the loop
  // could end the test before any poll ran with the menu closed.
  while (spy.Calls().empty()) {
    std::this_thread::yield();
  }
  // The thread uses locals by reference, so it must be joined before they go. Destroying a
  // std::thread that is still joinable would also end the process.
  stop.store(true);
  game.join();
  EXPECT_FALSE(spy.Calls().empty());
}

// Both triggers have to be below 30: 29 and 29 count as let go, while 30 on either side does not.
TEST(DialogInput, APadCountsAsLetGoWithNoButtonAndBothTriggersBelow30) {
  const struct {
    std::uint16_t buttons;
    std::uint8_t left_trigger;
    std::uint8_t right_trigger;
    bool released;
  } cases[] = {{0, 0, 0, true},      {0, 29, 29, true},       {0, 30, 0, false},
               {0, 0, 30, false},    {kA, 0, 0, false},       {kGuide, 0, 0, false},
               {0, 255, 255, false}, {kLb | kRb, 0, 0, false}};
  for (const auto& c : cases) {
    Gamepad pad;
    pad.buttons = c.buttons;
    pad.left_trigger = c.left_trigger;
    pad.right_trigger = c.right_trigger;
    pad.thumb_ly = 32767;  // the sticks never hold a dialog back
    EXPECT_EQ(brightkins::PadIsReleased(pad), c.released)
        << c.buttons << " " << int(c.left_trigger) << " " << int(c.right_trigger);
  }
}

// Both kinds wait for the first frame with everything let go and differ only on that frame:
// kTakesInput accepts it and kHeldBack skips it. The wait ends once, so the new press in the
// fourth frame counts for both.
TEST(DialogInput, InputWaitsUntilEveryPadWasLetGoOnce) {
  using brightkins::ReleaseFrame;
  const struct {
    bool all_released;
    bool held_back_frame_takes;
    bool release_frame_takes;
  } frames[] = {
      {false, false, false},                       // the opening press is still down
      {false, false, false}, {true, false, true},  // the release: held back or already taken
      {false, true, true},                         // a new press after the release counts
      {true, true, true},
  };
  brightkins::ReleaseWait held_back(ReleaseFrame::kHeldBack);
  brightkins::ReleaseWait takes(ReleaseFrame::kTakesInput);
  int frame = 0;
  for (const auto& f : frames) {
    EXPECT_EQ(held_back.TakesInput(f.all_released), f.held_back_frame_takes) << "frame " << frame;
    EXPECT_EQ(takes.TakesInput(f.all_released), f.release_frame_takes) << "frame " << frame;
    // waiting() already turns false on the release frame, although the held-back kind still
    // refuses input there. It cannot stand in for the result of TakesInput.
    EXPECT_EQ(held_back.waiting(), frame < 2) << "frame " << frame;
    ++frame;
  }
}

// The full-screen menus' pad reader: every pad is read on every frame, even
// while the menu waits; what a pad did counts once every pad and the menu's own
// key were let go, and a frame the wait holds back takes no input at all.
TEST_F(MenuInputTest, TheMenuPadReaderReadsEveryPadEachFrameAndCountsThemAfterTheRelease) {
  const DeviceId first = rig_.Plug();
  const DeviceId second = rig_.Plug("Second Pad");
  rig_.GamePad();
  const struct {
    std::uint16_t first_buttons;
    std::uint16_t second_buttons;
    bool keys_up;
    bool takes;
    bool counts;
  } frames[] = {
      {kA, 0, true, false, false},  // the opening press is still down
      {0, 0, false, false, false},  // the menu's own key is still down
      {0, 0, true, false, false},   // the release frame is held back
      {kB, kX, true, true, true},   // from now on every pad counts
      {0, kA, false, true, true},
  };
  brightkins::ReleaseWait wait(brightkins::ReleaseFrame::kHeldBack);
  int frame = 0;
  for (const auto& f : frames) {
    rig_.pads().SetButtons(first, f.first_buttons);
    rig_.pads().SetButtons(second, f.second_buttons);
    std::vector<std::pair<DeviceId, std::uint16_t>> seen;
    // The callback runs for each pad on waiting frames too, with counts telling whether to act on
    // it. The return value says the same for the frame as a whole. In the last frame the menu's
    // key is down again and the pads still count, since the wait is over.
    const bool takes = brightkins::ReadMenuPads(
        brightkins::ListInputDevices(), wait, f.keys_up,
        [&](const brightkins::InputDeviceInfo& device, const Gamepad& pad, bool counts) {
          seen.emplace_back(device.id, pad.buttons);
          EXPECT_EQ(counts, f.counts) << "frame " << frame;
        });
    EXPECT_EQ(takes, f.takes) << "frame " << frame;
    const std::vector<std::pair<DeviceId, std::uint16_t>> pads = {{first, f.first_buttons},
                                                                  {second, f.second_buttons}};
    EXPECT_EQ(seen, pads) << "frame " << frame << ": the keyboard has no pad";
    ++frame;
  }
}

// The first delay runs from the first firing and the second from each one after it: with 380 and
// 90 ms a direction held from 0 fires at 0, 380 and 470. The other case starts at 1000 to show
// that the times count from the press.
TEST(DialogInput, AHeldDirectionFiresAtOnceThenAfterEachDelay) {
  constexpr std::int64_t kMs = 1'000'000;
  const struct {
    brightkins::RepeatDelays delays;
    std::vector<std::pair<std::int64_t, bool>> held_at_ms;  // poll time, fires
  } cases[] = {
      {{380 * kMs, 90 * kMs},
       {{0, true}, {16, false}, {379, false}, {380, true}, {469, false}, {470, true}}},
      {{350 * kMs, 110 * kMs},
       {{1000, true}, {1349, false}, {1350, true}, {1459, false}, {1460, true}, {1570, true}}},
  };
  for (const auto& c : cases) {
    brightkins::DirectionRepeat repeat;
    EXPECT_FALSE(repeat.Fires(false, 0, c.delays)) << "never fires while let go";
    for (const auto& [at_ms, fires] : c.held_at_ms) {
      EXPECT_EQ(repeat.Fires(true, at_ms * kMs, c.delays), fires)
          << at_ms << " ms with a first delay of " << c.delays.first_ns / kMs << " ms";
    }
    // Let go 1 ms after the last firing and held again 1 ms later, it fires long before the next
    // repeat is due, so letting go must clear the timing.
    const std::int64_t later = (c.held_at_ms.back().first + 1) * kMs;
    EXPECT_FALSE(repeat.Fires(false, later, c.delays));
    EXPECT_TRUE(repeat.Fires(true, later + kMs, c.delays)) << "held again fires at once";
  }
}

}  // namespace
}  // namespace dawn::test
