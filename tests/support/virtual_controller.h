#pragma once

// A controller plugged into SDL's virtual joystick driver, for the suites that
// drive the real SDL controller driver (header-only: they link SDL2 already).

#include <SDL.h>

namespace dawn::test {

using VirtualRumble = int(SDLCALL*)(void* userdata, Uint16 low, Uint16 high);

// The new joystick's device index, or -1 (SDL_GetError tells why).
inline int AttachVirtualController(const char* name, void* userdata, VirtualRumble rumble) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  // Masks make SDL map the controls in its own order (button i is SDL button i).
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = name;
  desc.userdata = userdata;
  desc.Rumble = rumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace dawn::test
