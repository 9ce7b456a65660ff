// The player menu over fake controllers in a real input system, drawn in a
// headless window: what the pads and keys do, and what it looks like.
#include "portal_rex/player_menu/player_menu.h"

#include "portal_rex/menu_look/menu_look.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "log_capture.h"
#include "menu_frame_fixture.h"
#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_compat.h"
#include "screenshot.h"

namespace dawn::test {
namespace {

using rex::input::DeviceId;
using rex::input::Gamepad;

constexpr std::uint16_t kRight = rex::input::kButtonDpadRight;
constexpr std::uint16_t kLeft = rex::input::kButtonDpadLeft;

// Trigger and stick default to rest, so each test names just what it presses and Pad(0) is a pad
// with everything let go.
Gamepad Pad(std::uint16_t buttons, std::uint8_t left_trigger = 0, std::int16_t stick_x = 0) {
  Gamepad pad;
  pad.buttons = buttons;
  pad.left_trigger = left_trigger;
  pad.thumb_lx = stick_x;
  return pad;
}

// Lists the devices afresh on each call, so the answer shows the state after the last frame. The
// first test uses the result without checking it, so the id has to belong to a listed device.
std::optional<brightkins::InputDeviceInfo> Device(DeviceId id) {
  for (const brightkins::InputDeviceInfo& device : brightkins::ListInputDevices()) {
    if (device.id == id) {
      return device;
    }
  }
  return std::nullopt;
}

class PlayerMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMenuInput();
    ASSERT_TRUE(frame_.ready());
    // Plugged in first, so connection order makes the Xbox pad player 1, index 0, which the first
    // test starts from.
    xbox_ = rig_.Plug("Xbox Wireless Controller");
    dualsense_ = rig_.Plug("DualSense Wireless Controller");
    rig_.Poll(xbox_);
    brightkins::RegisterPlayerMenu(&frame_.drawer(), &frame_.context());
  }
  // The menu goes first, while the drawer and context it was registered with still exist. The
  // player choices and the language outlive the fixture and have to be cleared by hand, or the
  // next test would start from them.
  void TearDown() override {
    brightkins::ShutdownPlayerMenu();
    for (const brightkins::InputDeviceInfo& device : brightkins::ListInputDevices()) {
      brightkins::SetDevicePlayer(device.id, std::nullopt);
    }
    rex::cvar::SetFlagByName("user_language", "1");
    ResetMenuInput();
  }

  void Open() { brightkins::PlayerMenuSetting().action(); }
  // One frame with the xbox pad in this state.
  void FrameWith(const Gamepad& pad) {
    rig_.pads().SetPad(xbox_, pad);
    frame_.Frame();
  }
  // A frame with the key down, then one with it up.
  void PressKey(ImGuiNamedKey key) {
    // GetIO returns the IO of the current ImGui context, so the drawer's context has to be current
    // before a key event is queued.
    ImGui::SetCurrentContext(frame_.drawer().context());
    ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, true);
    frame_.Frame();
    ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, false);
    frame_.Frame();
  }
  // Counts from 0, while the log counts from 1: index 2 here is "player 3" in the log.
  std::uint32_t PlayerOfXbox() { return brightkins::PlayerOfDevice(xbox_); }

  LogCapture log_;
  MenuFrame frame_;
  MenuInputRig rig_;
  DeviceId xbox_ = 0;
  DeviceId dualsense_ = 0;
};

TEST_F(PlayerMenuTest, PadsMoveThroughTheColumnsAndTheMenuCloses) {
  ASSERT_EQ(PlayerOfXbox(), 0u);
  // The two buttons are already down when the menu opens, so the menu starts by waiting for them
  // to be let go.
  rig_.pads().SetPad(xbox_, Pad(kLs | kRs));
  Open();
  EXPECT_TRUE(brightkins::IsMenuOpen());
  EXPECT_TRUE(log_.Has("Player menu: opened"));
  FrameWith(Pad(kLs | kRs | kRight));
  FrameWith(Pad(kRight, 30));
  EXPECT_EQ(PlayerOfXbox(), 0u) << "nothing acts before everything is let go";
  // A left trigger at 29 counts as let go: the next frame's press already moves the pad, which it
  // could not do if the menu were still waiting.
  FrameWith(Pad(0, 29));

  // The steps build on each other, one frame each. The index runs 1, 2, then wraps to 0 and goes
  // left to 2. Landing on the column that connection order gives anyway drops the explicit choice
  // instead of storing it.
  struct Step {
    Gamepad pad;
    std::uint32_t player;
    bool explicit_choice;
  } steps[] = {
      {Pad(kRight), 1, true},        // player 2
      {Pad(kRight), 1, true},        // held: no second move
      {Pad(0), 1, true},             //
      {Pad(0, 0, 30000), 2, true},   // the stick: not playing
      {Pad(0, 0, 17000), 2, true},   // still beyond 0.55
      {Pad(0, 0, 10000), 2, true},   // back inside
      {Pad(0, 0, 30000), 0, false},  // wraps to player 1, its own: the choice goes
      {Pad(0), 0, false},            //
      {Pad(kLeft), 2, true},         // left from player 1: not playing
  };
  for (const Step& step : steps) {
    FrameWith(step.pad);
    EXPECT_EQ(PlayerOfXbox(), step.player)
        << "buttons " << step.pad.buttons << " stick " << step.pad.thumb_lx;
    EXPECT_EQ(Device(xbox_)->explicit_choice, step.explicit_choice);
  }
  // Player 3 is reached twice, by the stick and by the last left press, the others once. Held
  // frames add no line, so the counts also prove that nothing repeats.
  EXPECT_EQ(log_.Lines("Player menu: Xbox Wireless Controller plays as player 2"), 1);
  EXPECT_EQ(log_.Lines("Player menu: Xbox Wireless Controller plays as player 3"), 2);
  EXPECT_EQ(log_.Lines("Player menu: Xbox Wireless Controller plays as player 1"), 1);

  FrameWith(Pad(0));
  FrameWith(Pad(kY));
  EXPECT_EQ(PlayerOfXbox(), 0u) << "Y: connection order";
  EXPECT_EQ(log_.Lines("Player menu: every controller back in connection order"), 1);
  // A goes down while Y is still held: a new button acts even though another one has not been let
  // go.
  FrameWith(Pad(kY | kA));
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "A closes";
  EXPECT_EQ(log_.Lines("Player menu: closed"), 1);

  // Closing leaves the deletion to the context's deferred functions. They have to run before Open
  // can make a second menu.
  frame_.context().ExecuteDeferredFunctions();
  Open();
  EXPECT_EQ(log_.Lines("Player menu: opened"), 2) << "the closed menu was deleted";
}

TEST_F(PlayerMenuTest, TheKeyboardMovesItselfAndClosesWithEscape) {
  Open();
  // An idle frame first, so the menu has seen everything let go before a key is pressed.
  FrameWith(Pad(0));
  const DeviceId keyboard = rig_.keyboard_id();
  const std::uint32_t before = brightkins::PlayerOfDevice(keyboard);
  PressKey(ImGuiNamedKey_RightArrow);
  // Right moves on one column and wraps: 0 gives 1, 1 gives 2, and 2 or any higher number gives 0.
  EXPECT_EQ(brightkins::PlayerOfDevice(keyboard), (std::min(before, 2u) + 1) % 3);
  EXPECT_TRUE(log_.Has("Player menu: keyboard plays as player"));
  // R does for the keyboard what Y does for a pad: it returns to the player it had in connection
  // order.
  PressKey(ImGuiNamedKey_R);
  EXPECT_EQ(brightkins::PlayerOfDevice(keyboard), before);
  PressKey(ImGuiNamedKey_Escape);
  EXPECT_FALSE(brightkins::IsMenuOpen());
}

TEST_F(PlayerMenuTest, AnotherMenuHoldingTheInputKeepsItShut) {
  brightkins::SetMenuOpen(true);
  Open();
  // The flag was set by hand above, so IsMenuOpen could not tell whether this menu opened; the log
  // line can.
  EXPECT_FALSE(log_.Has("Player menu: opened"));
}

TEST_F(PlayerMenuTest, ScreenshotsInBothLanguages) {
  brightkins::SetDevicePlayer(dualsense_, 2);
  for (const char* language : {"1", "3"}) {
    rex::cvar::SetFlagByName("user_language", language);
    Open();
    FrameWith(Pad(0));
    // The menu fades in over 150 ms of the steady clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const rex::ui::RawImage image = frame_.Frame();
    SaveScreenshot("menu_look_tests",
                   std::string("player_menu_") + (language[0] == '3' ? "de" : "en"), image);
    // Samples the horizontal middle, about 101 pixels down (0.14 of 720), and allows a colour
    // difference of 20.
    EXPECT_TRUE(Near(PixelAt(image, 640, 0.14f * 720), brightkins::kGoldText, 20))
        << "the panel's gold rim";
    // Removes the menu so that the next round's Open builds a new one in the other language.
    // TearDown makes this call again with no menu left.
    brightkins::ShutdownPlayerMenu();
  }
}

}  // namespace
}  // namespace dawn::test
