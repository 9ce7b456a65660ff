/*
 * Combines the devices of several drivers into the pads of up to four players. A refresh lists all
 * devices and remembers the driver of each; every player call then looks up its targets in that
 * list and asks their drivers. The mutex guards the lists, the assignment and the pad history, but
 * it is not held while drivers list devices or answer player calls. Player 0's GetState performs
 * the refresh, so the other players rely on it being polled.
 */
#include "rex/input/input_system.h"

#include <algorithm>
#include <cstdlib>

#include "rex/cvar.h"
#include "rex/input/mnk_input_driver.h"
#include "rex/input/nop_input_driver.h"
#include "rex/input/sdl_input_driver.h"
#include "rex/logging.h"
#include "rex/ui/window.h"

REX_DEFINE_FLAG(std::string, input_backend, "sdl", "Input",
                "Controller driver: sdl or xinput (both SDL game controllers here); any other "
                "value: keyboard only");

namespace rex::input {
namespace {

// Keeps the stick pushed further from the centre, whatever its direction: -20000 wins over 15000.
// A tie keeps a. The comparison is done in int because -32768 has no positive counterpart in 16
// bits.
std::int16_t FurthestAxis(std::int16_t a, std::int16_t b) {
  return std::abs(static_cast<int>(b)) > std::abs(static_cast<int>(a)) ? b : a;
}

void Merge(Gamepad& into, const Gamepad& pad) {
  into.buttons = static_cast<std::uint16_t>(into.buttons | pad.buttons);
  into.left_trigger = std::max(into.left_trigger, pad.left_trigger);
  into.right_trigger = std::max(into.right_trigger, pad.right_trigger);
  into.thumb_lx = FurthestAxis(into.thumb_lx, pad.thumb_lx);
  into.thumb_ly = FurthestAxis(into.thumb_ly, pad.thumb_ly);
  into.thumb_rx = FurthestAxis(into.thumb_rx, pad.thumb_rx);
  into.thumb_ry = FurthestAxis(into.thumb_ry, pad.thumb_ry);
}

bool SamePad(const Gamepad& a, const Gamepad& b) {
  return a.buttons == b.buttons && a.left_trigger == b.left_trigger &&
         a.right_trigger == b.right_trigger && a.thumb_lx == b.thumb_lx &&
         a.thumb_ly == b.thumb_ly && a.thumb_rx == b.thumb_rx && a.thumb_ry == b.thumb_ry;
}

constexpr std::uint32_t kPlayers = 4;

// A driver whose setup fails is logged and destroyed on return, so the system never sees it and
// start-up goes on.
template <typename Driver>
void AddIfSetUp(InputSystem& system, std::unique_ptr<Driver> driver, const char* what) {
  const std::uint32_t status = driver->Setup();
  if (status != kResultSuccess) {
    REXLOG_WARN("core", "Input: the {} driver did not start ({})", what, status);
    return;
  }
  system.AddDriver(std::move(driver));
}

}  // namespace

InputSystem::InputSystem() = default;

InputSystem::~InputSystem() = default;

// The callback holds the bare pointer, so the window has to be detached with null before it is
// destroyed. Without a callback, drivers count as active.
void InputSystem::AttachWindow(ui::Window* window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  for (const std::unique_ptr<InputDriver>& driver : drivers_) {
    if (window != nullptr) {
      driver->set_is_active_callback([window] { return window->has_focus(); });
    } else {
      driver->set_is_active_callback(nullptr);
    }
  }
}

void InputSystem::AddDriver(std::unique_ptr<InputDriver> driver) {
  std::lock_guard lock(mutex_);
  // A driver added after the window was attached gets the same callback here, so the order of the
  // two calls does not matter.
  if (window_ != nullptr) {
    driver->set_is_active_callback([window = window_] { return window->has_focus(); });
  }
  drivers_.push_back(std::move(driver));
}

void InputSystem::SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment) {
  std::lock_guard lock(mutex_);
  assignment_ = std::move(assignment);
  if (assignment_) {
    // The new assignment gets the current list at once instead of waiting for the next refresh.
    assignment_->UpdateDevices(devices_);
  }
}

std::vector<DeviceEntry> InputSystem::RefreshDevices() {
  std::vector<InputDriver*> drivers;
  {
    // Only the pointers are copied under the lock, so ListDevices runs without it. They stay valid
    // when drivers_ grows, because the drivers themselves do not move.
    std::lock_guard lock(mutex_);
    for (const std::unique_ptr<InputDriver>& driver : drivers_) {
      drivers.push_back(driver.get());
    }
  }
  std::vector<DeviceEntry> devices;
  std::vector<InputDriver*> owners;
  for (InputDriver* driver : drivers) {
    driver->ListDevices(devices);
    // Fills only the slots this driver just appended. If the first driver lists two devices and
    // the second one, owners becomes first, first, second, in step with devices.
    owners.resize(devices.size(), driver);
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // Each driver knows only its own devices, so the numbers across all of them are given here.
    devices[i].index = static_cast<std::uint32_t>(i);
  }
  std::lock_guard lock(mutex_);
  devices_ = devices;
  device_drivers_ = std::move(owners);
  if (assignment_) {
    assignment_->UpdateDevices(devices_);
  }
  return devices;
}

// With an assignment, a player may have several devices, and ids no longer in the list are
// skipped. Without one, player n simply gets device n. The targets are copied out so that callers
// can use them after the lock is gone.
std::vector<InputSystem::Target> InputSystem::TargetsOfPlayer(std::uint32_t player) {
  std::lock_guard lock(mutex_);
  std::vector<Target> targets;
  if (assignment_) {
    std::vector<DeviceId> ids;
    assignment_->DevicesOfPlayer(player, ids);
    for (const DeviceId id : ids) {
      for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].id == id) {
          targets.push_back({device_drivers_[i], id});
          break;
        }
      }
    }
  } else if (player < devices_.size()) {
    targets.push_back({device_drivers_[player], devices_[player].id});
  }
  return targets;
}

std::uint32_t InputSystem::GetState(std::uint32_t player, PadState* state) {
  if (player >= kPlayers) {
    return kResultDeviceNotConnected;
  }
  // One refresh per round of polling is enough, so only the first player triggers it.
  if (player == 0) {
    RefreshDevices();
  }
  std::uint32_t result = kResultDeviceNotConnected;
  bool any = false;
  Gamepad merged;
  for (const Target& target : TargetsOfPlayer(player)) {
    PadState pad;
    const std::uint32_t status = target.driver->GetState(target.device, &pad);
    if (status == kResultSuccess) {
      Merge(merged, pad.gamepad);
      // One answering device makes the call succeed. Failures matter only when none answers; then
      // the first status other than not connected is returned.
      any = true;
    } else if (!any && result == kResultDeviceNotConnected) {
      result = status;
    }
  }
  if (!any) {
    return result;
  }
  std::lock_guard lock(mutex_);
  PlayerPad& pad = pads_[player];
  // The packet number rises only when the merged pad changes, so a caller can tell from an equal
  // number that nothing moved. This happens even when state is null.
  if (!SamePad(pad.last, merged)) {
    pad.last = merged;
    ++pad.packet_number;
  }
  if (state != nullptr) {
    state->packet_number = pad.packet_number;
    state->gamepad = merged;
  }
  return kResultSuccess;
}

std::uint32_t InputSystem::SetState(std::uint32_t player, PadVibration* vibration) {
  if (player >= kPlayers) {
    return kResultDeviceNotConnected;
  }
  std::uint32_t result = kResultDeviceNotConnected;
  // Every device of the player gets the vibration, and one success is enough. If all fail, the
  // answer is not connected, whatever the drivers said.
  for (const Target& target : TargetsOfPlayer(player)) {
    if (target.driver->SetState(target.device, vibration) == kResultSuccess) {
      result = kResultSuccess;
    }
  }
  return result;
}

std::uint32_t InputSystem::GetCapabilities(std::uint32_t player, PadCapabilities* capabilities) {
  if (player >= kPlayers) {
    return kResultDeviceNotConnected;
  }
  std::uint32_t result = kResultDeviceNotConnected;
  for (const Target& target : TargetsOfPlayer(player)) {
    // The first device that answers describes the player; if none does, the last failure is
    // returned.
    result = target.driver->GetCapabilities(target.device, capabilities);
    if (result == kResultSuccess) {
      break;
    }
  }
  return result;
}

std::uint32_t InputSystem::GetKeystroke(std::uint32_t player, Keystroke* keystroke) {
  if (player >= kPlayers) {
    return kResultDeviceNotConnected;
  }
  std::uint32_t result = kResultDeviceNotConnected;
  for (const Target& target : TargetsOfPlayer(player)) {
    // Stops at the first waiting keystroke, so later devices are not asked in this call. A
    // connected but idle device turns the result from not connected into its own status, such as
    // kResultEmpty.
    const std::uint32_t status = target.driver->GetKeystroke(target.device, keystroke);
    if (status == kResultSuccess) {
      return status;
    }
    if (result == kResultDeviceNotConnected) {
      result = status;
    }
  }
  return result;
}

// The order of adding is the order in the device list. The controller driver comes before the
// keyboard, so without an assignment a connected controller gets the lower player number.
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool no_devices) {
  auto system = std::make_unique<InputSystem>();
  if (!no_devices) {
    const std::string backend = FLAGS_input_backend.Get();
    if (backend == "sdl") {
      AddIfSetUp(*system, std::make_unique<sdl::SdlInputDriver>(nullptr, 0), "controller");
    } else if (backend == "xinput") {
      AddIfSetUp(*system, std::make_unique<xinput::XinputInputDriver>(nullptr, 0), "controller");
    }
    AddIfSetUp(*system, std::make_unique<mnk::MnkInputDriver>(nullptr, 0), "keyboard");
  }
  // Added in every case, so the system has this driver even when no_devices is set or the others
  // fail to start.
  AddIfSetUp(*system, std::make_unique<nop::NopInputDriver>(nullptr, no_devices ? 0 : 1), "nop");
  return system;
}

}  // namespace rex::input
