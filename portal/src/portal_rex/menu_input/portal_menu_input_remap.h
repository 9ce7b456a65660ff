#pragma once

// Button remapping (the pad_map_* flags) and vibration strength (pad_rumble_*),
// read on every call so a change applies at the next poll.

#include <cstdint>

#include "portal_rex/menu_input/portal_menu_input.h"

namespace brightkins::menu_input {

// Rebuilds the buttons and triggers the game sees when any source is remapped;
// leaves the pad alone otherwise.
void RemapButtons(rex::input::Gamepad& pad);

// Both motors scaled by the player's strength (pad_rumble_p1 for player 0,
// pad_rumble_p2 for every other player).
rex::input::PadVibration ScaledVibration(const rex::input::PadVibration& vibration,
                                         std::uint32_t player);

// A wrapper goes away: drops its pending pulse stops (waiting for one being
// sent) and the device records' pointers to it.
void ForgetDriver(const MenuInputDriver* owner);

}  // namespace brightkins::menu_input
