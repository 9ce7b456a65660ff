#pragma once

// The input system the game polls: its drivers' devices, numbered in
// connection order, and a device assignment choosing which play as a player.
//
// Choices of this platform:
// - The device list is refreshed (every driver's ListDevices, then the
//   assignment's UpdateDevices) when RefreshDevices is called and before each
//   poll of player 0, so hot-plugged devices show within one game frame.
// - Several devices of one player merge: buttons OR-ed, each trigger and stick
//   axis taken from the device that moves it furthest. The packet number is
//   the player's own, counting every poll whose merged pad changed.
// - Without an assignment, device i of the connection order plays as player i.
// - Vibration goes to every device of the player; capabilities and keystrokes
//   come from the first device of the player that has them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "rex/input/input_driver.h"
#include "rex/system/input_system.h"

namespace rex::input {

class InputSystem : public system::IInputSystem {
 public:
  // No window: the runtime attaches it later.
  InputSystem();
  ~InputSystem() override;

  // Drivers' activity callbacks answer whether the window has the focus.
  void AttachWindow(ui::Window* window);
  // Takes the driver (its Setup must have succeeded); also after the start.
  void AddDriver(std::unique_ptr<InputDriver> driver);
  void SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment);

  std::vector<DeviceEntry> RefreshDevices();

  std::uint32_t GetState(std::uint32_t player, PadState* state) override;
  std::uint32_t SetState(std::uint32_t player, PadVibration* vibration) override;
  std::uint32_t GetCapabilities(std::uint32_t player, PadCapabilities* capabilities) override;
  std::uint32_t GetKeystroke(std::uint32_t player, Keystroke* keystroke) override;

 private:
  struct Target {
    InputDriver* driver;
    DeviceId device;
  };
  std::vector<Target> TargetsOfPlayer(std::uint32_t player);

  std::mutex mutex_;
  ui::Window* window_ = nullptr;
  std::vector<std::unique_ptr<InputDriver>> drivers_;
  std::unique_ptr<DeviceAssignment> assignment_;
  std::vector<DeviceEntry> devices_;
  std::vector<InputDriver*> device_drivers_;  // the driver of each entry of devices_
  struct PlayerPad {
    Gamepad last;
    std::uint32_t packet_number = 0;
  };
  PlayerPad pads_[4];
};

// The frame's default input-system factory: unless no_devices, the controller
// driver input_backend names ("sdl" or "xinput"; any other value: none) and
// the keyboard-and-mouse driver; always the nop driver.
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool no_devices);

}  // namespace rex::input
