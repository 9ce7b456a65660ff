#pragma once

// Stand-in for the menu input layer until it is merged: the same declarations,
// with no device behind them (no controllers, no keyboard device, no
// combinations).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "rex/input/input_types.h"

namespace brightkins {

enum MenuCombo : int {
  kPortalMenu = 0,
  kItemOff = 1,
  kPlayerMenu = 2,
  kSettingsMenu = 3,
};
using ComboHandler = std::function<void(rex::input::DeviceId device, std::uint32_t player)>;

void SetComboHandler(MenuCombo combo, ComboHandler handler);
void SetPortalMenuComboHandler(ComboHandler handler);
void SetMenuOpen(bool open);
bool IsMenuOpen();
bool SetMenuCloseHandler(std::function<void()> handler);
std::optional<rex::input::Gamepad> ReadDeviceState(rex::input::DeviceId device);
std::uint32_t PlayerOfDevice(rex::input::DeviceId device);
std::optional<rex::input::DeviceId> KeyboardDevice();
struct PlayerInputDevice {
  rex::input::DeviceId id = 0;
  bool keyboard = false;
  bool found = false;
};
PlayerInputDevice InputDeviceOfPlayer(std::uint32_t player);
std::vector<rex::input::DeviceId> ControllersOfPlayer(std::uint32_t player);
bool IsPortalMenuComboHeld(std::uint16_t held);

}  // namespace brightkins
