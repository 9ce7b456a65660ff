#pragma once

// The rows of the portal menu's options screen: leaving the game (players 2 to
// 4), showing or hiding each game's tab, and listing only the player's own
// figures. The choices are stored in the settings file at once.

#include <cstdint>
#include <string>
#include <vector>

namespace brightkins {

enum MenuOptionKind : std::int32_t {
  kOptionLeave = 0,
  kOptionShowGame = 1,
  kOptionOwnedOnly = 2,
};

struct MenuOption {
  std::int32_t kind = kOptionLeave;
  std::string game;  // the game of a show-or-hide row
};

std::vector<MenuOption> BuildMenuOptions(std::uint32_t player);
bool IsGameShown(const std::string& game);

}  // namespace brightkins
