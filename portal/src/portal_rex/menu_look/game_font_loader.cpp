#include "portal_rex/menu_look/game_font_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "portal/path_names.h"

// This ImGui renders each font at one nominal size and scales its quads when
// text is drawn at another size; newer versions bake every size on demand
// through a font loader. So the game glyphs are resampled once, at the size the
// font is added with, into custom glyph rectangles of the atlas (the menus draw
// with explicit sizes, which ImGui scales from there), and the fallback TrueType
// file carries them as the font itself, so that the game's glyphs replace its
// characters and the rest come from it. A rebuilt atlas needs these fonts added
// again (the font data stays registered under its name).

namespace brightkins {
namespace {

constexpr std::uint32_t kCodeOfH = 0x48;
constexpr std::uint8_t kInkedCoverage = 128;
constexpr float kCapitalHeightShare = 0.526f;
constexpr float kBaselineShare = 0.811f;
// The fallback's characters: Latin-1 and the general punctuation, where the
// German quotation marks, the dashes and the ellipsis lie.
constexpr ImWchar kFallbackRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};
// TrueType glyphs are baked as wide as they are drawn at the font's size, not
// three times wider (ImGui's default, for sub-pixel placement): text drawn
// smaller than the font's size would shrink them three times more across than
// down, past what the atlas's filtering bridges, so that upright strokes ("t",
// "i", the "+") fall between two samples and vanish.
constexpr int kOversample = 1;

struct GameFontSource {
  std::shared_ptr<const GameFont> font;
  std::unordered_map<std::uint32_t, std::size_t> glyph_index;
  float scale = 1.0f;
};

// Entries are never removed: the atlas's fonts find their data here by name.
std::unordered_map<std::string, GameFontSource>& Registry() {
  static std::unordered_map<std::string, GameFontSource> registry;
  return registry;
}

bool Usable(const std::shared_ptr<const GameFont>& font) {
  return font && !font->glyphs.empty() && font->line_height > 0;
}

bool FileExists(const char* path) {
  std::error_code error;
  return path != nullptr && std::filesystem::is_regular_file(portal::PathFromUtf8(path), error);
}

bool HasPage(const GameFont& font, const GameFontGlyph& glyph) {
  return glyph.page >= 0 && static_cast<std::size_t>(glyph.page) < font.pages.size();
}

bool HasBitmap(const GameFont& font, const GameFontGlyph& glyph) {
  return glyph.width > 0 && glyph.height > 0 && HasPage(font, glyph);
}

std::uint8_t CoverageAt(const GameFontPage& page, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) {
    return 0;
  }
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) +
                         static_cast<std::size_t>(x);
  return at < page.coverage.size() ? page.coverage[at] : 0;
}

bool RowInked(const GameFontPage& page, const GameFontGlyph& glyph, std::int32_t page_row) {
  for (std::int32_t x = glyph.x; x < glyph.x + glyph.width && x < page.width; ++x) {
    if (CoverageAt(page, x, page_row) >= kInkedCoverage) {
      return true;
    }
  }
  return false;
}

std::uint8_t ToCoverage(float value) {
  const float rounded = std::trunc(value + 0.5f);
  if (rounded < 1.0f) {
    return 0;
  }
  return rounded > 255.0f ? 255 : static_cast<std::uint8_t>(rounded);
}

// The two source pixels, clamped into [first, first + count), that target
// pixel i samples along one axis, and the weight of the second.
struct Taps {
  std::int32_t near;
  std::int32_t far;
  float weight;
};
Taps BilinearTaps(std::int32_t i, float ratio, std::int32_t first, std::int32_t count) {
  const float at = ratio * (static_cast<float>(i) + 0.5f) + static_cast<float>(first) - 0.5f;
  const float below = std::floor(at);
  const auto index = static_cast<std::int32_t>(below);
  return {std::clamp(index, first, first + count - 1),
          std::clamp(index + 1, first, first + count - 1), at - below};
}

void ResampleBilinear(const GameFontPage& page, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, std::int32_t dw, std::int32_t dh, std::uint8_t* target) {
  const float rx = static_cast<float>(sw) / static_cast<float>(dw);
  const float ry = static_cast<float>(sh) / static_cast<float>(dh);
  // Every row takes the same column taps.
  std::vector<Taps> columns;
  columns.reserve(static_cast<std::size_t>(dw));
  for (std::int32_t j = 0; j < dw; ++j) {
    columns.push_back(BilinearTaps(j, rx, sx, sw));
  }
  for (std::int32_t i = 0; i < dh; ++i) {
    const Taps y = BilinearTaps(i, ry, sy, sh);
    for (std::int32_t j = 0; j < dw; ++j) {
      const Taps& x = columns[static_cast<std::size_t>(j)];
      const float top = (1 - x.weight) * CoverageAt(page, x.near, y.near) +
                        x.weight * CoverageAt(page, x.far, y.near);
      const float bottom = (1 - x.weight) * CoverageAt(page, x.near, y.far) +
                           x.weight * CoverageAt(page, x.far, y.far);
      target[i * dw + j] = ToCoverage((1 - y.weight) * top + y.weight * bottom);
    }
  }
}

// The source pixels a target span [start, start + length) overlaps, each with
// the length of its overlap; indices clamped into [first, first + count).
struct Overlap {
  std::int32_t index;
  float weight;
};
std::vector<Overlap> Overlaps(float start, float length, std::int32_t first, std::int32_t count) {
  std::vector<Overlap> overlaps;
  const float end = start + length;
  for (auto k = static_cast<std::int32_t>(std::trunc(start));
       k <= static_cast<std::int32_t>(std::ceil(end)) - 1; ++k) {
    const float weight =
        std::min(static_cast<float>(k + 1), end) - std::max(static_cast<float>(k), start);
    overlaps.push_back({std::clamp(k, first, first + count - 1), weight});
  }
  return overlaps;
}

void ResampleByArea(const GameFontPage& page, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                    std::int32_t sh, std::int32_t dw, std::int32_t dh, std::uint8_t* target) {
  const float rx = static_cast<float>(sw) / static_cast<float>(dw);
  const float ry = static_cast<float>(sh) / static_cast<float>(dh);
  std::vector<std::vector<Overlap>> columns;
  for (std::int32_t j = 0; j < dw; ++j) {
    columns.push_back(Overlaps(rx * static_cast<float>(j) + static_cast<float>(sx), rx, sx, sw));
  }
  for (std::int32_t i = 0; i < dh; ++i) {
    const std::vector<Overlap> rows =
        Overlaps(ry * static_cast<float>(i) + static_cast<float>(sy), ry, sy, sh);
    for (std::int32_t j = 0; j < dw; ++j) {
      float sum = 0;
      float total = 0;
      for (const Overlap& row : rows) {
        for (const Overlap& column : columns[static_cast<std::size_t>(j)]) {
          const float weight = row.weight * column.weight;
          sum += weight * CoverageAt(page, column.index, row.index);
          total += weight;
        }
      }
      target[i * dw + j] = total > 0 ? ToCoverage(sum / total) : 0;
    }
  }
}

GameFontSource& Register(const std::string& name, const std::shared_ptr<const GameFont>& font) {
  GameFontSource& source = Registry()[name];
  source.font = font;
  source.glyph_index.clear();
  for (std::size_t i = 0; i < font->glyphs.size(); ++i) {
    source.glyph_index.emplace(static_cast<std::uint32_t>(font->glyphs[i].codepoint), i);
  }
  source.scale = GameFontScale(*font);
  return source;
}

// The font that carries the game glyphs: the fallback file, or ImGui's own font
// when that file is missing (its characters then stand in for the missing ones).
ImFont* AddCarrierFont(ImFontAtlas* atlas, const char* name, const char* fallback_ttf,
                       float size_px) {
  ImFontConfig config;
  std::snprintf(config.Name, sizeof(config.Name), "%s", name);
  config.SizePixels = size_px;
  config.OversampleH = kOversample;
  if (FileExists(fallback_ttf)) {
    return atlas->AddFontFromFileTTF(fallback_ttf, size_px, &config, kFallbackRanges);
  }
  return atlas->AddFontDefault(&config);
}

void AddGlyphRects(ImFontAtlas* atlas, ImFont* carrier, const GameFontSource& source,
                   float size_px) {
  const GameFont& font = *source.font;
  const float k = size_px * source.scale / font.line_height;
  for (const auto& [codepoint, index] : source.glyph_index) {
    if (codepoint == 0 || codepoint > IM_UNICODE_CODEPOINT_MAX) {
      continue;
    }
    const GameFontGlyph& glyph = font.glyphs[index];
    // A glyph without a bitmap still needs a rectangle to carry its advance.
    int width = 1;
    int height = 1;
    if (HasBitmap(font, glyph)) {
      width = std::max(1, static_cast<int>(std::ceil(static_cast<float>(glyph.width) * k)));
      height = std::max(1, static_cast<int>(std::ceil(static_cast<float>(glyph.height) * k)));
    }
    const ImVec2 offset(glyph.offset_x * k,
                        (glyph.offset_y - font.baseline) * k + kBaselineShare * size_px);
    atlas->AddCustomRectFontGlyph(carrier, static_cast<ImWchar>(codepoint), width, height,
                                  glyph.advance * k, offset);
  }
}

const GameFontSource* SourceOf(const ImFont* font) {
  if (font == nullptr || font->ConfigData == nullptr) {
    return nullptr;
  }
  const auto found = Registry().find(font->ConfigData->Name);
  return found == Registry().end() ? nullptr : &found->second;
}

void FillGlyphRect(ImFontAtlas* atlas, const ImFontAtlasCustomRect& rect,
                   const GameFontSource& source, std::vector<std::uint8_t>& buffer) {
  const auto found = source.glyph_index.find(rect.GlyphID);
  if (found == source.glyph_index.end()) {
    return;
  }
  const GameFont& font = *source.font;
  const GameFontGlyph& glyph = font.glyphs[found->second];
  buffer.assign(static_cast<std::size_t>(rect.Width) * rect.Height, 0);
  if (HasBitmap(font, glyph)) {
    ResampleCoverage(font.pages[static_cast<std::size_t>(glyph.page)], glyph.x, glyph.y,
                     glyph.width, glyph.height, rect.Width, rect.Height, buffer.data());
  }
  for (int row = 0; row < rect.Height; ++row) {
    std::copy_n(buffer.begin() + row * rect.Width, rect.Width,
                atlas->TexPixelsAlpha8 + (rect.Y + row) * atlas->TexWidth + rect.X);
  }
}

}  // namespace

void BuildGameFontAtlas(ImFontAtlas* atlas) {
  if (!atlas->Build() || atlas->TexPixelsAlpha8 == nullptr) {
    return;
  }
  std::vector<std::uint8_t> buffer;
  for (const ImFontAtlasCustomRect& rect : atlas->CustomRects) {
    const GameFontSource* source = SourceOf(rect.Font);
    if (source != nullptr && rect.IsPacked()) {
      FillGlyphRect(atlas, rect, *source, buffer);
    }
  }
}

float GameFontScale(const GameFont& font) {
  const auto h = std::find_if(font.glyphs.begin(), font.glyphs.end(), [&](const auto& glyph) {
    return static_cast<std::uint32_t>(glyph.codepoint) == kCodeOfH && HasPage(font, glyph);
  });
  if (h == font.glyphs.end() || h->width < 1 || h->height < 1) {
    return 1.0f;
  }
  const GameFontPage& page = font.pages[static_cast<std::size_t>(h->page)];
  std::int32_t first = -1;
  std::int32_t last = -1;
  for (std::int32_t i = 0; i < h->height && h->y + i < page.height; ++i) {
    if (!RowInked(page, *h, h->y + i)) {
      continue;
    }
    if (first < 0) {
      first = i;
    }
    last = i;
  }
  if (first < 0) {
    return 1.0f;
  }
  const float ink_height = static_cast<float>(last - first + 1);
  return std::clamp(font.line_height * kCapitalHeightShare / ink_height, 0.5f, 2.0f);
}

void ResampleCoverage(const GameFontPage& page, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, std::int32_t dw, std::int32_t dh, std::uint8_t* target) {
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1) {
    return;
  }
  if (sw <= dw && sh <= dh) {
    ResampleBilinear(page, sx, sy, sw, sh, dw, dh, target);
  } else {
    ResampleByArea(page, sx, sy, sw, sh, dw, dh, target);
  }
}

ImFont* AddUnbuiltGameFont(ImFontAtlas* atlas, const std::shared_ptr<const GameFont>& font,
                           const char* name, const char* fallback_ttf, float size_px) {
  ImFont* added = nullptr;
  if (Usable(font)) {
    const GameFontSource& source = Register(name, font);
    added = AddCarrierFont(atlas, name, fallback_ttf, size_px);
    if (added != nullptr) {
      AddGlyphRects(atlas, added, source, size_px);
    }
  } else if (FileExists(fallback_ttf)) {
    ImFontConfig config;
    config.OversampleH = kOversample;
    added = atlas->AddFontFromFileTTF(fallback_ttf, size_px, &config, kFallbackRanges);
  }
  return added;
}

ImFont* AddGameFont(ImFontAtlas* atlas, const std::shared_ptr<const GameFont>& font,
                    const char* name, const char* fallback_ttf, float size_px) {
  ImFont* added = AddUnbuiltGameFont(atlas, font, name, fallback_ttf, size_px);
  if (added != nullptr) {
    BuildGameFontAtlas(atlas);
  }
  return added;
}

}  // namespace brightkins
