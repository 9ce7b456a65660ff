// The menu input layer in runs: the simulated title polling through it (what
// the game saw, from the title's own record), and a controller of SDL's
// virtual joystick driver through the real SDL driver in a headless window.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "demo_game.h"
#include "log_capture.h"
#include "menu_input_fixture.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/runtime.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "temp_dir.h"
#include "title.h"
#include "title_pads.h"
#include "virtual_controller.h"

namespace dawn::test {
namespace {

using rex::input::DeviceId;
using rex::input::Gamepad;

// Leaves the sticks and the right trigger at their defaults.
Gamepad Pad(std::uint16_t buttons, std::uint8_t left_trigger = 0) {
  Gamepad pad;
  pad.buttons = buttons;
  pad.left_trigger = left_trigger;
  return pad;
}

// The simulated title plays while the test moves player 1's controller.
class GameViewTest : public ::testing::Test {
 protected:
  // The pad is plugged in before the runtime takes the input system, and old poll records are
  // cleared before the title starts, so NextFrames cannot count those of an earlier test.
  void SetUp() override {
    ResetMenuInput();
    std::string error;
    ASSERT_TRUE(dawn::demo::WriteDemoGame(game_.path(), error)) << error;
    ASSERT_TRUE(rex::cvar::SetFlagByName("title_scene", "play"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("title_frames", "0"));
    rig_ = std::make_unique<MenuInputRig>();
    pad_ = rig_->Plug();
    title::ClearPolledPads();
    runtime_ = std::make_unique<rex::Runtime>(game_.path(), title::TitleImageInfo());
    // From here the runtime owns the input system and its fake drivers. The rig still reaches them
    // through plain pointers, which stay valid only while the runtime lives.
    ASSERT_TRUE(runtime_->Setup(rex::system::LoadGpuPlugin("xenos", "any"), rig_->TakeSystem()));
    ASSERT_TRUE(runtime_->LoadXexImage("game:\\default.xex"));
    ASSERT_TRUE(runtime_->LaunchModule());
  }

  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, and then there may be no runtime yet.
    if (runtime_) {
      runtime_->TerminateTitle();
      runtime_->WaitForMainThread();
    }
    // The title's main thread has ended by now. The runtime goes first, taking the input system
    // with it, and the rig's clock goes after that.
    runtime_.reset();
    rig_.reset();
    ResetMenuInput();
  }

  // Player 1's pad as the game polled it on the next frames after this call
  // (the frame under way may have polled before it, so it does not count).
  std::vector<Gamepad> NextFrames(std::size_t count) {
    // If the last recorded frame is 10, frame 11 may already have polled the old pad, so frame 12
    // is the first one counted.
    const std::uint64_t after = LastFrame() + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<Gamepad> frames;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each pass reads the whole record again, so the frames found by the previous pass must be
      // dropped or they would count twice.
      frames.clear();
      for (const title::PolledPad& pad : title::PolledPads()) {
        if (pad.player == 0 && pad.frame > after) {
          EXPECT_TRUE(pad.connected) << "frame " << pad.frame;
          frames.push_back(pad.state.gamepad);
        }
      }
      if (frames.size() >= count) {
        // More frames may have been polled than were asked for; the earliest ones are kept.
        frames.resize(count);
        return frames;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the title polled " << frames.size() << " of " << count << " frames";
    // The list may be short or empty here, but the failure above has already been recorded.
    return frames;
  }

  // Every one of the next frames saw exactly these buttons and left trigger.
  void ExpectGameSees(std::uint16_t buttons, std::uint8_t left_trigger = 0) {
    // Three frames in a row must agree, so a button that slips through for a single frame is
    // caught.
    for (const Gamepad& pad : NextFrames(3)) {
      EXPECT_EQ(pad.buttons, buttons);
      EXPECT_EQ(pad.left_trigger, left_trigger);
    }
  }

  // Gives 0 when nothing has been polled yet.
  static std::uint64_t LastFrame() {
    const std::vector<title::PolledPad> pads = title::PolledPads();
    return pads.empty() ? 0 : pads.back().frame;
  }

  TempDir game_;
  // Declared before the runtime, so that even without TearDown the runtime would be destroyed
  // first.
  std::unique_ptr<MenuInputRig> rig_;
  std::unique_ptr<rex::Runtime> runtime_;
  DeviceId pad_ = 0;
};

// Closing the menu is not enough to let input through: the pad must first be fully at rest. Here A
// is let go while the trigger stays at 40, which still blocks; at 20 the trigger counts as
// released and its value passes, and then B passes as well.
TEST_F(GameViewTest, NothingPassesWhileAMenuIsOpenNorAfterUntilEverythingIsLetGo) {
  rig_->pads().SetPad(pad_, Pad(kA, 200));
  ExpectGameSees(kA, 200);
  brightkins::SetMenuOpen(true);
  ExpectGameSees(0);

  // A stays down across the closing, so the press that closed a menu would not also act in the
  // game.
  rig_->pads().SetPad(pad_, Pad(kA, 40));
  brightkins::SetMenuOpen(false);
  ExpectGameSees(0);
  rig_->pads().SetPad(pad_, Pad(0, 40));
  ExpectGameSees(0);  // the trigger is still pressed
  rig_->pads().SetPad(pad_, Pad(0, 20));
  ExpectGameSees(0, 20);
  rig_->pads().SetPad(pad_, Pad(kB, 20));
  ExpectGameSees(kB, 20);
}

TEST_F(GameViewTest, TheGameSeesRemappedButtonsAndNothingOfAButtonSetOff) {
  LogCapture log;
  ASSERT_TRUE(rex::cvar::SetFlagByName("pad_map_a", "b"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("pad_map_x", "off"));
  rig_->pads().SetPad(pad_, Pad(kA | kX));
  ExpectGameSees(kB);
  ASSERT_TRUE(rex::cvar::SetFlagByName("pad_map_x", ""));
  // Only the X flag was cleared, so A is still seen as B and X now appears beside it.
  ExpectGameSees(kB | kX);
  // The title is ended before the log is read, so the lines it writes are complete. In
  // hexadecimal, 2000 is B alone and 6000 is B with X.
  runtime_->TerminateTitle();
  runtime_->WaitForMainThread();
  EXPECT_TRUE(log.Has("player 1 pad buttons 2000 triggers 0 0")) << "what the game saw, logged";
  EXPECT_TRUE(log.Has("player 1 pad buttons 6000 triggers 0 0"));
}

// Records the virtual joystick's rumble requests, which come from any thread.
struct RumbleLog {
  // Guards the list, which SDL fills through the callback while the test reads it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint16_t> low;

  // Takes the lock itself, so the caller must not hold it. False means that ten seconds passed
  // first.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return low.size() >= count; });
  }
};

// The user data is the log given when the controller was attached, so that log must outlive the
// joystick. Zero tells SDL that the rumble succeeded.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 /*high*/) {
  auto* log = static_cast<RumbleLog*>(userdata);
  std::lock_guard lock(log->mutex);
  log->low.push_back(low);
  log->changed.notify_all();
  return 0;
}

// Uses no rig: the devices come from SDL and time runs on the real clock.
class SdlRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMenuInput();
    rex::cvar::SetFlagByName("guide_button", "true");
    rex::cvar::SetFlagByName("input_backend", "sdl");
  }
  void TearDown() override {
    // ResetMenuInput does not cover this flag, so it is put back by hand.
    rex::cvar::SetFlagByName("guide_button", "false");
    ResetMenuInput();
  }
};

TEST_F(SdlRunTest, AVirtualControllerPlaysThroughTheLayerInAHeadlessWindow) {
  // Created after SetUp, whose reset would have removed its handlers.
  ComboSpy spy;
  rex::ui::WindowedAppContext context;
  std::unique_ptr<rex::ui::Window> window = rex::ui::Window::Create(context, "pads", 320, 200);
  ASSERT_TRUE(window);
  std::unique_ptr<rex::input::InputSystem> system = brightkins::CreateInputSystem(false);
  system->AttachWindow(window.get());

  RumbleLog rumble;
  const int index = dawn::test::AttachVirtualController("Virtual Pad", &rumble, RecordRumble);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr);
  // SDL spreads a trigger over the whole axis, so -32768 is at rest; left at 0 it would read as
  // half pressed.
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);

  rex::input::PadState state;
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  ASSERT_EQ(system->GetState(0, &state), rex::input::kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, kA) << "the headless window counts as focused";
  const std::vector<brightkins::InputDeviceInfo> devices = brightkins::ListInputDevices();
  ASSERT_EQ(devices.size(), 2u) << "the controller and the keyboard";
  EXPECT_EQ(devices[0].name, "Virtual Pad");
  EXPECT_TRUE(devices[0].controller);
  EXPECT_TRUE(devices[1].keyboard);
  const DeviceId pad = devices[0].id;
  EXPECT_EQ(brightkins::LastControllerName(), "Virtual Pad");

  // A is still held, yet this poll must give the game no buttons at all, neither the guide button
  // nor A.
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_GUIDE, SDL_PRESSED);
  ASSERT_EQ(system->GetState(0, &state), rex::input::kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, 0) << "the poll that opens the portal menu";
  ASSERT_EQ(spy.Calls().size(), 1u);
  EXPECT_EQ(spy.Calls()[0].combo, brightkins::kPortalMenu);
  EXPECT_EQ(spy.Calls()[0].device, pad);
  EXPECT_EQ(spy.Calls()[0].player, 0u);

  brightkins::SetMenuOpen(true);
  ASSERT_EQ(system->GetState(0, &state), rex::input::kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, 0);
  // The menu hides the pad from the game only; reading the device directly still shows both held
  // buttons.
  const std::optional<Gamepad> real = brightkins::ReadDeviceState(pad);
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->buttons, kA | rex::input::kButtonGuide);

  brightkins::PulseRumble(0, 100);
  // No fake clock is in use, so the stop comes after real time has passed. The two requests are
  // the start at full strength and the stop at zero.
  ASSERT_TRUE(rumble.WaitFor(2));
  {
    std::lock_guard lock(rumble.mutex);
    EXPECT_EQ(rumble.low[0], 65535);
    EXPECT_EQ(rumble.low[1], 0);
  }

  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_GUIDE, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
  brightkins::SetMenuOpen(false);
  // This poll sees the pad with nothing held and so ends the blocking. If B were pressed before
  // it, B would count as still held and would not reach the game.
  ASSERT_EQ(system->GetState(0, &state), rex::input::kResultSuccess);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  ASSERT_EQ(system->GetState(0, &state), rex::input::kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, kB);

  // The joystick is closed before the virtual device behind it is detached.
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(index);
  // Done by hand because the rumble log was declared later and would otherwise be destroyed before
  // the input system.
  system.reset();
}

}  // namespace
}  // namespace dawn::test
