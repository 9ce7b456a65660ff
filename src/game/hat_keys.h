#pragma once

// The game's internal hat names, and the hats whose text the string table keeps
// under a key of its own. Both are the game's data: these are the demo game's,
// and a build for the real game replaces them with the names of its string
// table and picture archive.

#include <array>

namespace dawnrecomp {

// Row k is hat id k + 1.
inline constexpr std::array<const char*, 45> kHatKeys = {
    "acorncap",  "aviator",    "beanie",    "bellhop",     "beret",    "bowler",    "cattail",
    "chefhat",   "cowboy",     "crown",     "deerstalker", "fez",      "fishbowl",  "flowerpot",
    "gardener",  "helmet",     "jester",    "kettle",      "lantern",  "mushroom",  "nightcap",
    "pilgrim",   "pinecone",   "propeller", "rainhood",    "sailor",   "sombrero",  "stovepipe",
    "sunvisor",  "teacup",     "tiara",     "toque",       "tricorn",  "turban",    "viking",
    "wizard",    "woolly",     "yurthat",   "zephyr",      "dawnhalo", "emberband", "frostspire",
    "gloomcowl", "stormcrest", "tidecrown"};

struct HatTextException {
  const char* hat_key;
  const char* text_key;
};

inline constexpr std::array<HatTextException, 10> kHatTextExceptions = {{
    {"chefhat", "Hat_Cook"},
    {"fishbowl", "Hat_Aquarium"},
    {"kettle", "Hat_Teapot"},
    {"yurthat", "Hat_Tent"},
    {"dawnhalo", "Hat_Legend_Dawn"},
    {"emberband", "Hat_Legend_Ember"},
    {"frostspire", "Hat_Legend_Frost"},
    {"gloomcowl", "Hat_Legend_Gloom"},
    {"stormcrest", "Hat_Legend_Storm"},
    {"tidecrown", "Hat_Legend_Tide"},
}};

}  // namespace dawnrecomp
