/*
 * Turns held keyboard keys into a controller's pad state. Each control has a string flag holding
 * its key list; a poll looks the flags up by name, tests the keys and builds a fresh Gamepad,
 * which GetState compares with the previous one to advance the packet number. The flag mnk_mode
 * gates pad state and capabilities, while listing, vibration and keystrokes answer the same
 * whether it is set or not. The mutex covers only the last pad and the packet number.
 */
#include "rex/input/mnk_input_driver.h"

#include <cstring>
#include <string_view>

#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "rex/ui/keys.h"

REX_DEFINE_FLAG(bool, mnk_mode, false, "Input", "Play with the keyboard as a controller");

// Each use defines one string flag, so the name a makes keybind_a. The code below finds these
// flags by their text, which the compiler does not check, so a renamed bind must be renamed there
// too.
#define REX_KEYBIND(name, keys, help) \
  REX_DEFINE_FLAG(std::string, keybind_##name, keys, "Keyboard", help)
REX_KEYBIND(a, "Space", "Key of the A button");
REX_KEYBIND(b, "E", "Key of the B button");
REX_KEYBIND(x, "R", "Key of the X button");
REX_KEYBIND(y, "F", "Key of the Y button");
REX_KEYBIND(lstick_up, "W", "Key that pushes the left stick up");
REX_KEYBIND(lstick_down, "S", "Key that pushes the left stick down");
REX_KEYBIND(lstick_left, "A", "Key that pushes the left stick left");
REX_KEYBIND(lstick_right, "D", "Key that pushes the left stick right");
REX_KEYBIND(rstick_up, "I", "Key that pushes the right stick up");
REX_KEYBIND(rstick_down, "K", "Key that pushes the right stick down");
REX_KEYBIND(rstick_left, "J", "Key that pushes the right stick left");
REX_KEYBIND(rstick_right, "L", "Key that pushes the right stick right");
REX_KEYBIND(left_trigger, "Z", "Key of the left trigger");
REX_KEYBIND(right_trigger, "X", "Key of the right trigger");
REX_KEYBIND(left_shoulder, "Q", "Key of the left shoulder button");
REX_KEYBIND(right_shoulder, "C", "Key of the right shoulder button");
REX_KEYBIND(lstick_press, "Shift", "Key that presses the left stick");
REX_KEYBIND(rstick_press, "Control", "Key that presses the right stick");
REX_KEYBIND(dpad_up, "Up", "Key of the d-pad up");
REX_KEYBIND(dpad_down, "Down", "Key of the d-pad down");
REX_KEYBIND(dpad_left, "Left", "Key of the d-pad left");
REX_KEYBIND(dpad_right, "Right", "Key of the d-pad right");
REX_KEYBIND(back, "Tab", "Key of the Back button");
REX_KEYBIND(start, "Return", "Key of the Start button");
REX_KEYBIND(guide, "Home", "Key of the guide button");
#undef REX_KEYBIND

namespace rex::input::mnk {
namespace {

// Parses the list anew at each call, so a changed bind counts from the next poll. One held key is
// enough; a list that yields no chords reads as not pressed.
bool AnyKeyDown(std::string_view flag) {
  for (const ui::KeyChord& chord : ui::ParseKeyList(cvar::GetFlagByName(flag))) {
    if (ui::IsVirtualKeyDown(chord.key)) {
      return true;
    }
  }
  return false;
}

struct ButtonKey {
  const char* flag;
  std::uint16_t bit;
};

// Triggers and stick directions are absent because they set analog fields instead of a button bit;
// ReadKeyboard handles them one by one.
constexpr ButtonKey kButtonKeys[] = {
    {"keybind_dpad_up", kButtonDpadUp},
    {"keybind_dpad_down", kButtonDpadDown},
    {"keybind_dpad_left", kButtonDpadLeft},
    {"keybind_dpad_right", kButtonDpadRight},
    {"keybind_start", kButtonStart},
    {"keybind_back", kButtonBack},
    {"keybind_lstick_press", kButtonLeftThumb},
    {"keybind_rstick_press", kButtonRightThumb},
    {"keybind_left_shoulder", kButtonLeftShoulder},
    {"keybind_right_shoulder", kButtonRightShoulder},
    {"keybind_guide", kButtonGuide},
    {"keybind_a", kButtonA},
    {"keybind_b", kButtonB},
    {"keybind_x", kButtonX},
    {"keybind_y", kButtonY},
};

// Opposite keys cancel out: the positive key alone gives 32767, the negative one alone -32767,
// both together 0.
std::int16_t StickAxis(const char* negative, const char* positive) {
  const int value = (AnyKeyDown(positive) ? 32767 : 0) - (AnyKeyDown(negative) ? 32767 : 0);
  return static_cast<std::int16_t>(value);
}

Gamepad ReadKeyboard() {
  Gamepad pad;
  for (const ButtonKey& key : kButtonKeys) {
    if (AnyKeyDown(key.flag)) {
      pad.buttons = static_cast<std::uint16_t>(pad.buttons | key.bit);
    }
  }
  pad.left_trigger = AnyKeyDown("keybind_left_trigger") ? 255 : 0;
  pad.right_trigger = AnyKeyDown("keybind_right_trigger") ? 255 : 0;
  pad.thumb_lx = StickAxis("keybind_lstick_left", "keybind_lstick_right");
  pad.thumb_ly = StickAxis("keybind_lstick_down", "keybind_lstick_up");
  pad.thumb_rx = StickAxis("keybind_rstick_left", "keybind_rstick_right");
  pad.thumb_ry = StickAxis("keybind_rstick_down", "keybind_rstick_up");
  return pad;
}

}  // namespace

MnkInputDriver::MnkInputDriver(ui::Window* window, std::size_t window_z_order)
    : InputDriver(window, window_z_order) {}

std::uint32_t MnkInputDriver::Setup() {
  return kResultSuccess;
}

void MnkInputDriver::ListDevices(std::vector<DeviceEntry>& devices) {
  DeviceEntry entry;
  entry.id = kKeyboardDeviceId;
  entry.name = "Keyboard and mouse";
  entry.detail = "mnk";
  devices.push_back(std::move(entry));
}

std::uint32_t MnkInputDriver::GetState(DeviceId device, PadState* state) {
  if (device != kKeyboardDeviceId || !FLAGS_mnk_mode.Get()) {
    return kResultDeviceNotConnected;
  }
  // While the driver is inactive the pad is all zero but the call still succeeds, so held keys
  // count as released and the device stays connected.
  const Gamepad pad = is_active() ? ReadKeyboard() : Gamepad{};
  std::lock_guard lock(mutex_);
  // Gamepad's fields fill its 12 bytes without padding, so comparing bytes compares values. From a
  // fresh start, pressing a bound key makes the number 1, holding it leaves 1, and releasing it
  // makes 2.
  if (std::memcmp(&pad, &last_, sizeof pad) != 0) {
    last_ = pad;
    ++packet_number_;
  }
  if (state != nullptr) {
    state->packet_number = packet_number_;
    state->gamepad = pad;
  }
  return kResultSuccess;
}

std::uint32_t MnkInputDriver::GetCapabilities(DeviceId device, PadCapabilities* capabilities) {
  if (device != kKeyboardDeviceId || !FLAGS_mnk_mode.Get()) {
    return kResultDeviceNotConnected;
  }
  // The mask 0xF7FF is all GamepadButton bits together, the guide button included, since it has a
  // key here too.
  if (capabilities != nullptr) {
    *capabilities = FullPadCapabilities(0xF7FF, false);
  }
  return kResultSuccess;
}

std::uint32_t MnkInputDriver::SetState(DeviceId device, PadVibration* /*vibration*/) {
  // A keyboard has no motors; the game's vibration is taken and has no effect.
  return device == kKeyboardDeviceId ? kResultSuccess : kResultDeviceNotConnected;
}

std::uint32_t MnkInputDriver::GetKeystroke(DeviceId device, Keystroke* /*keystroke*/) {
  return device == kKeyboardDeviceId ? kResultEmpty : kResultDeviceNotConnected;
}

}  // namespace rex::input::mnk
