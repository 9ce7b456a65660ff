#pragma once

// The upgrades of a playable figure, made from the game's own texts under a
// fixed layout of text keys, costs and flag bits. The upgrades provider builds
// one record per character and menu language and keeps it.

#include <functional>
#include <string>
#include <string_view>

#include "portal/game_content.h"

namespace dawnrecomp {

// The game text made plain: the three attack-button icons become words in the
// menus' language, other colour and icon markup is removed.
std::string PlainText(std::string_view game_text, bool german);

// PlainText of the key's game text; empty when the game has none.
std::string PlainGameText(std::string_view key, bool german);

// Publishes the upgrades provider, with a cache of its own, to the menus;
// menus_speak_german answers which language the menus speak at the time of a
// request. Called once at start, after the game text and the hats.
void InstallUpgrades(std::function<bool()> menus_speak_german);

}  // namespace dawnrecomp
