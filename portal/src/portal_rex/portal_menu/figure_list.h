#pragma once

// The content area of the open portal menu: the tab bar, the category chips,
// the detail column and the scrolled grid of cards of the selected category,
// selected by controller, keyboard or mouse, with the screen open over it.

#include <cstdint>
#include <vector>

#include "imgui.h"
#include "portal/brightkin_catalog.h"
#include "portal_rex/portal_menu/menu_choices.h"

namespace brightkins {

class PortalMenuDialog;

enum class ElementTone { kAccent, kChip, kGradientTop, kGradientBottom, kHalfRow };

// An element's base colour, channels 0 to 1 (1 to 10; any other value is the
// neutral one).
struct ElementRgb {
  float r, g, b;
};
ElementRgb ElementBaseColour(int element);
// The base colour with each channel times strength (clamped to 1 when asked)
// and the given alpha.
ImU32 ElementShade(int element, float strength, ImU32 alpha, bool clamp = false);

// The element's colour (1 to 10; any other value is the neutral one) in a tone.
ImU32 ElementColour(int element, ElementTone tone);

// The mouse over the rectangle (min inclusive, max exclusive): there; clicked
// there this frame; moving there once it has moved since the menu opened, the
// only hover that selects.
bool MouseInside(ImVec2 min, ImVec2 max);
bool ClickedInside(ImVec2 min, ImVec2 max);
bool HoverSelects(const PortalMenuDialog& menu, ImVec2 min, ImVec2 max);

// UI thread, inside the menu's window. Draws the area between min and max and
// applies the mouse's selection on the figure list.
void DrawFigureList(PortalMenuDialog& menu, ImDrawList* list, ImVec2 min, ImVec2 max);

// The shown figure of the column's selected entry; null without one.
const portal::BrightkinInfo* ShownHalf(const HalfColumn& column);

// The figure (or the top and the bottom half) the selection stands for.
std::vector<const portal::BrightkinInfo*> CurrentFigures(const PortalMenuDialog& menu);

}  // namespace brightkins
