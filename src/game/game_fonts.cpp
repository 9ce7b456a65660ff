/*
 * Builds fonts from pairs of files, a glyph table and a texture. LoadGameFonts loads two fonts
 * through LoadFont, which hands the bytes of both files to ParseGameFont. There ReadTexture checks
 * the headers and finds the texels, CoveragePage turns them into one coverage byte per pixel,
 * AddGlyphs cuts the glyph boxes out of that page, and Baseline measures the letter H on it. Each
 * step needs the result of the one before, and bad data ends in a null font with a problem text.
 */
#include "game/game_fonts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "game/game_files.h"
#include "portal/path_names.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

using brightkins::GameFont;
using brightkins::GameFontGlyph;
using brightkins::GameFontPage;

constexpr std::uint64_t kGlyphTableMinSize = 12;
constexpr std::uint64_t kLineHeightOffset = 2;
constexpr std::uint64_t kSpaceAdvanceOffset = 8;
constexpr std::uint64_t kFirstEntryOffset = 12;
constexpr std::uint64_t kEntrySize = 8;
constexpr std::array<std::uint8_t, 8> kTextureMarker = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
constexpr std::array<std::uint8_t, 4> kDataHeader = {'S', 'Y', 'H', 'P'};
constexpr std::uint64_t kHeaderSize = 20;
constexpr std::uint8_t kFormat8888 = 6;
constexpr std::uint64_t kTexelSize = 4;
constexpr std::int32_t kCodeOfH = 72;
constexpr std::uint8_t kInkedCoverage = 128;

// The texels are a view into the file's bytes, so a Texture must not outlive the buffer it was
// read from.
struct Texture {
  bool tiled = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::span<const std::uint8_t> texels;
};

// Holds either a texture or the reason why there is none.
struct TextureResult {
  std::optional<Texture> texture;
  std::string problem;
};

// Gives the offset of the first occurrence only.
std::optional<std::uint64_t> Find(std::span<const std::uint8_t> data,
                                  std::span<const std::uint8_t> pattern) {
  const auto found = std::search(data.begin(), data.end(), pattern.begin(), pattern.end());
  if (found == data.end()) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(found - data.begin());
}

TextureResult ReadTexture(std::span<const std::uint8_t> file) {
  const auto marker = Find(file, kTextureMarker);
  if (!marker) {
    return {std::nullopt, "no texture marker"};
  }
  if (*marker + kHeaderSize > file.size()) {
    return {std::nullopt, "texture header cut short"};
  }
  const auto data_header = Find(file, kDataHeader);
  if (!data_header) {
    return {std::nullopt, "no texel data header"};
  }
  if (*data_header + kHeaderSize > file.size()) {
    return {std::nullopt, "data header cut short"};
  }
  if ((file[*marker + 15] & 0x3F) != kFormat8888) {
    return {std::nullopt, "texel format is not 6"};
  }

  // The checks above guarantee 20 bytes from each header's start, so these reads always have a
  // value.
  const std::uint32_t size = *ReadBigEndian32(file, *marker + 16);
  const std::uint64_t data_offset = *ReadBigEndian32(file, *data_header + 8);
  const std::uint64_t data_size = *ReadBigEndian32(file, *data_header + 16);
  if (data_offset > file.size() || data_size > file.size() - data_offset) {
    return {std::nullopt, "texel data lies outside the file"};
  }
  Texture texture;
  texture.tiled = (file[*marker + 8] & 0x80) != 0;
  // Both sizes are stored less one, in 13 bits each: 0x000FE0FF has 255 in the low bits and 127
  // above them, a texture of 256 by 128.
  texture.width = static_cast<std::int32_t>(size & 0x1FFF) + 1;
  texture.height = static_cast<std::int32_t>((size >> 13) & 0x1FFF) + 1;
  texture.texels = file.subspan(data_offset, data_size);
  // Every texel has bytes of its own in either layout: a shorter texture cannot
  // be whole, and is refused before the page is allocated.
  const std::uint64_t needed =
      std::uint64_t(texture.width) * std::uint64_t(texture.height) * kTexelSize;
  if (data_size < needed) {
    return {std::nullopt, "texel data shorter than the texture"};
  }
  return {texture, {}};
}

// Byte offset of a texel. A tiled texture is stored in blocks of 32 by 32 texels, 4096 bytes each,
// with the texels inside a block interleaved. For x 37, y 3 and width 64 the block is number 1
// (4096), the row gives 272, and the column bits give 4 and 32, together 4404.
std::uint64_t TexelOffset(const Texture& texture, std::uint64_t x, std::uint64_t y) {
  if (!texture.tiled) {
    return (y * std::uint64_t(texture.width) + x) * kTexelSize;
  }
  const std::uint64_t tile_row = y >> 5;
  const std::uint64_t row_bits = ((y & 0x1E) << 7) | ((y << 4) & 0x10);
  const std::uint64_t column_group = (y >> 2) & 2;
  // Rounded up to whole blocks: a width of 100 takes 4 of them.
  const std::uint64_t tiles_across = (std::uint64_t(texture.width) + 31) >> 5;
  return ((tiles_across * tile_row + (x >> 5)) << 12) | ((x * 4) & 0x0C) | row_bits |
         ((x * 8) & 0x20) | ((((x >> 3) + column_group) << 6) & 0xFF);
}

std::optional<GameFontPage> CoveragePage(const Texture& texture) {
  GameFontPage page;
  page.width = texture.width;
  page.height = texture.height;
  page.coverage.resize(std::size_t(texture.width) * std::size_t(texture.height));
  std::size_t pixel = 0;
  for (std::int32_t y = 0; y < texture.height; ++y) {
    for (std::int32_t x = 0; x < texture.width; ++x) {
      const std::uint64_t offset = TexelOffset(texture, std::uint64_t(x), std::uint64_t(y));
      // The size check in ReadTexture does not cover this case: a tiled texture whose sides are
      // not multiples of 32 has offsets beyond width * height * 4.
      if (offset + kTexelSize > texture.texels.size()) {
        return std::nullopt;
      }
      const std::uint8_t* t = texture.texels.data() + offset;
      const unsigned colour = std::max({t[1], t[2], t[3]});
      // The brightest of the last three bytes, scaled by the first: 200 with a first byte of 128
      // gives 100.
      page.coverage[pixel++] = static_cast<std::uint8_t>(colour * t[0] / 255);
    }
  }
  return page;
}

// The character an entry of the glyph table stands for, or none.
std::optional<std::int32_t> EntryCode(std::uint64_t entry) {
  // Entries 0 to 93 are the codes 33 to 126, and entries 194 to 288 are 161 to 255. Entries
  // between or after these stand for no character.
  if (entry <= 93) {
    return static_cast<std::int32_t>(33 + entry);
  }
  if (entry >= 194 && entry <= 288) {
    return static_cast<std::int32_t>(entry - 33);
  }
  return std::nullopt;
}

// Needs the page and the line height already set in the font, since each glyph box is clipped
// against them.
void AddGlyphs(std::span<const std::uint8_t> table, GameFont& font) {
  const GameFontPage& page = font.pages.front();
  const auto line_height = static_cast<std::int32_t>(font.line_height);
  // An incomplete entry at the end of the table is ignored.
  for (std::uint64_t i = 0; kFirstEntryOffset + kEntrySize * (i + 1) <= table.size(); ++i) {
    const std::uint64_t entry = kFirstEntryOffset + kEntrySize * i;
    const std::optional<std::int32_t> code = EntryCode(i);
    const std::uint8_t advance = table[entry + 5];
    if (!code || advance == 0) {
      continue;
    }
    const std::int32_t x = *ReadBigEndian16(table, entry);
    const std::int32_t y = *ReadBigEndian16(table, entry + 2);
    // A glyph that starts outside the page is skipped, so the clipped sizes below cannot become
    // negative.
    if (x >= page.width || y >= page.height) {
      continue;
    }
    const std::uint8_t width_byte = table[entry + 4];
    // The width byte counts only from 1 to the advance. With an advance of 10, a byte of 7 gives
    // 7, while 0 or 12 gives 10.
    const std::int32_t width = width_byte >= 1 && width_byte <= advance ? width_byte : advance;
    GameFontGlyph glyph;
    glyph.codepoint = *code;
    glyph.advance = advance;
    glyph.x = x;
    glyph.y = y;
    glyph.width = std::min(page.width - x, width);
    glyph.height = std::min(page.height - y, line_height);
    font.glyphs.push_back(glyph);
  }
}

bool RowInked(const GameFontPage& page, const GameFontGlyph& glyph, std::int32_t row) {
  // The page is stored row by row. AddGlyphs clipped the box to the page, so the range stays
  // inside the coverage for any row below the glyph's height.
  const auto begin = page.coverage.begin() + (glyph.y + row) * page.width + glyph.x;
  return std::any_of(begin, begin + glyph.width,
                     [](std::uint8_t coverage) { return coverage >= kInkedCoverage; });
}

// The row under the lowest inked row of the letter H, else 0.8 line heights.
float Baseline(const GameFont& font) {
  const auto h = std::find_if(font.glyphs.begin(), font.glyphs.end(), [](const auto& glyph) {
    return glyph.codepoint == kCodeOfH && glyph.width > 0 && glyph.height > 0;
  });
  if (h != font.glyphs.end()) {
    // Searched from the bottom up: if row 19 is the lowest with ink, the baseline is 20 plus the
    // glyph's offset.
    for (std::int32_t row = h->height - 1; row >= 0; --row) {
      if (RowInked(font.pages.front(), *h, row)) {
        return static_cast<float>(row + 1) + h->offset_y;
      }
    }
  }
  return 0.8f * font.line_height;
}

}  // namespace

ParsedFont ParseGameFont(std::span<const std::uint8_t> glyph_table,
                         std::span<const std::uint8_t> texture_file) {
  if (glyph_table.size() < kGlyphTableMinSize) {
    return {nullptr, "glyph table too short"};
  }
  TextureResult texture = ReadTexture(texture_file);
  if (!texture.texture) {
    return {nullptr, texture.problem};
  }
  std::optional<GameFontPage> page = CoveragePage(*texture.texture);
  if (!page) {
    return {nullptr, "texel data shorter than the tiled texture"};
  }

  auto font = std::make_shared<GameFont>();
  font->line_height = glyph_table[kLineHeightOffset];
  font->pages.push_back(std::move(*page));
  GameFontGlyph space;
  space.codepoint = ' ';
  // The minimum table size checked above covers these two bytes, so the value is there.
  space.advance = *ReadBigEndian16(glyph_table, kSpaceAdvanceOffset);
  font->glyphs.push_back(space);
  AddGlyphs(glyph_table, *font);
  // The space is added without looking at the entries, so a single glyph means that the table
  // supplied none.
  if (font->glyphs.size() < 2) {
    return {nullptr, "no glyphs"};
  }
  if (font->line_height <= 0) {
    return {nullptr, "line height 0"};
  }
  font->baseline = Baseline(*font);
  return {std::move(font), {}};
}

std::shared_ptr<const GameFont> LoadFont(const std::filesystem::path& folder,
                                         std::string_view name) {
  const auto glyph_table = ReadWholeFile(folder / (std::string(name) + ".fnt"));
  const auto texture = ReadWholeFile(folder / (std::string(name) + ".apk"));
  // A missing or unreadable file gives a null font without a message; the warning below is for
  // files that were read but could not be parsed.
  if (!glyph_table || !texture) {
    return nullptr;
  }
  ParsedFont parsed = ParseGameFont(*glyph_table, *texture);
  if (!parsed.font) {
    REXLOG_WARN("core", "Game fonts: {} in {} is unusable: {}", name,
                brightkins::portal::PathToUtf8(folder), parsed.problem);
  }
  return parsed.font;
}

GameFonts LoadGameFonts(const std::filesystem::path& game_folder) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path folder = game_folder / "textures";
  // The two fonts load independently, so either can be null while the other is usable.
  GameFonts fonts{LoadFont(folder, "ltnob"), LoadFont(folder, "bleeker")};
  // A font that did not load counts as 0 glyphs; for a loaded one the count includes the space.
  const auto glyphs = [](const auto& font) { return font ? font->glyphs.size() : 0; };
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  REXLOG_INFO("core", "Game fonts: title {} glyphs, body {} glyphs, in {} ms", glyphs(fonts.title),
              glyphs(fonts.body), elapsed.count());
  return fonts;
}

}  // namespace dawnrecomp
