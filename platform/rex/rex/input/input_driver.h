#pragma once

// An input driver delivers the devices of one kind (controllers, keyboard)
// to the input system; the device assignment decides which devices play as a
// player. Every operation answers a result code of input_types.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rex/input/input_types.h"

namespace rex::ui {
class Window;
}

namespace rex::input {

// The capabilities of a full pad: every control at its full range, the given
// buttons, and both motors when it has them.
inline PadCapabilities FullPadCapabilities(std::uint16_t buttons, bool has_rumble) {
  PadCapabilities capabilities;
  capabilities.gamepad = Gamepad{buttons, 0xFF, 0xFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
  if (has_rumble) {
    capabilities.vibration = PadVibration{0xFFFF, 0xFFFF};
  }
  return capabilities;
}

class InputDriver {
 public:
  InputDriver(ui::Window* window, std::size_t window_z_order)
      : window_(window), window_z_order_(window_z_order) {}
  virtual ~InputDriver() = default;
  InputDriver(const InputDriver&) = delete;
  InputDriver& operator=(const InputDriver&) = delete;

  // 0 on success; a driver whose setup fails is not used.
  virtual std::uint32_t Setup() = 0;
  // Appends this driver's connected devices.
  virtual void ListDevices(std::vector<DeviceEntry>& devices) = 0;
  virtual std::uint32_t GetState(DeviceId device, PadState* state) = 0;
  virtual std::uint32_t GetCapabilities(DeviceId device, PadCapabilities* capabilities) = 0;
  virtual std::uint32_t SetState(DeviceId device, PadVibration* vibration) = 0;
  // kResultEmpty when no keystroke is waiting.
  virtual std::uint32_t GetKeystroke(DeviceId device, Keystroke* keystroke) = 0;

  ui::Window* window() const { return window_; }
  std::size_t window_z_order() const { return window_z_order_; }
  // The input system sets it when it attaches the window: false while the
  // window is not the active one, so drivers withhold input then.
  void set_is_active_callback(std::function<bool()> callback) {
    is_active_callback_ = std::move(callback);
  }
  const std::function<bool()>& is_active_callback() const { return is_active_callback_; }

 protected:
  bool is_active() const { return !is_active_callback_ || is_active_callback_(); }

 private:
  ui::Window* window_;
  std::size_t window_z_order_;
  std::function<bool()> is_active_callback_;
};

class DeviceAssignment {
 public:
  virtual ~DeviceAssignment() = default;
  // The full device list, numbered in connection order, after each refresh.
  virtual void UpdateDevices(const std::vector<DeviceEntry>& devices) = 0;
  // Replaces out with the devices that play as the player (0-3).
  virtual void DevicesOfPlayer(std::uint32_t player, std::vector<DeviceId>& out) = 0;
};

}  // namespace rex::input
