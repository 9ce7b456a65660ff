/*
 * Constant tables of picture names, read through two lookups that return null for a number they do
 * not know. One lookup goes from toy id to character key, the other from row index to an archive
 * and its two strips. Everything returned points into static data, so callers may keep the
 * pointers and must not free them.
 */
#include "game/ui_picture_keys.h"

#include <array>

namespace dawnrecomp {
namespace {

// The position is the toy id, so the order is part of the data: inserting a name in the middle
// would rename every character after it. The size is fixed at 33; a missing name would still
// compile and leave a null at the end.
constexpr std::array<const char*, 33> kCharacterKeys = {
    "emberclaw",   "tidefin",    "bramblehorn", "sparkwing",  "quarrytusk", "gloomveil",
    "sunmane",     "frostquill", "cindertail",  "marshhop",   "stormcrest", "dustrunner",
    "ironbark",    "mistlynx",   "ashburrow",   "reefguard",  "thornback",  "voltmoth",
    "pebblefist",  "shadeowl",   "glintscale",  "rootstride", "blazehound", "coralpike",
    "galefeather", "mossback",   "zapfang",     "cragjaw",    "duskcreep",  "shimmerfox",
    "flintpaw",    "hollowhorn", "brinefang"};

struct FixedKey {
  std::uint16_t toy_id;
  const char* key;
};

// Toy ids beyond the dense table, searched one by one. An id below 33 would have no effect here,
// because CharacterPictureKey answers those from kCharacterKeys first.
constexpr std::array<FixedKey, 4> kFixedKeys = {{
    {404, "emberclaw_legend"},
    {416, "tidefin_legend"},
    {419, "stormcrest_legend"},
    {430, "ironbark_legend"},
}};

// Rows follow the order of kCharacterKeys except at index 28, where that table has "duskcreep" and
// this one repeats "thornback". A row index therefore cannot be replaced by a search for the
// character's key. When adding a row, raise kUpgradePictureRowCount with it: too small a count
// does not compile, too large a one leaves rows of null pointers.
constexpr std::array<UpgradePictureRow, kUpgradePictureRowCount> kUpgradeRows = {{
    {"emberclaw", "emberclaw_upgrades_path1", "emberclaw_upgrades_path2"},
    {"tidefin", "tidefin_upgrades_path1", "tidefin_upgrades_path2"},
    {"bramblehorn", "bramblehorn_upgrades_path1", "bramblehorn_upgrades_path2"},
    {"sparkwing", "sparkwing_upgrades_path1", "sparkwing_upgrades_path2"},
    {"quarrytusk", "quarrytusk_upgrades_path1", "quarrytusk_upgrades_path2"},
    {"gloomveil", "gloomveil_upgrades_path1", "gloomveil_upgrades_path2"},
    {"sunmane", "sunmane_upgrades_path1", "sunmane_upgrades_path2"},
    {"frostquill", "frostquill_upgrades_path1", "frostquill_upgrades_path2"},
    {"cindertail", "cindertail_upgrades_path1", "cindertail_upgrades_path2"},
    {"marshhop", "marshhop_upgrades_path1", "marshhop_upgrades_path2"},
    {"stormcrest", "stormcrest_upgrades_path1", "stormcrest_upgrades_path2"},
    {"dustrunner", "dustrunner_upgrades_path1", "dustrunner_upgrades_path2"},
    {"ironbark", "ironbark_upgrades_path1", "ironbark_upgrades_path2"},
    {"mistlynx", "mistlynx_upgrades_path1", "mistlynx_upgrades_path2"},
    {"ashburrow", "ashburrow_upgrades_path1", "ashburrow_upgrades_path2"},
    {"reefguard", "reefguard_upgrades_path1", "reefguard_upgrades_path2"},
    {"thornback", "thornback_upgrades_path1", "thornback_upgrades_path2"},
    {"voltmoth", "voltmoth_upgrades_path1", "voltmoth_upgrades_path2"},
    {"pebblefist", "pebblefist_upgrades_path1", "pebblefist_upgrades_path2"},
    {"shadeowl", "shadeowl_upgrades_path1", "shadeowl_upgrades_path2"},
    {"glintscale", "glintscale_upgrades_path1", "glintscale_upgrades_path2"},
    {"rootstride", "rootstride_upgrades_path1", "rootstride_upgrades_path2"},
    {"blazehound", "blazehound_upgrades_path1", "blazehound_upgrades_path2"},
    {"coralpike", "coralpike_upgrades_path1", "coralpike_upgrades_path2"},
    {"galefeather", "galefeather_upgrades_path1", "galefeather_upgrades_path2"},
    {"mossback", "mossback_upgrades_path1", "mossback_upgrades_path2"},
    {"zapfang", "zapfang_upgrades_path1", "zapfang_upgrades_path2"},
    {"cragjaw", "cragjaw_upgrades_path1", "cragjaw_upgrades_path2"},
    // The second form of row 16's character shares its strips.
    {"thornback", "thornback_upgrades_path1", "thornback_upgrades_path2"},
    {"shimmerfox", "shimmerfox_upgrades_path1", "shimmerfox_upgrades_path2"},
    {"flintpaw", "flintpaw_upgrades_path1", "flintpaw_upgrades_path2"},
    {"hollowhorn", "hollowhorn_upgrades_path1", "hollowhorn_upgrades_path2"},
    {"brinefang", "brinefang_upgrades_path1", "brinefang_upgrades_path2"},
}};

}  // namespace

// Tries the dense table by index, then the fixed ids. For example 16 gives "thornback", 404 gives
// "emberclaw_legend", and 33 is in neither table and gives null.
const char* CharacterPictureKey(std::uint16_t toy_id) {
  if (toy_id < kCharacterKeys.size()) {
    return kCharacterKeys[toy_id];
  }
  for (const FixedKey& fixed : kFixedKeys) {
    if (fixed.toy_id == toy_id) {
      return fixed.key;
    }
  }
  return nullptr;
}

const UpgradePictureRow* UpgradePictureRowAt(std::uint16_t index) {
  // The index is unsigned, so the upper bound is the only check needed: 32 is the last row and 33
  // gives null.
  if (index >= kUpgradeRows.size()) {
    return nullptr;
  }
  return &kUpgradeRows[index];
}

}  // namespace dawnrecomp
