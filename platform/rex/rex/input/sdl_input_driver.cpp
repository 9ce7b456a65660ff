/*
 * Keeps a list of opened SDL controllers and translates their state into pads. ListDevices brings
 * the list up to date, closing detached controllers and opening new ones, so a controller can be
 * polled only after a listing has found it. The per-device calls look the id up in that list and
 * answer not connected when it is missing, as they also do before Setup has succeeded, because the
 * list is then empty. One mutex guards the list and its handles; methods ending in Locked expect
 * it to be held.
 */
#include "rex/input/sdl_input_driver.h"

#include <algorithm>
#include <cstring>

#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(bool, guide_button, false, "Input", "Report the controllers' guide button");

namespace rex::input::sdl {
namespace {

struct ButtonBit {
  SDL_GameControllerButton button;
  std::uint16_t bit;
};

constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kButtonDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kButtonDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kButtonDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kButtonDpadRight},
    {SDL_CONTROLLER_BUTTON_START, kButtonStart},
    {SDL_CONTROLLER_BUTTON_BACK, kButtonBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kButtonLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kButtonRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kButtonLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kButtonRightShoulder},
    {SDL_CONTROLLER_BUTTON_GUIDE, kButtonGuide},
    {SDL_CONTROLLER_BUTTON_A, kButtonA},
    {SDL_CONTROLLER_BUTTON_B, kButtonB},
    {SDL_CONTROLLER_BUTTON_X, kButtonX},
    {SDL_CONTROLLER_BUTTON_Y, kButtonY},
};

std::int16_t Axis(SDL_GameController* handle, SDL_GameControllerAxis axis) {
  return SDL_GameControllerGetAxis(handle, axis);
}

// SDL's y axes grow downwards; XInput's grow upwards.
std::int16_t Upwards(std::int16_t value) {
  // Negating as int and then clamping matters for -32768: its negation, 32768, does not fit 16
  // bits and becomes 32767.
  return static_cast<std::int16_t>(std::clamp(-static_cast<int>(value), -32768, 32767));
}

// Dropping 7 bits maps SDL's 0 to 32767 onto 0 to 255: 32767 gives 255, 16384 gives 128, and
// values below 128 give 0.
std::uint8_t Trigger(std::int16_t value) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 32767) >> 7);
}

// The caller passes the hash so far, so several pieces of data chain into one value. The product
// wraps at 64 bits, as the algorithm expects.
std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ bytes[i]) * 0x100000001B3ULL;
  }
  return hash;
}

}  // namespace

SdlInputDriver::SdlInputDriver(ui::Window* window, std::size_t window_z_order)
    : InputDriver(window, window_z_order) {}

// Handles are closed while the subsystem still runs. SDL counts subsystem starts, so the single
// quit here matches the single start that Setup allows.
SdlInputDriver::~SdlInputDriver() {
  std::lock_guard lock(mutex_);
  for (const Controller& controller : controllers_) {
    SDL_GameControllerClose(controller.handle);
  }
  if (initialized_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
}

std::uint32_t SdlInputDriver::Setup() {
  std::lock_guard lock(mutex_);
  if (initialized_) {
    return kResultSuccess;
  }
  // Without this hint SDL drops controller input while the application is in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    REXLOG_ERROR("core", "Input (sdl): game controllers do not start: {}", SDL_GetError());
    return 1;
  }
  initialized_ = true;
  return kResultSuccess;
}

// Hashes the GUID, then the serial number if SDL knows one, and counts up past 0 and past ids in
// use. Two identical controllers without serials thus get h and h + 1. Call it before the new
// controller joins controllers_.
DeviceId SdlInputDriver::MakeIdLocked(SDL_GameController* handle) const {
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(handle);
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
  std::uint64_t hash = Fnv1a(guid.data, sizeof guid.data, 0xCBF29CE484222325ULL);
  if (const char* serial = SDL_GameControllerGetSerial(handle)) {
    hash = Fnv1a(serial, std::char_traits<char>::length(serial), hash);
  }
  // Identical controllers connected together differ by their count.
  for (DeviceId candidate = hash;; ++candidate) {
    const bool taken = candidate == 0 ||
                       std::any_of(controllers_.begin(), controllers_.end(),
                                   [candidate](const Controller& c) { return c.id == candidate; });
    if (!taken) {
      return candidate;
    }
  }
}

// Detached controllers leave first, which frees their ids, so one that was unplugged and came back
// between two listings can get its former id again.
void SdlInputDriver::RefreshLocked() {
  SDL_GameControllerUpdate();
  for (auto it = controllers_.begin(); it != controllers_.end();) {
    if (SDL_GameControllerGetAttached(it->handle)) {
      ++it;
      continue;
    }
    REXLOG_INFO("core", "Input (sdl): {} disconnected", it->name);
    SDL_GameControllerClose(it->handle);
    it = controllers_.erase(it);
  }
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index)) {
      continue;
    }
    // Device indexes shift as controllers come and go, while the instance id stays with one
    // connection, so it tells which are open already.
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (std::any_of(controllers_.begin(), controllers_.end(),
                    [instance](const Controller& c) { return c.instance == instance; })) {
      continue;
    }
    SDL_GameController* handle = SDL_GameControllerOpen(index);
    // A controller that does not open is left out and tried again at the next listing.
    if (handle == nullptr) {
      continue;
    }
    const char* name = SDL_GameControllerName(handle);
    Controller controller;
    controller.handle = handle;
    controller.instance = instance;
    controller.id = MakeIdLocked(handle);
    controller.name = name != nullptr ? name : "Game controller";
    REXLOG_INFO("core", "Input (sdl): {} connected", controller.name);
    controllers_.push_back(std::move(controller));
  }
}

// The result points into controllers_, so it is valid only while the mutex is held and the list
// unchanged.
SdlInputDriver::Controller* SdlInputDriver::FindLocked(DeviceId device) {
  const auto found = std::find_if(controllers_.begin(), controllers_.end(),
                                  [device](const Controller& c) { return c.id == device; });
  return found == controllers_.end() ? nullptr : &*found;
}

void SdlInputDriver::ListDevices(std::vector<DeviceEntry>& devices) {
  std::lock_guard lock(mutex_);
  if (!initialized_) {
    return;
  }
  RefreshLocked();
  for (const Controller& controller : controllers_) {
    DeviceEntry entry;
    entry.id = controller.id;
    entry.name = controller.name;
    entry.detail = "sdl";
    devices.push_back(std::move(entry));
  }
}

std::uint32_t SdlInputDriver::GetState(DeviceId device, PadState* state) {
  std::lock_guard lock(mutex_);
  Controller* controller = FindLocked(device);
  if (controller == nullptr) {
    return kResultDeviceNotConnected;
  }
  SDL_GameControllerUpdate();
  // A controller may detach after the last listing; its entry stays until the next refresh, so
  // this check answers for it.
  if (!SDL_GameControllerGetAttached(controller->handle)) {
    return kResultDeviceNotConnected;
  }
  Gamepad pad;
  const bool guide = FLAGS_guide_button.Get();
  for (const ButtonBit& button : kButtons) {
    if ((button.bit != kButtonGuide || guide) &&
        SDL_GameControllerGetButton(controller->handle, button.button) != 0) {
      pad.buttons = static_cast<std::uint16_t>(pad.buttons | button.bit);
    }
  }
  pad.left_trigger = Trigger(Axis(controller->handle, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  pad.right_trigger = Trigger(Axis(controller->handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  pad.thumb_lx = Axis(controller->handle, SDL_CONTROLLER_AXIS_LEFTX);
  pad.thumb_ly = Upwards(Axis(controller->handle, SDL_CONTROLLER_AXIS_LEFTY));
  pad.thumb_rx = Axis(controller->handle, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.thumb_ry = Upwards(Axis(controller->handle, SDL_CONTROLLER_AXIS_RIGHTY));
  // The number starts at 0 when the controller is opened; a reconnected one gets a new record and
  // starts over.
  if (std::memcmp(&pad, &controller->last, sizeof pad) != 0) {
    controller->last = pad;
    ++controller->packet_number;
  }
  if (state != nullptr) {
    state->packet_number = controller->packet_number;
    state->gamepad = pad;
  }
  return kResultSuccess;
}

std::uint32_t SdlInputDriver::GetCapabilities(DeviceId device, PadCapabilities* capabilities) {
  std::lock_guard lock(mutex_);
  Controller* controller = FindLocked(device);
  if (controller == nullptr) {
    return kResultDeviceNotConnected;
  }
  if (capabilities != nullptr) {
    // 0xF3FF is all GamepadButton bits except the guide's 0x0400; with the flag set the mask
    // becomes 0xF7FF.
    const std::uint16_t guide = FLAGS_guide_button.Get() ? kButtonGuide : 0;
    *capabilities = FullPadCapabilities(static_cast<std::uint16_t>(0xF3FF | guide),
                                        SDL_GameControllerHasRumble(controller->handle));
  }
  return kResultSuccess;
}

std::uint32_t SdlInputDriver::SetState(DeviceId device, PadVibration* vibration) {
  std::lock_guard lock(mutex_);
  Controller* controller = FindLocked(device);
  if (controller == nullptr) {
    return kResultDeviceNotConnected;
  }
  // The duration is in milliseconds, so 0xFFFF is 65.535 seconds. A new call replaces the running
  // vibration, and zero speeds stop it.
  if (vibration != nullptr) {
    SDL_GameControllerRumble(controller->handle, vibration->left_motor_speed,
                             vibration->right_motor_speed, 0xFFFF);
  }
  return kResultSuccess;
}

std::uint32_t SdlInputDriver::GetKeystroke(DeviceId device, Keystroke* /*keystroke*/) {
  std::lock_guard lock(mutex_);
  return FindLocked(device) == nullptr ? kResultDeviceNotConnected : kResultEmpty;
}

}  // namespace rex::input::sdl
