#pragma once

// Game-font glyphs drawn from a TrueType typeface: every character the glyph
// table can hold, rendered once and packed row by row onto one coverage page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dawn::demo {

struct TypefaceGlyph {
  std::uint32_t codepoint = 0;
  int x = 0;  // its cell on the page
  int y = 0;
  int width = 0;    // the cell's width, at most the advance
  int advance = 0;  // pixels, at most 255
};

struct TypefacePage {
  int line_height = 0;  // also the height of every cell
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, row by row
  std::vector<TypefaceGlyph> glyphs;   // only characters with ink
  int space_advance = 0;
};

// The characters a game font can hold: 33 to 126 and 161 to 255.
std::vector<std::uint32_t> GameFontCharacters();

// The typeface file rendered with lines of line_height pixels onto a page of
// width x height; none (and why in error) when the file cannot be read or the
// glyphs do not fit.
std::optional<TypefacePage> RenderTypeface(const std::filesystem::path& ttf, int line_height,
                                           int width, int height, std::string& error);

}  // namespace dawn::demo
