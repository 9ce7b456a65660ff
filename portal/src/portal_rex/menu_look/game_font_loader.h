#pragma once

// The game's bitmap fonts as ImGui fonts. Each game glyph becomes a custom
// glyph rectangle of the atlas, its coverage resampled to the font's nominal
// size; the TrueType fallback supplies every character the game font lacks.

#include <imgui.h>

#include <cstdint>
#include <memory>

#include "portal/game_content.h"

namespace brightkins {

// Adds the game font under name at size_px, with fallback_ttf for the missing
// characters, or fallback_ttf alone when font is empty, has no glyphs or no line
// height, without building the atlas. Null when neither the game font nor the
// fallback file can be used. A second call with the same name replaces that
// name's font data.
ImFont* AddUnbuiltGameFont(ImFontAtlas* atlas, const std::shared_ptr<const GameFont>& font,
                           const char* name, const char* fallback_ttf, float size_px);

// Builds the atlas and fills in the game glyphs of every game font in it: once,
// after the last font is added.
void BuildGameFontAtlas(ImFontAtlas* atlas);

// AddUnbuiltGameFont, then BuildGameFontAtlas when the font was added: fonts
// added to the atlas later must rebuild through another call.
ImFont* AddGameFont(ImFontAtlas* atlas, const std::shared_ptr<const GameFont>& font,
                    const char* name, const char* fallback_ttf, float size_px);

// The size correction that makes a capital H fill 52.6% of the font size,
// measured from the ink rows of the font's first H with a valid page; 1.0
// without one, clamped to 0.5 .. 2.0.
float GameFontScale(const GameFont& font);

// Scales the rectangle (sx, sy, sw, sh) of page into dw x dh bytes at target
// (row pitch dw): bilinear when enlarging in both directions, area averaging
// otherwise. Never reads outside the rectangle.
void ResampleCoverage(const GameFontPage& page, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, std::int32_t dw, std::int32_t dh, std::uint8_t* target);

}  // namespace brightkins
