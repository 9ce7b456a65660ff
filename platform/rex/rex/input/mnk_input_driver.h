#pragma once

// The keyboard as a controller: one device, "Keyboard and mouse". While the
// flag mnk_mode is true, the keys named by the keybind_* flags (key lists as
// binds take them, read at every poll) press the pad's controls; otherwise the
// device reads as not connected. Keys come from the window's held-key state.
//
// Choices of this platform: the mouse does not move a stick; a stick key moves
// its stick fully; no keystrokes (kResultEmpty).

#include <mutex>

#include "rex/input/input_driver.h"

namespace rex::input::mnk {

inline constexpr DeviceId kKeyboardDeviceId = 0x4B424D00;  // "KBM"

class MnkInputDriver final : public InputDriver {
 public:
  MnkInputDriver(ui::Window* window, std::size_t window_z_order);

  std::uint32_t Setup() override;
  void ListDevices(std::vector<DeviceEntry>& devices) override;
  std::uint32_t GetState(DeviceId device, PadState* state) override;
  std::uint32_t GetCapabilities(DeviceId device, PadCapabilities* capabilities) override;
  std::uint32_t SetState(DeviceId device, PadVibration* vibration) override;
  std::uint32_t GetKeystroke(DeviceId device, Keystroke* keystroke) override;

 private:
  std::mutex mutex_;
  std::uint32_t packet_number_ = 0;
  Gamepad last_;
};

}  // namespace rex::input::mnk
