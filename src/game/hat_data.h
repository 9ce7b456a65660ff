#pragma once

// The game's hats: ids 1 to 45, each with the game's text parsed into a name and
// its stat bonuses. The hat provider builds a hat's record on first request and
// keeps it.

#include <cstdint>
#include <string_view>

#include "portal/game_content.h"

namespace dawnrecomp {

// The hat's internal key for ids 1 to 45, else null.
const char* HatKey(std::uint16_t hat_id);

// Name and bonuses from a hat's game text: colour markup removed, the first
// non-empty line the name, each later line's buff tokens its bonuses. Each
// bonus's value is the number written just before its own token. The picture
// key is left empty.
brightkins::HatInfo ParseHatText(std::string_view text);

// Publishes the hat provider, with a cache of its own, to the menus. Called once
// at start, after the game text is installed.
void InstallHats();

}  // namespace dawnrecomp
