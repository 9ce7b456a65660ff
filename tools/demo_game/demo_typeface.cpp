/*
 * Renders the characters of a game font from a TrueType file onto one coverage page.
 * RenderTypeface loads the file, derives scale and baseline from the line height, then takes the
 * characters in ascending order: each is rasterised, given a cell by Shelf and painted into it.
 * Characters without a glyph or without ink are left out, and a page that fills up fails the whole
 * call instead of returning a part of the font.
 */
#include "demo_typeface.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace dawn::demo {
namespace {

// Free space between cells, so that a glyph resampled at its edge never takes
// in a neighbour's ink.
constexpr int kCellGap = 1;
// Upper limit for an advance, and so for a cell's width, in pixels.
constexpr int kMaxAdvance = 255;

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Bitmap {
  int width = 0;
  int height = 0;
  int left = 0;  // from the pen position
  int top = 0;   // from the baseline, negative above it
  std::vector<std::uint8_t> coverage;

  bool Inked() const {
    return std::any_of(coverage.begin(), coverage.end(), [](std::uint8_t c) { return c != 0; });
  }
};

// Copies the library's bitmap into a vector and frees the original at once, so nothing else has to
// manage it. A null result leaves coverage empty, which Inked reports as no ink.
Bitmap RenderGlyph(const stbtt_fontinfo& font, int glyph, float scale) {
  Bitmap bitmap;
  unsigned char* pixels = stbtt_GetGlyphBitmap(&font, scale, scale, glyph, &bitmap.width,
                                               &bitmap.height, &bitmap.left, &bitmap.top);
  if (pixels != nullptr) {
    bitmap.coverage.assign(pixels, pixels + std::size_t(bitmap.width) * bitmap.height);
    stbtt_FreeBitmap(pixels, nullptr);
  }
  return bitmap;
}

// Turns the advance from font units into whole pixels. The lower bound of 1 keeps the pen moving
// even for a glyph whose advance rounds to zero.
int ScaledAdvance(const stbtt_fontinfo& font, int glyph, float scale) {
  int advance = 0;
  int left_bearing = 0;
  stbtt_GetGlyphHMetrics(&font, glyph, &advance, &left_bearing);
  return std::clamp(static_cast<int>(std::lround(advance * scale)), 1, kMaxAdvance);
}

// Row-by-row placement of the cells on the page.
class Shelf {
 public:
  Shelf(int width, int height, int line_height)
      : width_(width), height_(height), line_height_(line_height) {}

  // The top-left corner of a new cell cell_width wide, or none when the page is full.
  std::optional<std::pair<int, int>> Place(int cell_width) {
    // The gap is not counted against the right edge, so a cell may end flush with it. On a page 9
    // wide, cells 4 wide go to x 0 and 5, and the third starts a new row.
    if (x_ + cell_width > width_) {
      x_ = 0;
      y_ += line_height_ + kCellGap;
    }
    // Checked after the wrap, since a new row can run off the bottom. A cell wider than the page
    // would not fit on any row.
    if (cell_width > width_ || y_ + line_height_ > height_) {
      return std::nullopt;
    }
    const std::pair<int, int> corner{x_, y_};
    x_ += cell_width + kCellGap;
    return corner;
  }

 private:
  int width_;
  int height_;
  int line_height_;
  int x_ = 0;
  int y_ = 0;
};

// Copies the glyph's ink into its cell, kept inside the cell's columns and rows.
void PaintCell(const Bitmap& bitmap, const TypefaceGlyph& cell, int baseline, TypefacePage& page) {
  // Shifts the ink sideways to fit: a negative left bearing becomes 0, and ink 8 wide with bearing
  // 3 in a cell 10 wide starts at column 2. The inner max keeps the clamp's upper bound from
  // falling below its lower one.
  const int column = std::clamp(bitmap.left, 0, std::max(0, cell.width - bitmap.width));
  for (int row = 0; row < bitmap.height; ++row) {
    // The row is counted from the top of the cell: with baseline 32 and top -20, the ink starts at
    // row 12. Rows outside the line height are dropped, as they would land in cells above or
    // below.
    const int y = baseline + bitmap.top + row;
    if (y < 0 || y >= page.line_height) {
      continue;
    }
    for (int x = 0; x < bitmap.width && column + x < cell.width; ++x) {
      page.coverage[std::size_t(cell.y + y) * page.width + cell.x + column + x] =
          bitmap.coverage[std::size_t(row) * bitmap.width + x];
    }
  }
}

}  // namespace

std::vector<std::uint32_t> GameFontCharacters() {
  std::vector<std::uint32_t> characters;
  for (std::uint32_t c = 33; c <= 126; ++c) {
    characters.push_back(c);
  }
  for (std::uint32_t c = 161; c <= 255; ++c) {
    characters.push_back(c);
  }
  return characters;
}

std::optional<TypefacePage> RenderTypeface(const std::filesystem::path& ttf, int line_height,
                                           int width, int height, std::string& error) {
  const std::optional<std::string> file = ReadFile(ttf);
  stbtt_fontinfo font;
  // The font keeps pointing into the file's bytes, so file has to live until the last glyph is
  // rendered. Testing it first also guards the dereferences that follow.
  if (!file || !stbtt_InitFont(&font, reinterpret_cast<const unsigned char*>(file->data()),
                               stbtt_GetFontOffsetForIndex(
                                   reinterpret_cast<const unsigned char*>(file->data()), 0))) {
    error = "cannot read the typeface " + ttf.string();
    return std::nullopt;
  }
  // The scale makes ascent to descent fill line_height. For ascent 1600 and descent -400 in font
  // units, a height of 40 gives a scale of 0.02 and a baseline at row 32.
  const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(line_height));
  int ascent = 0;
  int descent = 0;
  int line_gap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &line_gap);
  const int baseline = static_cast<int>(std::lround(ascent * scale));

  TypefacePage page;
  page.line_height = line_height;
  page.width = width;
  page.height = height;
  page.coverage.assign(std::size_t(width) * height, 0);
  // The space has no ink and gets no cell, so its advance is kept on the page itself.
  page.space_advance = ScaledAdvance(font, stbtt_FindGlyphIndex(&font, ' '), scale);
  Shelf shelf(width, height, line_height);
  for (const std::uint32_t codepoint : GameFontCharacters()) {
    const int glyph = stbtt_FindGlyphIndex(&font, static_cast<int>(codepoint));
    const Bitmap bitmap = glyph != 0 ? RenderGlyph(font, glyph, scale) : Bitmap{};
    if (!bitmap.Inked()) {
      continue;  // left to the fallback font
    }
    // A glyph wider than its advance keeps all of its ink and a little more room.
    const int advance =
        std::max(ScaledAdvance(font, glyph, scale), std::min(bitmap.width, kMaxAdvance));
    const auto corner = shelf.Place(advance);
    if (!corner) {
      error = "the glyphs of " + ttf.string() + " do not fit their texture";
      return std::nullopt;
    }
    const TypefaceGlyph cell{codepoint, corner->first, corner->second, advance, advance};
    PaintCell(bitmap, cell, baseline, page);
    page.glyphs.push_back(cell);
  }
  return page;
}

}  // namespace dawn::demo
