/*
 * Draws menu text, panels and button hints into ImGui draw lists, and keeps a list's scroll
 * position. Three function-local statics hold the shared state: the fonts with the UI scale, the
 * key cap blend, and the controller family found last. SetGameFonts stores the data that
 * AddGameFonts turns into atlas fonts at a size taken from the UI scale; MenuFontsOutdated then
 * compares that size with the current scale. Drawing reads the fonts through TitleFont and
 * BodyFont and sizes through Scaled. A hint advances the key cap blend, then cross-fades a
 * controller glyph with a key cap.
 */
#include "portal_rex/menu_look/menu_look.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "portal/path_names.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/menu_look/game_font_loader.h"
#include "portal_rex/menu_look/menu_fallback_fonts.h"
#include "rex/logging.h"
#include "rex/ui/imgui_compat.h"

#include <imgui_internal.h>

namespace brightkins {
namespace {

// Pixels at UI scale 1; AddGameFonts multiplies both sizes by the baked step.
constexpr float kTitleSize = 72.0f;
constexpr float kBodySize = 44.0f;
// How far below the text's top, as a share of the font size, the line looks centred.
constexpr float kCentreShare = 0.548f;

// A fallback file for the characters the game fonts lack, and whether its
// absence was told.
struct Fallback {
  std::string file;
  bool missing_told = false;
};

// The font pointers belong to the atlas passed to AddGameFonts, so they are good for as long as
// that atlas keeps its fonts. The game data stays here because a change of scale step adds the
// fonts again from it.
struct Look {
  float ui_scale = 1.0f;
  float baked_scale = 0.0f;  // the fonts' scale step; 0 before they are added
  GameFonts data;
  ImFont* title = nullptr;
  ImFont* body = nullptr;
  Fallback title_fallback;
  Fallback body_fallback;
  // Set once the system's paths have been stored; later atlas rebuilds reuse them.
  bool fallbacks_found = false;
};

// Created on first use and not locked, hence the UI thread rule.
Look& State() {
  static Look look;
  return look;
}

// The UI scale rounded up to a quarter: a window dragged to a new size
// rebuilds the atlas only now and then, and glyphs are never enlarged much.
float ScaleStep(float scale) {
  // A scale of 1.1 gives ceil(4.4) / 4 = 1.25, and 1.25 stays 1.25. The lower bound keeps a scale
  // of 0 or less from asking for fonts without a size.
  return std::max(0.25f, std::ceil(scale * 4) / 4);
}

// The file, or null when it is missing (said once), so that the font loader
// takes its own next fallback: ImGui's built-in font.
const char* ExistingFallback(Fallback& fallback) {
  std::error_code error;
  // The error_code overload returns false on a file system error instead of throwing, so an
  // unreadable path counts as missing.
  if (std::filesystem::is_regular_file(portal::PathFromUtf8(fallback.file), error)) {
    return fallback.file.c_str();
  }
  if (!fallback.missing_told) {
    fallback.missing_told = true;
    REXLOG_WARN("core",
                "Menu look: the fallback font {} is missing; characters the game fonts lack "
                "come from ImGui's built-in font",
                fallback.file);
  }
  return nullptr;
}

// Covers drawing before AddGameFonts has run and a font that could not be added.
ImFont* OrCurrent(ImFont* font) {
  return font != nullptr ? font : ImGui::GetFont();
}

// ImGui takes an explicit end pointer, so a view into a longer string needs no terminating zero.
const char* End(std::string_view text) {
  return text.data() + text.size();
}

struct GlowRing {
  float radius_factor;
  ImU32 colour;
};
// Largest ring first. The ellipses share one centre, so the middle lies under all six faint layers
// and the edge under one, which makes a soft falloff.
constexpr std::array<GlowRing, 6> kGlow = {{
    {1.0f, 0x04c8465a},
    {5.0f / 6, 0x06c8465a},
    {4.0f / 6, 0x09c8465a},
    {3.0f / 6, 0x0cc8465a},
    {2.0f / 6, 0x0ec8465a},
    {1.0f / 6, 0x11c8465a},
}};

// A word as hints spell it, and the button id ButtonLabel takes for it.
struct HintWord {
  std::string_view word;
  std::string_view button;
};
// Compared with a whole part, case included, so "Back" is not mistaken for "B" and the order of
// entries does not matter.
constexpr std::array<HintWord, 12> kHintWords = {{
    {"LB", "lb"},
    {"RB", "rb"},
    {"LT", "lt"},
    {"RT", "rt"},
    {"L3", "ls"},
    {"R3", "rs"},
    {"Back", "back"},
    {"Start", "start"},
    {"A", "a"},
    {"B", "b"},
    {"X", "x"},
    {"Y", "y"},
}};

// Packed as 0xAABBGGRR: this one is opaque with blue 34, green 22 and red 1e.
constexpr ImU32 kGlyphRim = 0xff34221e;
constexpr ImU32 kGlyphFace = 0xff624640;
constexpr std::string_view kHintSeparator = " / ";

// The blend from controller glyph (0) to key cap (1): shown moves toward target, and frame is the
// ImGui frame that last moved it. One blend serves every hint, so they change together.
struct KeyCaps {
  float target = 0;
  float shown = 0;
  int frame = -1;
};

KeyCaps& KeyCapState() {
  static KeyCaps caps;
  return caps;
}

// The last controller name and the family worked out from it. The empty name goes with Xbox, which
// is the answer until a controller has a name.
struct FamilyCache {
  std::string name;
  int family = kFamilyXbox;
  int frame = -1;
};

FamilyCache& CachedFamily() {
  static FamilyCache cache;
  return cache;
}

ImU32 WithAlpha(ImU32 colour, float alpha) {
  // Truncates: 255 at 0.5 becomes 127. An alpha above 1 would overflow the top byte and wrap, so
  // callers clamp it first.
  const auto a = static_cast<ImU32>(static_cast<float>(colour >> IM_COL32_A_SHIFT) * alpha);
  return (colour & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
}

// Colour rgb (0xBBGGRR) at alpha a (0..1 of 255).
ImU32 Opaque(ImU32 rgb, float a) {
  return WithAlpha(rgb | IM_COL32_A_MASK, a);
}

// Text centred horizontally on a box of width w at x, looking centred on centre_y.
void DrawBoxText(ImDrawList* list, float size, float x, float w, float centre_y, ImU32 colour,
                 std::string_view text) {
  ImFont* font = BodyFont();
  const float width = TextSize(font, size, text).x;
  DrawMenuText(list, font, size, ImVec2(x + (w - width) / 2, CenteredTextTop(centre_y, size)),
               colour, text);
}

void DrawPlayStationSymbol(ImDrawList* list, char button, ImVec2 c, float r) {
  const float h = 0.48f * r;
  const float thickness = std::max(0.16f * r, 1.5f);
  switch (button) {
    case 'a':
      list->AddLine(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), 0xffe8b27c, thickness);
      list->AddLine(ImVec2(c.x - h, c.y + h), ImVec2(c.x + h, c.y - h), 0xffe8b27c, thickness);
      break;
    case 'b':
      list->AddCircle(c, h, 0xff5c5ce8, 0, thickness);
      break;
    case 'x':
      list->AddRect(ImVec2(c.x - 0.85f * h, c.y - 0.85f * h),
                    ImVec2(c.x + 0.85f * h, c.y + 0.85f * h), 0xffc88ce2, 0, 0, thickness);
      break;
    case 'y':
      list->AddTriangle(ImVec2(c.x, c.y - h), ImVec2(c.x - 0.95f * h, c.y + 0.7f * h),
                        ImVec2(c.x + 0.95f * h, c.y + 0.7f * h), 0xffa0c85a, thickness);
      break;
    default:
      break;
  }
}

ImU32 XboxLetterColour(std::string_view button) {
  if (button == "y") {
    return 0xff28b4e6;
  }
  if (button == "x") {
    return 0xffde862e;
  }
  if (button == "b") {
    return 0xff2b49e8;
  }
  // Green, for "a" and any other id.
  return 0xff50af4c;
}

bool AnyKeyboardKeyPressed() {
  for (int key = ImGuiNamedKey_Tab; key < ImGuiNamedKey_KeyboardEnd; ++key) {
    // False turns off key repeat, so a held key counts in the frame it goes down.
    if (ImGuiCompat::IsKeyPressed(static_cast<ImGuiNamedKey>(key), false)) {
      return true;
    }
  }
  return false;
}

// Once per ImGui frame: a keyboard key shows the key caps; the blend moves a
// full step in a quarter of a second.
void UpdateKeyCaps() {
  KeyCaps& caps = KeyCapState();
  const int frame = ImGui::GetFrameCount();
  // Each hint drawn calls this; without the check, a menu with five hints would blend five times
  // as fast.
  if (caps.frame == frame) {
    return;
  }
  caps.frame = frame;
  if (AnyKeyboardKeyPressed()) {
    caps.target = 1;
  }
  // At 60 frames a second a step is 4 / 60, so the full way takes 15 frames. The min and max below
  // stop at the target instead of swinging around it.
  const float step = 4 * ImGui::GetIO().DeltaTime;
  caps.shown = caps.shown < caps.target ? std::min(caps.shown + step, caps.target)
                                        : std::max(caps.shown - step, caps.target);
}

float KeyCapWidth(std::string_view key_label) {
  // Nine units of padding on each side of the label, and at least 30 wide so that a one-letter cap
  // is no narrower than a round glyph.
  return std::max(Scaled(18) + TextSize(BodyFont(), Scaled(17), key_label).x, Scaled(30));
}

// The glyph's width blended toward the key cap's as the cap shows.
float BlendedGlyphWidth(std::string_view button, bool round, std::string_view key_label) {
  const float glyph = ButtonGlyphWidth(button, round);
  if (key_label.empty()) {
    return glyph;
  }
  // With a glyph of 30, a cap of 50 and shown at 0.5 this is 40, so the action text slides instead
  // of jumping.
  return glyph + (KeyCapWidth(key_label) - glyph) * KeyCapState().shown;
}

bool IsFaceLetter(std::string_view button) {
  return button == "A" || button == "B" || button == "X" || button == "Y";
}

// Draws the glyph in a box 30 units high at pos, at opacity a. Round face letters of a non-Xbox
// family go to DrawFaceButtonGlyph; other round buttons are a disc in the caller's colour, and the
// rest a pill with the translated label.
void DrawControllerGlyph(ImDrawList* list, ImVec2 pos, std::string_view button, ImU32 colour,
                         bool round, float a) {
  const float v = Scaled(15);
  const ImVec2 centre(pos.x + v, pos.y + v);
  const int family = CurrentControllerFamily();
  if (round && IsFaceLetter(button) && family != kFamilyXbox) {
    const int first = list->VtxBuffer.Size;
    // DrawFaceButtonGlyph and the symbols expect lower-case ids, while hints use capitals.
    const char letter = static_cast<char>(button[0] - 'A' + 'a');
    DrawFaceButtonGlyph(list, family, std::string_view(&letter, 1), centre, v);
    // DrawFaceButtonGlyph has no alpha parameter, so the vertices it added since first are faded
    // afterwards.
    FadeVertices(list, first, a);
    return;
  }
  if (round) {
    list->AddCircleFilled(centre, v, WithAlpha(colour, a));
    DrawBoxText(list, Scaled(18), pos.x, Scaled(30), centre.y, Opaque(0xffffff, a), button);
    return;
  }
  const float width = ButtonGlyphWidth(button, false);
  list->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + Scaled(30)), WithAlpha(colour, a),
                      Scaled(8));
  DrawBoxText(list, Scaled(18), pos.x, width, centre.y, Opaque(0xffffff, a),
              TranslateButtonLabel(button));
}

void DrawKeyCap(ImDrawList* list, ImVec2 pos, std::string_view key_label, float t) {
  // The same width that BlendedGlyphWidth moves toward, so at full blend the cap fits its space
  // exactly.
  const float c = KeyCapWidth(key_label);
  const float alpha = std::min(t, 1.0f);
  const ImVec2 max(pos.x + c, pos.y + Scaled(30));
  list->AddRectFilled(pos, max, Opaque(0x482822, alpha), Scaled(6));
  list->AddRect(pos, max, Opaque(0xe4cec8, alpha), Scaled(6), 0, Scaled(2));
  DrawBoxText(list, Scaled(17), pos.x, c, pos.y + Scaled(15), Opaque(0xffffff, alpha), key_label);
}

}  // namespace

// Also sets the baked scale to 0, so MenuFontsOutdated stays false until AddGameFonts runs again,
// and lets a missing fallback be logged once more.
void ResetMenuLook() {
  State() = Look{};
  KeyCapState() = KeyCaps{};
  CachedFamily() = FamilyCache{};
}

void SetGameFonts(GameFonts&& fonts) {
  State().data = std::move(fonts);
}

ImFont* AddGameFonts(ImFontAtlas* atlas) {
  Look& look = State();
  // Recorded before the fonts are added, so MenuFontsOutdated compares with the step they were
  // made for. A UI scale of 1.1 bakes at 1.25: 90 px for the title and 55 px for the body.
  look.baked_scale = ScaleStep(look.ui_scale);
  if (!look.fallbacks_found) {
    const MenuFallbackFonts files = SystemMenuFallbackFonts();
    look.title_fallback.file = files.title;
    look.body_fallback.file = files.body;
    look.fallbacks_found = true;
  }
  // Both fonts first, then one build: a build per font would build the title's
  // glyphs twice.
  look.title =
      AddUnbuiltGameFont(atlas, look.data.title, "game font: title",
                         ExistingFallback(look.title_fallback), kTitleSize * look.baked_scale);
  look.body =
      AddUnbuiltGameFont(atlas, look.data.body, "game font: body",
                         ExistingFallback(look.body_fallback), kBodySize * look.baked_scale);
  // One usable font is enough to build; the other then falls back to ImGui's current font when
  // drawn.
  if (look.title != nullptr || look.body != nullptr) {
    BuildGameFontAtlas(atlas);
  }
  return look.body;
}

bool MenuFontsOutdated() {
  const Look& look = State();
  // Compares steps, not scales: fonts baked at 1.25 serve 1.1 and 1.2, but 1.3 needs 1.5 and 0.9
  // needs 1.0.
  return look.baked_scale > 0 && ScaleStep(look.ui_scale) != look.baked_scale;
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
  return player < kColours.size() ? kColours[player] : kColours[0];
}

void DrawMenuText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                  std::string_view text, float wrap_width) {
  list->AddText(font, size, pos, colour, text.data(), End(text), wrap_width);
}

void DrawOutlinedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                      std::string_view text, float outline) {
  const float t = outline;
  // Eight copies around the text and a ninth 1.5 times as far below, which forms the drop shadow.
  // The coloured text comes last so that it covers them.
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
  // FLT_MAX sets no width limit; line breaks come from wrap_width and the text itself.
  return font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), End(text));
}

void DrawCentredText(ImDrawList* list, ImFont* font, float size, ImVec2 centre, ImU32 colour,
                     std::string_view text) {
  const ImVec2 extent = TextSize(font, size, text);
  DrawMenuText(list, font, size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), colour,
               text);
}

float CenteredTextTop(float centre_y, float size) {
  // For a centre at 100 and size 20 the top is 100 - 10.96 = 89.04.
  return centre_y - kCentreShare * size;
}

void FillGradientRect(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom,
                      float rounding, ImDrawFlags flags) {
  const int first = list->VtxBuffer.Size;
  // White with the top colour's alpha. The shading below replaces red, green and blue but keeps
  // each vertex's alpha, and with it the smooth edge that ImGui draws with transparent vertices.
  list->AddRectFilled(min, max, top | 0x00FFFFFF, rounding, flags);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(list, first, list->VtxBuffer.Size, min,
                                                ImVec2(min.x, max.y), top, bottom);
}

// Layers go from back to front, since later shapes cover earlier ones: shadow, body, glow, then
// both lines. All distances follow the UI scale.
void DrawPanel(ImDrawList* list, ImVec2 min, ImVec2 max) {
  const float s = State().ui_scale;
  const float r = 26 * s;
  list->AddRectFilled(ImVec2(min.x + 8 * s, min.y + 10 * s), ImVec2(max.x + 8 * s, max.y + 10 * s),
                      0x50000000, r);
  list->AddRectFilled(min, max, 0xcd3c1610, r);
  const ImVec2 centre((min.x + max.x) / 2, min.y + 40 * s);
  // 0.45 of the width to each side keeps the glow within the panel's left and right edges.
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

// Works on vertices already in the list: note VtxBuffer.Size, draw, then pass the noted value.
// Calling it twice on the same vertices multiplies both alphas.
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
    // Smooth wheels report fractions. Three steps of 0.4 add up to 1.2: one row is scrolled and
    // 0.2 is kept. Turning the wheel up is positive and lowers first_row.
    wheel_rest += ImGui::GetIO().MouseWheel;
    const float whole = std::trunc(wheel_rest);
    first_row -= static_cast<std::int64_t>(whole);
    wheel_rest -= whole;
  }
  // Acts on a change alone, so the wheel can scroll the selection out of view without the list
  // jumping back.
  if (selected != last_selected) {
    last_selected = selected;
    first_row = std::min(first_row, selected);
    // With no visible rows, a count of 0 would put first_row one past the selection.
    const std::int64_t n = visible_rows == 0 ? 1 : visible_rows;
    if (first_row + n <= selected) {
      // Makes the selection the last visible row: with 5 rows visible from 0 and row 7 selected,
      // first_row becomes 3.
      first_row = selected - n + 1;
    }
  }
  // Ten rows with five visible allow 0 to 5; a list shorter than the view stays at 0.
  first_row =
      std::clamp<std::int64_t>(first_row, 0, std::max<std::int64_t>(total_rows - visible_rows, 0));
}

// Splits the text at each separator and joins the parts again with the same separators. Parts that
// are no hint word, or have no label in this family, stay as they are.
std::string TranslateButtonLabel(std::string_view text) {
  const int family = CurrentControllerFamily();
  if (family == kFamilyXbox) {
    return std::string(text);
  }
  std::string result;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(kHintSeparator, start);
    // For the last part end is npos, and substr cuts the oversized length at the end of the text.
    const std::string_view part = text.substr(start, end - start);
    const char* label = nullptr;
    for (const HintWord& word : kHintWords) {
      if (word.word == part) {
        label = ButtonLabel(family, word.button, IsGerman());
      }
    }
    result += label != nullptr ? std::string_view(label) : part;
    if (end == std::string_view::npos) {
      return result;
    }
    result += kHintSeparator;
    start = end + kHintSeparator.size();
  }
}

int CurrentControllerFamily() {
  FamilyCache& cache = CachedFamily();
  // Without an ImGui context there is no frame to count; -1 then skips the cache and the name is
  // fetched on each call.
  const int frame = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : -1;
  if (frame >= 0 && cache.frame == frame) {
    return cache.family;
  }
  cache.frame = frame;
  std::string name = LastControllerName();
  // The family is worked out again only when the name changes, not on each new frame.
  if (name != cache.name) {
    cache.name = std::move(name);
    const int family = cache.name.empty() ? kFamilyXbox : ControllerFamily(cache.name);
    // Unknown controllers take the Xbox look, so callers never get kFamilyOther from here.
    cache.family = family == kFamilyOther ? kFamilyXbox : family;
  }
  return cache.family;
}

// The button is a lower-case id such as "a". The rim is a full disc of which the smaller face
// leaves the outer 14% visible.
void DrawFaceButtonGlyph(ImDrawList* list, int family, std::string_view button, ImVec2 centre,
                         float radius) {
  list->AddCircleFilled(centre, radius, kGlyphRim);
  if (family == kFamilyXbox) {
    list->AddCircleFilled(centre, 0.86f * radius, XboxLetterColour(button));
    if (const char* label = ButtonLabel(family, button, false)) {
      DrawCentredText(list, BodyFont(), 1.05f * radius, centre, 0xffffffff, label);
    }
    return;
  }
  list->AddCircleFilled(centre, 0.86f * radius, kGlyphFace);
  if (family == kFamilyPlayStation) {
    if (button.size() == 1) {
      DrawPlayStationSymbol(list, button[0], centre, radius);
    }
    return;
  }
  if (const char* label = ButtonLabel(family, button, false)) {
    DrawCentredText(list, BodyFont(), radius, centre, 0xffffffff, label);
  }
}

float ButtonGlyphWidth(std::string_view button, bool round) {
  if (round) {
    return Scaled(30);
  }
  // Measures the translated label, the same text DrawControllerGlyph draws, so the pill fits in
  // every family.
  const float text = TextSize(BodyFont(), Scaled(18), TranslateButtonLabel(button)).x;
  return std::max(text + Scaled(16), Scaled(30));
}

// Sets where the blend is heading; UpdateKeyCaps moves it there while hints are drawn, and a later
// key press turns it back to the caps. With at_once it jumps, with no fade.
void SetKeyLabelsShown(bool shown, bool at_once) {
  KeyCaps& caps = KeyCapState();
  caps.target = shown ? 1.0f : 0.0f;
  if (at_once) {
    caps.shown = caps.target;
  }
}

float HintWidth(std::string_view button, std::string_view action, bool round,
                std::string_view key_label) {
  // The glyph, a gap of 8, the action text and 28 to the next hint. The result changes during the
  // blend, so a row laid out with it must be measured again each frame.
  return BlendedGlyphWidth(button, round, key_label) + Scaled(8) +
         TextSize(BodyFont(), Scaled(20), action).x + Scaled(28);
}

float DrawButtonHint(ImDrawList* list, ImVec2 pos, std::string_view button, ImU32 colour,
                     std::string_view action, bool round, std::string_view key_label) {
  // Must come before the blend is read, so that glyph, cap and text position use the same value in
  // this call.
  UpdateKeyCaps();
  // A hint without a key label keeps its controller glyph whatever the blend.
  const float t = key_label.empty() ? 0.0f : KeyCapState().shown;
  // Between 0 and 1 both are drawn: at 0.25 the glyph has 75% opacity and the cap, on top, 25%.
  if (t < 1) {
    DrawControllerGlyph(list, pos, button, colour, round, std::clamp(1 - t, 0.0f, 1.0f));
  }
  if (t > 0) {
    DrawKeyCap(list, pos, key_label, t);
  }
  const float text_x = pos.x + BlendedGlyphWidth(button, round, key_label) + Scaled(8);
  DrawMenuText(list, BodyFont(), Scaled(20),
               ImVec2(text_x, CenteredTextTop(pos.y + Scaled(15), Scaled(20))), kBodyText, action);
  return HintWidth(button, action, round, key_label);
}

}  // namespace brightkins
