/*
 * Checks controller input from the driver up to the player. A virtual SDL pad is driven through
 * the real SDL driver to verify layout, rumble and reconnection; scripted devices then show how
 * the input system numbers pads, maps them to players and merges them; the keyboard driver and the
 * window's focus check follow. Flags and virtual keys are global to the process, so a test that
 * changes them puts them back. Pads are detached before a test ends, since the next device list
 * would otherwise contain them.
 */
#include "rex/input/input_system.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "rex/cvar.h"
#include "rex/input/mnk_input_driver.h"
#include "rex/input/sdl_input_driver.h"
#include "rex/ui/keys.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "virtual_controller.h"

namespace rex::input {
namespace {

struct Rumble {
  int calls = 0;
  Uint16 low = 0;
  Uint16 high = 0;
};

// Called by SDL when the driver sends a rumble to the virtual pad. The Rumble behind userdata has
// to live until the pad is detached. Returning 0 tells SDL that the rumble succeeded.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* rumble = static_cast<Rumble*>(userdata);
  ++rumble->calls;
  rumble->low = low;
  rumble->high = high;
  return 0;
}

int AttachController(Rumble* rumble) {
  return dawn::test::AttachVirtualController("Test Pad", rumble, RecordRumble);
}

SDL_Joystick* OpenJoystick(int device_index) {
  return SDL_JoystickOpen(device_index);
}

class SdlControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(driver_.Setup(), kResultSuccess) << SDL_GetError();
    // The guide button is reported only while this flag is true, and the button test below
    // includes it.
    cvar::SetFlagByName("guide_button", "true");
  }
  void TearDown() override { cvar::SetFlagByName("guide_button", "false"); }

  // ListDevices appends to the vector it is given, so each call starts with an empty one.
  std::vector<DeviceEntry> List() {
    std::vector<DeviceEntry> devices;
    driver_.ListDevices(devices);
    return devices;
  }

  sdl::SdlInputDriver driver_{nullptr, 0};
};

TEST_F(SdlControllerTest, AVirtualControllerArrivesInTheXinputLayoutAndComesBack) {
  Rumble rumble;
  const int index = AttachController(&rumble);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joystick = OpenJoystick(index);
  ASSERT_NE(joystick, nullptr);

  // Triggers rest at the low end of their axis.
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  std::vector<DeviceEntry> devices = List();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "Test Pad");
  const DeviceId id = devices[0].id;
  EXPECT_NE(id, 0u);

  struct Control {
    int button;
    std::uint16_t bit;
  } controls[] = {
      {SDL_CONTROLLER_BUTTON_A, kButtonA},
      {SDL_CONTROLLER_BUTTON_Y, kButtonY},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kButtonDpadLeft},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kButtonRightShoulder},
      {SDL_CONTROLLER_BUTTON_BACK, kButtonBack},
      {SDL_CONTROLLER_BUTTON_GUIDE, kButtonGuide},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kButtonLeftThumb},
  };
  std::uint16_t expected = 0;
  // Buttons are pressed one after another and stay down, so each read must show all bits so far. A
  // wrong mapping or a lost earlier button then fails at the step that caused it.
  for (const Control& control : controls) {
    SDL_JoystickSetVirtualButton(joystick, control.button, SDL_PRESSED);
    expected = static_cast<std::uint16_t>(expected | control.bit);
    PadState state;
    ASSERT_EQ(driver_.GetState(id, &state), kResultSuccess);
    EXPECT_EQ(state.gamepad.buttons, expected) << control.button;
  }
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 12000);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // pulled down
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  PadState state;
  ASSERT_EQ(driver_.GetState(id, &state), kResultSuccess);
  // SDL counts stick movement downward as positive, the pad layout upward. Negating -32768 gives
  // 32768, which does not fit 16 bits and has to be capped at 32767. The right stick's 32767
  // simply becomes -32767.
  EXPECT_EQ(state.gamepad.thumb_ly, 32767);
  EXPECT_EQ(state.gamepad.thumb_lx, 12000);
  EXPECT_EQ(state.gamepad.thumb_ry, -32767);
  // The trigger's whole axis is mapped to a byte: -32768 reads as 0 and 32767 as 255.
  EXPECT_EQ(state.gamepad.right_trigger, 255);
  EXPECT_EQ(state.gamepad.left_trigger, 0);
  const std::uint32_t packet = state.packet_number;
  ASSERT_EQ(driver_.GetState(id, &state), kResultSuccess);
  EXPECT_EQ(state.packet_number, packet) << "an unchanged pad keeps its packet number";

  // The guide button is still held down here. The flag is applied when the state is read, so
  // switching it off hides the button at the next poll.
  cvar::SetFlagByName("guide_button", "false");
  ASSERT_EQ(driver_.GetState(id, &state), kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons & kButtonGuide, 0);

  PadCapabilities capabilities;
  ASSERT_EQ(driver_.GetCapabilities(id, &capabilities), kResultSuccess);
  EXPECT_EQ(capabilities.gamepad.buttons, 0xF3FF) << "no guide while guide_button is false";
  EXPECT_EQ(capabilities.vibration.left_motor_speed, 0xFFFF) << "the pad can rumble";

  PadVibration vibration{40000, 1000};
  EXPECT_EQ(driver_.SetState(id, &vibration), kResultSuccess);
  EXPECT_EQ(rumble.calls, 1);
  // The left motor's speed arrives as SDL's low frequency and the right motor's as the high
  // frequency, both unscaled.
  EXPECT_EQ(rumble.low, 40000);
  EXPECT_EQ(rumble.high, 1000);

  // Unplugged: gone from the list, polls answer "not connected".
  SDL_JoystickClose(joystick);
  // SDL detaches by device index, not by the driver's id. The joystick handle is closed
  // beforehand.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(driver_.GetState(id, &state), kResultDeviceNotConnected);

  // Plugged in again: the same device id.
  Rumble rumble_again;
  const int again = AttachController(&rumble_again);
  ASSERT_GE(again, 0);
  devices = List();
  ASSERT_EQ(devices.size(), 1u);
  // A stable id lets a player keep the pad across a reconnect. No button state is carried over
  // from before the unplugging.
  EXPECT_EQ(devices[0].id, id);
  EXPECT_EQ(driver_.GetState(id, &state), kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, 0);
  SDL_JoystickDetachVirtual(again);
}

// A driver with scripted devices, to check how the system numbers and merges.
class FakeDriver final : public InputDriver {
 public:
  FakeDriver() : InputDriver(nullptr, 0) {}
  std::uint32_t Setup() override { return kResultSuccess; }
  void ListDevices(std::vector<DeviceEntry>& devices) override {
    // A map iterates in ascending key order, so device 11 is listed before 22 and the indices
    // expected in the tests are predictable.
    for (const auto& [id, pad] : pads) {
      DeviceEntry entry;
      entry.id = id;
      entry.name = "fake";
      devices.push_back(entry);
    }
  }
  std::uint32_t GetState(DeviceId device, PadState* state) override {
    const auto found = pads.find(device);
    if (found == pads.end()) {
      return kResultDeviceNotConnected;
    }
    // The packet number is left untouched, so the numbers checked in the system test have to come
    // from the system itself.
    state->gamepad = found->second;
    return kResultSuccess;
  }
  std::uint32_t GetCapabilities(DeviceId, PadCapabilities*) override { return kResultSuccess; }
  std::uint32_t SetState(DeviceId device, PadVibration* vibration) override {
    vibrated[device] = vibration->left_motor_speed;
    return kResultSuccess;
  }
  std::uint32_t GetKeystroke(DeviceId, Keystroke*) override { return kResultEmpty; }

  // Public so that a test can change a pad after the system has taken ownership of the driver.
  std::map<DeviceId, Gamepad> pads;
  std::map<DeviceId, std::uint16_t> vibrated;
};

class EveryoneIsPlayerOne final : public DeviceAssignment {
 public:
  void UpdateDevices(const std::vector<DeviceEntry>& devices) override { devices_ = devices; }
  void DevicesOfPlayer(std::uint32_t player, std::vector<DeviceId>& out) override {
    // The caller may pass a vector that still holds an earlier answer. For players other than 0 it
    // must end up empty, which means no device.
    out.clear();
    if (player == 0) {
      for (const DeviceEntry& entry : devices_) {
        out.push_back(entry.id);
      }
    }
  }
  std::vector<DeviceEntry> devices_;
};

TEST(InputSystem, NumbersDevicesAndMergesThePadsOfOnePlayer) {
  InputSystem system;
  auto owned = std::make_unique<FakeDriver>();
  // The system owns the driver from AddDriver on, so this pointer is valid only as long as the
  // system exists.
  FakeDriver* driver = owned.get();
  driver->pads[11] = Gamepad{kButtonA, 10, 0, 5000, -100, 0, 0};
  driver->pads[22] = Gamepad{kButtonB, 200, 30, -20000, 50, 0, 0};
  system.AddDriver(std::move(owned));

  const std::vector<DeviceEntry> devices = system.RefreshDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].index, 0u);
  EXPECT_EQ(devices[1].index, 1u);

  // Without an assignment device i plays as player i.
  PadState state;
  ASSERT_EQ(system.GetState(1, &state), kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, kButtonB);
  // With two devices, player 2 has none, and a number as high as 7 gets the same answer.
  EXPECT_EQ(system.GetState(2, &state), kResultDeviceNotConnected);
  EXPECT_EQ(system.GetState(7, &state), kResultDeviceNotConnected);

  // No RefreshDevices call follows, yet the next poll already merges both pads, so the new
  // assignment has to receive the known devices without one.
  system.SetDeviceAssignment(std::make_unique<EveryoneIsPlayerOne>());
  ASSERT_EQ(system.GetState(0, &state), kResultSuccess);
  // Buttons are combined, each trigger takes the larger value (200 over 10, 30 over 0), and each
  // stick axis takes the value further from zero: -20000 beats 5000 and -100 beats 50.
  EXPECT_EQ(state.gamepad.buttons, kButtonA | kButtonB);
  EXPECT_EQ(state.gamepad.left_trigger, 200);
  EXPECT_EQ(state.gamepad.right_trigger, 30);
  EXPECT_EQ(state.gamepad.thumb_lx, -20000);
  EXPECT_EQ(state.gamepad.thumb_ly, -100);
  const std::uint32_t packet = state.packet_number;
  system.GetState(0, &state);
  EXPECT_EQ(state.packet_number, packet);
  driver->pads[22].buttons = 0;
  system.GetState(0, &state);
  // Releasing B changes the merged buttons from A and B to A alone. One changed poll raises the
  // number by exactly one, while the identical poll before it did not.
  EXPECT_EQ(state.packet_number, packet + 1);
  EXPECT_EQ(system.GetState(1, &state), kResultDeviceNotConnected);

  PadVibration vibration{1234, 0};
  EXPECT_EQ(system.SetState(0, &vibration), kResultSuccess);
  // A rumble for one player goes to every pad assigned to that player.
  EXPECT_EQ(driver->vibrated, (std::map<DeviceId, std::uint16_t>{{11, 1234}, {22, 1234}}));
}

TEST(InputSystem, TheKeyboardPlaysOnlyInKeyboardMode) {
  mnk::MnkInputDriver driver(nullptr, 0);
  PadState state;
  EXPECT_EQ(driver.GetState(mnk::kKeyboardDeviceId, &state), kResultDeviceNotConnected);
  ASSERT_TRUE(cvar::SetFlagByName("mnk_mode", "true"));
  // A bind may list several keys separated by commas, and any one of them is enough: G alone
  // presses A.
  ASSERT_TRUE(cvar::SetFlagByName("keybind_a", "Space,G"));
  ui::SetVirtualKeyDown(0x47, true);  // G
  ui::SetVirtualKeyDown(0x57, true);  // W: left stick up
  ui::SetVirtualKeyDown(0x44, true);  // D: left stick right
  ASSERT_EQ(driver.GetState(mnk::kKeyboardDeviceId, &state), kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, kButtonA);
  // Both axes reach full deflection when W and D are held together; the diagonal is not shortened.
  EXPECT_EQ(state.gamepad.thumb_ly, 32767);
  EXPECT_EQ(state.gamepad.thumb_lx, 32767);
  driver.set_is_active_callback([] { return false; });
  // An inactive window does not make the keyboard look unplugged: the poll still succeeds and
  // reports a neutral pad.
  ASSERT_EQ(driver.GetState(mnk::kKeyboardDeviceId, &state), kResultSuccess);
  EXPECT_EQ(state.gamepad.buttons, 0) << "nothing while the window is not active";
  // The pressed keys live outside the driver, so they would still be down for later tests if they
  // were not released here.
  ui::ReleaseAllVirtualKeys();
  cvar::SetFlagByName("mnk_mode", "false");
  cvar::SetFlagByName("keybind_a", "Space");
}

// Under a headless video driver no window ever gets the input focus; the
// drivers' activity check must not withhold every pad of a headless run.
TEST(InputSystem, AHeadlessWindowCountsAsFocused) {
  ui::WindowedAppContext context;
  std::unique_ptr<ui::Window> window = ui::Window::Create(context, "focus", 320, 200);
  ASSERT_TRUE(window);
  window->ProcessEvents();
  EXPECT_TRUE(window->has_focus());
  InputSystem system;
  auto owned = std::make_unique<FakeDriver>();
  FakeDriver* driver = owned.get();
  driver->pads[11] = Gamepad{kButtonA, 0, 0, 0, 0, 0, 0};
  system.AddDriver(std::move(owned));
  // Attaching a window gives the activity check to a driver that was added earlier. The assertions
  // first make sure a check was installed, then ask for its answer.
  system.AttachWindow(window.get());
  ASSERT_TRUE(driver->is_active_callback());
  EXPECT_TRUE(driver->is_active_callback()());
  // Detached while window and system both still exist, so the system does not keep a pointer to
  // the window.
  system.AttachWindow(nullptr);
}

}  // namespace
}  // namespace rex::input
