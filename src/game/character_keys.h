#pragma once

// The game's internal character names, the prefix of every upgrade text key of
// a character; row = toy id 0 to 32. Rows 16 and 28 are one character. They are
// the game's data: these are the demo game's, and a build for the real game
// replaces them with the names of its string table.

#include <array>

namespace dawnrecomp {

inline constexpr std::array<const char*, 33> kCharacterTextKeys = {
    "Bramble", "Cinder", "Drizzle", "Ember",   "Fennel", "Gale",   "Hollow",   "Ivy",     "Jasper",
    "Kestrel", "Lumen",  "Marrow",  "Nettle",  "Onyx",   "Pebble", "Quill",    "Rook",    "Sorrel",
    "Thistle", "Umber",  "Vesper",  "Wisp",    "Yarrow", "Zinnia", "Ashgrove", "Boulder", "Coralie",
    "Dusk",    "Rook",   "Flint",   "Glimmer", "Hearth", "Iris"};

}  // namespace dawnrecomp
