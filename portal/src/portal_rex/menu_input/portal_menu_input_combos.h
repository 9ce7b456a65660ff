#pragma once

// The button entries of the four *_buttons flags and the per-device detector
// that turns pad states into fired combinations, keeping the buttons of a
// forming combination from the game.

#include <cstdint>
#include <string>
#include <vector>

#include "portal_rex/menu_input/portal_menu_input_state.h"

namespace brightkins::menu_input {

// Appends the valid entries of one flag's text ("guide,back+start,hold_back");
// warns about each invalid one.
void ParseEntries(const std::string& text, MenuCombo combo, std::vector<ButtonEntry>& out);

// The entries of the four flags in flag order (the detector's tie-break),
// parsed again only when a flag's text changed. Caller holds the lock.
const std::vector<ButtonEntry>& ButtonEntries(State& state);

// One poll of one device. withhold (may be null) is set when the game must see
// an empty pad for release; buttons (may be null) receives what the game may
// see. True when a combination fired that the game must not see; its handler
// has then been called, outside the lock.
bool DetectCombos(MenuInputDriver& driver, rex::input::DeviceId device,
                  const rex::input::Gamepad& raw, bool* withhold, std::uint16_t* buttons);

}  // namespace brightkins::menu_input
