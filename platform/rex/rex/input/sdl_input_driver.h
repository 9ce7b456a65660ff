#pragma once

// Game controllers through SDL2's game-controller layer, reported in the
// XInput layout: buttons as input_types.h's bits, sticks with up positive,
// triggers 0-255. Devices are found again on every ListDevices, so controllers
// may come and go at any time; names are SDL's.
//
// Choices of this platform:
// - A device id comes from the controller's SDL GUID and serial number (and its
//   count among identical controllers connected at once), so a controller that
//   is unplugged and plugged in again keeps its id.
// - The guide button is reported only while the flag guide_button is true.
// - Vibration lasts until changed, or at most 65 seconds (SDL's limit).
// - Controllers deliver no keystrokes (kResultEmpty).

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

#include "rex/input/input_driver.h"

namespace rex::input::sdl {

class SdlInputDriver : public InputDriver {
 public:
  SdlInputDriver(ui::Window* window, std::size_t window_z_order);
  ~SdlInputDriver() override;

  std::uint32_t Setup() override;
  void ListDevices(std::vector<DeviceEntry>& devices) override;
  std::uint32_t GetState(DeviceId device, PadState* state) override;
  std::uint32_t GetCapabilities(DeviceId device, PadCapabilities* capabilities) override;
  std::uint32_t SetState(DeviceId device, PadVibration* vibration) override;
  std::uint32_t GetKeystroke(DeviceId device, Keystroke* keystroke) override;

 private:
  struct Controller {
    SDL_GameController* handle = nullptr;
    SDL_JoystickID instance = -1;
    DeviceId id = 0;
    std::string name;
    std::uint32_t packet_number = 0;
    Gamepad last;
  };
  void RefreshLocked();
  Controller* FindLocked(DeviceId device);
  DeviceId MakeIdLocked(SDL_GameController* handle) const;

  std::mutex mutex_;
  bool initialized_ = false;
  std::vector<Controller> controllers_;
};

}  // namespace rex::input::sdl

namespace rex::input::xinput {

// XInput controllers are SDL game controllers on this platform.
class XinputInputDriver final : public sdl::SdlInputDriver {
 public:
  using SdlInputDriver::SdlInputDriver;
};

}  // namespace rex::input::xinput
