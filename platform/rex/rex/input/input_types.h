#pragma once

// The controller records the game and the input drivers exchange. On the console
// they are big-endian guest structures; here the fields hold host values, and
// whoever copies them into guest memory writes them big-endian.

#include <cstdint>
#include <string>

namespace rex::input {

// 64-bit device identifier; 0 is the null id.
using DeviceId = std::uint64_t;

// Result codes of the driver and input-system operations.
inline constexpr std::uint32_t kResultSuccess = 0;
inline constexpr std::uint32_t kResultDeviceNotConnected = 1167;
inline constexpr std::uint32_t kResultEmpty = 4306;

// Button bits, in the XInput layout.
enum GamepadButton : std::uint16_t {
  kButtonDpadUp = 0x0001,
  kButtonDpadDown = 0x0002,
  kButtonDpadLeft = 0x0004,
  kButtonDpadRight = 0x0008,
  kButtonStart = 0x0010,
  kButtonBack = 0x0020,
  kButtonLeftThumb = 0x0040,
  kButtonRightThumb = 0x0080,
  kButtonLeftShoulder = 0x0100,
  kButtonRightShoulder = 0x0200,
  kButtonGuide = 0x0400,
  kButtonA = 0x1000,
  kButtonB = 0x2000,
  kButtonX = 0x4000,
  kButtonY = 0x8000,
};

struct Gamepad {
  std::uint16_t buttons = 0;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t thumb_lx = 0;
  std::int16_t thumb_ly = 0;
  std::int16_t thumb_rx = 0;
  std::int16_t thumb_ry = 0;
};

struct PadState {
  // Counts every poll that changed the pad; keeps counting when the pad is zeroed.
  std::uint32_t packet_number = 0;
  Gamepad gamepad;
};

// Motor speeds, 0 to 65535.
struct PadVibration {
  std::uint16_t left_motor_speed = 0;
  std::uint16_t right_motor_speed = 0;
};

struct PadCapabilities {
  std::uint8_t type = 1;      // gamepad
  std::uint8_t sub_type = 1;  // gamepad
  std::uint16_t flags = 0;
  Gamepad gamepad;         // the ranges each control reports
  PadVibration vibration;  // the motors' ranges
};

struct Keystroke {
  std::uint16_t virtual_key = 0;
  std::uint16_t unicode = 0;
  std::uint16_t flags = 0;
  std::uint8_t user_index = 0;
  std::uint8_t hid_code = 0;
};

// One connected device as the drivers list it.
struct DeviceEntry {
  DeviceId id = 0;
  std::uint32_t index = 0;  // connection order, numbered by the input system
  std::string name;         // shown to users; tells the controller family
  std::string detail;
  bool pinned = false;  // plays as player 1 unless assigned otherwise
};

}  // namespace rex::input
