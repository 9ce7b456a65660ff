#pragma once

// The shared look of every menu drawn over the game: the game's fonts, sizes
// that follow one UI scale, the dark panel with its gold rim, outlined titles,
// gradient fills, fades and list scrolling. UI thread only.

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "portal/game_content.h"
#include "portal_rex/menu_look/menu_language.h"

namespace brightkins {

// Colours that callers reuse.
inline constexpr ImU32 kGoldText = 0xff54c4f4;
inline constexpr ImU32 kBodyText = 0xffeed6cd;
inline constexpr ImU32 kTextShadow = 0xdc18080a;

// A full-screen menu's window: it draws its own background, scrolls nothing
// and leaves focus and navigation to the menu's own input.
inline constexpr ImGuiWindowFlags kMenuWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// Back to the look before anything was set: no fonts stored (their atlas went
// with its drawer), UI scale 1, key caps and glyph family as at the start.
void ResetMenuLook();

// Keeps the game's font data for AddGameFonts; call before it.
void SetGameFonts(GameFonts&& fonts);
// Adds "game font: title" at 72 px and then "game font: body" at 44 px, each
// merged with its TrueType fallback (or the fallback alone without game data),
// stores both and returns the body font. The sizes follow the UI scale (in
// quarter steps, never below it), so text drawn at scaled sizes stays sharp.
ImFont* AddGameFonts(ImFontAtlas* atlas);
// True once the UI scale has left the quarter step the fonts were added at:
// the ImGui drawer's font check, which then builds the atlas again.
bool MenuFontsOutdated();
// The stored fonts, or ImGui's current font when none was stored.
ImFont* TitleFont();
ImFont* BodyFont();

void SetUiScale(float scale);
// v times the UI scale.
float Scaled(float v);

// The player's colour, players from 0; blue for any other value.
ImU32 PlayerColor(std::uint32_t player);

// Text with its top-left corner at pos, wrapped at wrap_width (0: no wrapping).
void DrawMenuText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                  std::string_view text, float wrap_width = 0.0f);
// Text over a dark outline of thickness outline and a drop shadow below it.
void DrawOutlinedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                      std::string_view text, float outline);
ImVec2 TextSize(ImFont* font, float size, std::string_view text, float wrap_width = 0.0f);
// One line of text centred on centre in both directions.
void DrawCentredText(ImDrawList* list, ImFont* font, float size, ImVec2 centre, ImU32 colour,
                     std::string_view text);
// The top at which a line of text of this size looks centred on centre_y.
float CenteredTextTop(float centre_y, float size);

// A rounded rectangle shaded from top to bottom; the alpha is the top colour's
// over the whole rectangle.
void FillGradientRect(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom,
                      float rounding, ImDrawFlags flags);
// The menus' panel: shadow, dark body, blue glow near the top, gold rim and a
// thin inner line.
void DrawPanel(ImDrawList* list, ImVec2 min, ImVec2 max);
// Multiplies the alpha of every vertex from first_vertex on by alpha (0..1).
void FadeVertices(ImDrawList* list, int first_vertex, float alpha);

// One frame of a controller-driven list: the mouse wheel (when use_wheel)
// scrolls, a changed selection is brought into view, and first_row is kept
// inside the list.
void ScrollToKeep(std::int64_t& first_row, std::int64_t& last_selected, float& wheel_rest,
                  std::int64_t selected, std::int64_t visible_rows, std::int64_t total_rows,
                  bool use_wheel);

// Controller families (ControllerFamily): how a controller names and draws its
// buttons.
inline constexpr int kFamilyXbox = 0;
inline constexpr int kFamilyPlayStation = 1;
inline constexpr int kFamilyNintendo = 2;
inline constexpr int kFamilyOther = 3;

// A hint's button text in the current family's words: every part between
// " / " that is a hint word ("LB", "A", "Back", ...) is replaced.
std::string TranslateButtonLabel(std::string_view text);
// The family of the controller used last (Xbox for unknown ones and before
// any was used); fetched at most once per ImGui frame.
int CurrentControllerFamily();
// A round face button of the family: Xbox letters in their colours,
// PlayStation symbols, the others' letters.
void DrawFaceButtonGlyph(ImDrawList* list, int family, std::string_view button, ImVec2 centre,
                         float radius);

// Button hints along a menu's bottom edge: a controller glyph (round face
// button or a pill with text) and an action text. A hint with a key label
// blends into a key cap within a quarter of a second once a keyboard key is
// pressed, and back when a menu calls SetKeyLabelsShown(false, ...).
float ButtonGlyphWidth(std::string_view button, bool round);
void SetKeyLabelsShown(bool shown, bool at_once);
// The hint's width including the gap to the next hint.
float HintWidth(std::string_view button, std::string_view action, bool round,
                std::string_view key_label);
// Draws the hint with the glyph's box top-left at pos; returns HintWidth.
float DrawButtonHint(ImDrawList* list, ImVec2 pos, std::string_view button, ImU32 colour,
                     std::string_view action, bool round, std::string_view key_label);

}  // namespace brightkins
