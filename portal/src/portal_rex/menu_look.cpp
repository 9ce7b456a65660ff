/*
 * Holds the menus' shared look, meaning the font data, the two fonts made from it and the UI
 * scale, and draws panels, gradients and text with it. SetGameFonts has to come before
 * AddGameFonts, which reads the stored data; until then the font getters fall back to ImGui's
 * current font. The scale affects only Scaled and DrawPanel, so callers of the other drawing
 * functions pass sizes that are already scaled.
 */
#include "portal_rex/menu_look.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <utility>

#include "portal_rex/game_font_loader.h"
#include "rex/ui/imgui_compat.h"

#include <imgui_internal.h>

namespace brightkins {
namespace {

// The fallbacks for characters the game fonts lack.
constexpr const char* kTitleFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kBodyFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kTitleSize = 72.0f;
constexpr float kBodySize = 44.0f;
constexpr float kCentreShare = 0.548f;

struct Look {
  float ui_scale = 1.0f;
  GameFonts data;
  ImFont* title = nullptr;
  ImFont* body = nullptr;
};

Look& State() {
  static Look look;
  return look;
}

// Keeps the getters usable while no game font is set, but needs a live ImGui context to do so.
ImFont* OrCurrent(ImFont* font) {
  return font != nullptr ? font : ImGui::GetFont();
}

// A string_view need not end in a null character, so ImGui is given the end explicitly.
const char* End(std::string_view text) {
  return text.data() + text.size();
}

struct GlowRing {
  float radius_factor;
  ImU32 colour;
};
// Ellipses around one centre, from the largest and faintest to the smallest and strongest. Their
// alpha, the top byte, builds up where they overlap, reaching about 22 percent in the middle,
// which gives a soft glow without a texture.
constexpr std::array<GlowRing, 6> kGlow = {{
    {1.0f, 0x04c8465a},
    {5.0f / 6, 0x06c8465a},
    {4.0f / 6, 0x09c8465a},
    {3.0f / 6, 0x0cc8465a},
    {2.0f / 6, 0x0ec8465a},
    {1.0f / 6, 0x11c8465a},
}};

}  // namespace

void SetGameFonts(GameFonts&& fonts) {
  State().data = std::move(fonts);
}

ImFont* AddGameFonts(ImFontAtlas* atlas) {
  Look& look = State();
  look.title = AddGameFont(atlas, look.data.title, "game font: title", kTitleFallback, kTitleSize);
  look.body = AddGameFont(atlas, look.data.body, "game font: body", kBodyFallback, kBodySize);
  return look.body;
}

ImFont* TitleFont() {
  return OrCurrent(State().title);
}
ImFont* BodyFont() {
  return OrCurrent(State().body);
}

void SetUiScale(float scale) {
  State().ui_scale = scale;
}
float Scaled(float v) {
  return v * State().ui_scale;
}

ImU32 PlayerColor(std::uint32_t player) {
  constexpr std::array<ImU32, 4> kColours = {0xffff8b3d, 0xff4d4deb, 0xff78c83d, 0xff32bef0};
  // A player beyond the table gets the first colour.
  return player < kColours.size() ? kColours[player] : kColours[0];
}

void DrawMenuText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                  std::string_view text, float wrap_width) {
  list->AddText(font, size, pos, colour, text.data(), End(text), wrap_width);
}

// Draws the text in the shadow colour around its position and then once in its own colour on top.
// The ninth offset reaches further down: an outline of 2 gives copies 2 pixels away on all sides
// and one 3 pixels below, like a drop shadow.
void DrawOutlinedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                      std::string_view text, float outline) {
  const float t = outline;
  const std::array<ImVec2, 9> offsets = {{
      {-t, -t},
      {-t, 0},
      {-t, t},
      {0, -t},
      {0, t},
      {t, -t},
      {t, 0},
      {t, t},
      {0, 1.5f * t},
  }};
  for (const ImVec2& offset : offsets) {
    DrawMenuText(list, font, size, ImVec2(pos.x + offset.x, pos.y + offset.y), kTextShadow, text);
  }
  DrawMenuText(list, font, size, pos, colour, text);
}

ImVec2 TextSize(ImFont* font, float size, std::string_view text, float wrap_width) {
  return font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), End(text));
}

// Uses 0.548 of the size instead of half, which places the text slightly higher: size 100 centred
// on 200 starts at 145.2.
float CenteredTextTop(float centre_y, float size) {
  return centre_y - kCentreShare * size;
}

void FillGradientRect(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom,
                      float rounding, ImDrawFlags flags) {
  // Taken before the rectangle is added, so that only its own vertices are shaded.
  const int first = list->VtxBuffer.Size;
  // Keeps the alpha of top and sets the rest to white. The shading replaces just the colour, so
  // the whole rectangle has the alpha of top and that of bottom is not used.
  list->AddRectFilled(min, max, top | 0x00FFFFFF, rounding, flags);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(list, first, list->VtxBuffer.Size, min,
                                                ImVec2(min.x, max.y), top, bottom);
}

// Painted from back to front: shadow, body, glow, then the two borders. The inner border's smaller
// radius lets its corners follow the outer ones.
void DrawPanel(ImDrawList* list, ImVec2 min, ImVec2 max) {
  const float s = State().ui_scale;
  const float r = 26 * s;
  list->AddRectFilled(ImVec2(min.x + 8 * s, min.y + 10 * s), ImVec2(max.x + 8 * s, max.y + 10 * s),
                      0x50000000, r);
  list->AddRectFilled(min, max, 0xcd3c1610, r);
  const ImVec2 centre((min.x + max.x) / 2, min.y + 40 * s);
  const ImVec2 radius(0.45f * (max.x - min.x), 220 * s);
  for (const GlowRing& ring : kGlow) {
    ImGuiCompat::AddEllipseFilled(
        list, centre, ImVec2(radius.x * ring.radius_factor, radius.y * ring.radius_factor),
        ring.colour);
  }
  list->AddRect(min, max, kGoldText, r, 0, 4 * s);
  list->AddRect(ImVec2(min.x + 9 * s, min.y + 9 * s), ImVec2(max.x - 9 * s, max.y - 9 * s),
                0xff1e6896, r - 8 * s, 0, 1.5f * s);
}

// Fades everything added to the list since first_vertex. It multiplies the present alpha, so 205
// at 0.5 becomes 102, and a second call on the same vertices fades them further.
void FadeVertices(ImDrawList* list, int first_vertex, float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha >= 1.0f) {
    return;
  }
  for (int i = std::max(first_vertex, 0); i < list->VtxBuffer.Size; ++i) {
    ImU32& col = list->VtxBuffer[i].col;
    const auto a = static_cast<ImU32>(static_cast<float>(col >> IM_COL32_A_SHIFT) * alpha);
    col = (col & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
  }
}

void ScrollToKeep(std::int64_t& first_row, std::int64_t& last_selected, float& wheel_rest,
                  std::int64_t selected, std::int64_t visible_rows, std::int64_t total_rows,
                  bool use_wheel) {
  if (use_wheel) {
    // Smooth wheels report fractions, so the rest is carried over: three steps of 0.4 make 1.2,
    // which scrolls one row and keeps 0.2.
    wheel_rest += ImGui::GetIO().MouseWheel;
    const float whole = std::trunc(wheel_rest);
    first_row -= static_cast<std::int64_t>(whole);
    wheel_rest -= whole;
  }
  // Acts only when the selection changes; otherwise the wheel could never scroll the selected row
  // out of view.
  if (selected != last_selected) {
    last_selected = selected;
    first_row = std::min(first_row, selected);
    const std::int64_t n = visible_rows == 0 ? 1 : visible_rows;
    // With 5 visible rows from row 0, selecting row 7 moves the first row to 3, so that rows 3 to
    // 7 show.
    if (first_row + n <= selected) {
      first_row = selected - n + 1;
    }
  }
  // Stops at the last full page: 10 rows with 4 visible allow at most 6. The inner max keeps the
  // upper bound from falling below 0 for short lists, which std::clamp does not permit.
  first_row =
      std::clamp<std::int64_t>(first_row, 0, std::max<std::int64_t>(total_rows - visible_rows, 0));
}

}  // namespace brightkins
