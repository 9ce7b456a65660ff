#pragma once

// The game's own names for the pictures of its characters, as its archives
// store them. Only the real game can supply the true values; the demo game
// writes its archives under these same names.

#include <cstdint>

namespace dawnrecomp {

// The lower-case internal name of a character: toy ids 0 to 32 and the four
// toy ids 404, 416, 419 and 430. Null for any other toy id. Its portrait is
// "toy_" + key + "_hud".
const char* CharacterPictureKey(std::uint16_t toy_id);

// A character's own archive (base name, in models/characters/minionsmonsters)
// and its two strips, each showing the three upgrades of one path side by side.
struct UpgradePictureRow {
  const char* archive;
  const char* strip_a;
  const char* strip_b;
};

inline constexpr std::uint16_t kUpgradePictureRowCount = 33;

// Row index of an upgrade picture index (0 to 32); null for any other index.
const UpgradePictureRow* UpgradePictureRowAt(std::uint16_t index);

}  // namespace dawnrecomp
