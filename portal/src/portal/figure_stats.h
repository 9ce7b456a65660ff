#pragma once

// What the game saved about a figure inside its dump: experience and level,
// gold, nickname, hat, upgrades, play time and when it was last played.

#include <cstdint>
#include <optional>
#include <string>

#include "portal/figure_dump.h"

namespace brightkins::portal {

struct FigureDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
};

struct FigureStats {
  std::uint8_t level = 1;            // 1 to 20
  std::uint32_t xp = 0;              // experience
  std::uint32_t xp_level_start = 0;  // experience at which the level began
  std::uint32_t xp_next_level = 0;   // experience of the next level; 0 at level 20
  std::uint32_t gold = 0;
  std::string nickname;  // UTF-8
  std::uint32_t play_seconds = 0;
  std::uint16_t upgrade_flags = 0;  // bits 0-1 the chosen path, the others bought upgrades
  std::uint16_t hat = 0;            // 0 for none
  std::uint16_t hero_points = 0;
  std::uint8_t platforms = 0;                   // bit 0 Wii, bit 1 Xbox 360, bit 2 PS3
  std::optional<FigureDate> last_played;        // only when the stored date is plausible
  std::optional<std::uint8_t> extension_value;  // passed on unread
};

// Nothing when neither saved-data area passes its header check.
std::optional<FigureStats> ReadFigureStats(const FigureDump& dump);

// 0 when no path is chosen (bit 0 clear), else 2 when bit 1 is set, else 1.
int UpgradePath(const FigureStats& stats);
// The bought upgrades: the set bits other than the two path bits.
int UpgradeCount(const FigureStats& stats);

}  // namespace brightkins::portal
