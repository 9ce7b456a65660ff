/*
 * Builds small fonts in memory, so a test can pick the exact cells, ink heights and advances it
 * checks, and names the TrueType file used as the fallback.
 */
#pragma once

// Hand-built game fonts: one coverage page on which each glyph is a rectangle
// of full coverage between two rows of its cell.

#include <cstdint>
#include <memory>

#include "portal/game_content.h"

namespace dawn::test {

struct GlyphSpec {
  std::int32_t codepoint;
  std::int32_t x, width, height;
  std::int32_t ink_top, ink_rows;  // inked rows inside the cell
  float advance;
};

inline std::shared_ptr<brightkins::GameFont> MakeGameFont(float line_height,
                                                          std::int32_t page_width,
                                                          std::int32_t page_height,
                                                          std::initializer_list<GlyphSpec> glyphs) {
  auto font = std::make_shared<brightkins::GameFont>();
  font->line_height = line_height;
  // A line height of 40 puts the baseline at 32.
  font->baseline = 0.8f * line_height;
  brightkins::GameFontPage page;
  page.width = page_width;
  page.height = page_height;
  page.coverage.assign(static_cast<std::size_t>(page_width * page_height), 0);
  for (const GlyphSpec& spec : glyphs) {
    for (std::int32_t y = spec.ink_top; y < spec.ink_top + spec.ink_rows; ++y) {
      for (std::int32_t x = spec.x; x < spec.x + spec.width; ++x) {
        // Rows lie one after another, so x 16 in row 10 of a 32-wide page is byte 336. Nothing
        // clips the rectangle: it must fit the page.
        page.coverage[static_cast<std::size_t>(y * page_width + x)] = 255;
      }
    }
    // The page index is left at its default; tests that need another set it on the returned font.
    brightkins::GameFontGlyph glyph;
    glyph.codepoint = spec.codepoint;
    glyph.advance = spec.advance;
    glyph.x = spec.x;
    glyph.width = spec.width;
    glyph.height = spec.height;
    font->glyphs.push_back(glyph);
  }
  font->pages.push_back(std::move(page));
  return font;
}

// Tests that expect fallback characters need this file installed.
inline constexpr const char* kSansTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace dawn::test
