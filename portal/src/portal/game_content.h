#pragma once

// The game's own content as the menus receive it: its two bitmap fonts, the
// name and bonuses of a hat, and the upgrades of a figure. The application reads
// them from the game folder and hands them out as shared pointers to const
// records, so a record never changes once made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brightkins {

// The controller picture the settings menu draws its button labels on, with
// positions and radii in pixels of the picture.
struct ControllerPicture {
  struct Spot {
    std::string button;
    float x = 0;
    float y = 0;
    float radius = 0;
  };
  std::string picture_name;
  float width = 0;
  float height = 0;
  std::vector<Spot> spots;
};

// One coverage image: one byte per pixel, rows top to bottom, width bytes a row.
struct GameFontPage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> coverage;
};

// One character of a game font and its rectangle on a page.
struct GameFontGlyph {
  std::int32_t codepoint = 0;  // 32 to 126 and 161 to 255
  float advance = 0;           // pixels
  float offset_x = 0;
  float offset_y = 0;  // added to the baseline measured from the glyph
  std::int32_t page = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
static_assert(sizeof(GameFontGlyph) == 36);

struct GameFont {
  float line_height = 0;  // pixel height of a text line
  float baseline = 0;     // from the top of a line down to the baseline
  std::vector<GameFontPage> pages;
  std::vector<GameFontGlyph> glyphs;  // table order, the space first
};

// The game's title font ("ltnob") and body font ("bleeker"); either is empty
// when it could not be read.
struct GameFonts {
  std::shared_ptr<const GameFont> title;
  std::shared_ptr<const GameFont> body;
};

struct HatBonus {
  std::string label;  // the game's name of the stat; empty when it has none
  float value = 0;
  std::string stat_key;  // "stat:" + buff name, also a picture name
};

struct HatInfo {
  std::string name;         // empty when the game has no text for the hat
  std::string picture_key;  // "hat:" + the hat's key
  std::vector<HatBonus> bonuses;
};

// Upgrade group kinds.
inline constexpr std::uint32_t kUpgradeKindAttacks = 0;
inline constexpr std::uint32_t kUpgradeKindBasic = 1;
inline constexpr std::uint32_t kUpgradeKindPath = 2;
inline constexpr std::uint32_t kUpgradeKindLast = 3;

struct UpgradeInfo {
  std::string name;
  std::string description;
  std::int32_t cost = 0;
  // Bit of the figure's upgrade flags that marks the upgrade as owned; -1 for attacks.
  std::int32_t flag_bit = -1;
  // For path upgrades, the owned bit when this path is not the figure's chosen
  // one; -1 for every other entry.
  std::int32_t other_path_flag_bit = -1;
  std::string picture;  // a name for the picture-by-name provider
};

struct UpgradeGroup {
  std::uint32_t kind = kUpgradeKindAttacks;
  std::string name;         // a path's name; empty for the other kinds
  std::string description;  // a path's description; empty for the other kinds
  std::vector<UpgradeInfo> upgrades;
};

struct FigureUpgrades {
  std::vector<UpgradeGroup> groups;
};

}  // namespace brightkins
