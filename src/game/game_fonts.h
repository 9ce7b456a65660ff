#pragma once

// The game's two bitmap fonts, read from the game folder's "textures" folder:
// a glyph table (name + ".fnt") and a texture of 32-bit texels holding the glyph
// images (name + ".apk"), turned into one coverage page and a list of glyphs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "portal/game_content.h"

namespace dawnrecomp {

using brightkins::GameFonts;

struct ParsedFont {
  std::shared_ptr<const brightkins::GameFont> font;  // empty on any failure
  std::string problem;                               // why it failed
};

// A font from the bytes of its glyph table and its texture.
ParsedFont ParseGameFont(std::span<const std::uint8_t> glyph_table,
                         std::span<const std::uint8_t> texture);

// The font name + ".fnt" and + ".apk" from folder; empty when either is missing
// or damaged (a damaged one is logged).
std::shared_ptr<const brightkins::GameFont> LoadFont(const std::filesystem::path& folder,
                                                     std::string_view name);

// The title font "ltnob" and the body font "bleeker" of the game folder, with a
// summary log line. The menus fall back to their own fonts for an empty one.
GameFonts LoadGameFonts(const std::filesystem::path& game_folder);

}  // namespace dawnrecomp
