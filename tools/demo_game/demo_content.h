#pragma once

// The demo game's content files: the two bitmap fonts in textures (DejaVu Sans
// Bold and DejaVu Sans, rendered when written), and the
// string table global.lxb of English and German under text, holding the names
// of items, levels, hats, stats and upgrades. The builders are also the
// fixture writers of the tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dawn::demo {

struct TextEntry {
  std::string key;    // its text id is the CRC-32 of the key
  std::string bytes;  // the string as stored, without its zero byte
};

// A global.lxb: 124 header bytes, the entry count, the entry table, the strings.
std::string GameTextFileBytes(const std::vector<TextEntry>& entries);

// One glyph-table entry; entry i stands for the character 33 + i (i below 94)
// or i - 33 (i from 194 to 288). An advance of 0 means no glyph.
struct FontEntry {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t advance = 0;
};

std::string FontGlyphTableBytes(std::uint8_t line_height, std::uint16_t space_advance,
                                const std::vector<FontEntry>& entries);

// Four bytes per texel as the font's coverage reads them: alpha, then three colours.
using Texel = std::array<std::uint8_t, 4>;

// A texture of 32-bit texels (row by row, width * height of them), stored in the
// console's tiled order when tiled is set.
std::string FontTextureBytes(int width, int height, bool tiled, const std::vector<Texel>& texels);

// Writes textures/ltnob.* and textures/bleeker.*, text/eng/global.lxb and
// text/ger/global.lxb into the game folder dir.
bool WriteDemoContent(const std::filesystem::path& dir, std::string& error);

}  // namespace dawn::demo
