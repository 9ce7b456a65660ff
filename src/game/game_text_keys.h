#pragma once

// The text keys under which the game's string table names the magic items and
// the adventure packs (their level's name). The keys of the items 201, 204 and
// 207 are the game's own data: these are the demo game's, and a build for the
// real game replaces them with the keys of its string table.

#include <array>
#include <cstdint>

namespace dawnrecomp {

struct ToyTextKey {
  std::uint16_t toy_id;
  const char* text_key;
};

inline constexpr std::array<ToyTextKey, 13> kToyTextKeys = {{
    {200, "Anvil"},
    {201, "TreasureHunter"},
    {202, "Regeneration"},
    {203, "Pirates"},
    {204, "ElementCharm"},
    {205, "Shield"},
    {206, "Potion"},
    {207, "ElementStone"},
    {300, "Level_046"},
    {301, "Level_003"},
    {302, "Level_008"},
    {303, "Level_036"},
    {304, "PvP_Level_009"},
}};

}  // namespace dawnrecomp
