#pragma once

// What the portal menu's grid shows of a row, and the versions a row offers:
// the row card with its badges (split figure, on the portal, element, version
// count, level, taken, needs a break), and the list of versions of the row for
// the version chooser. The options panel, a member of the dialog, lives beside
// them. UI thread.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "imgui.h"
#include "portal_rex/portal_menu/menu_choices.h"
#include "portal_rex/portal_menu/pages.h"

namespace brightkins {

class PortalMenuDialog;

void DrawRowCard(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 card_min, ImVec2 card_max,
                 const MenuRow& row, bool selected);

// The grid card's subtitle of a figure: none for items and split figures, "S"
// and the number for a series, else the kind in the menu's language.
std::string RowCardSubtitle(const portal::BrightkinInfo& figure);

// Makes out the versions of the row on tab number tab: the figures of the
// tab's series first, then the others (every figure in order on a tab without
// a series, or a tab number past the tabs); one figure each, a split
// figure's bottom half left out.
void BuildVariantChoices(std::span<const MenuTab> tabs, std::size_t tab,
                         std::vector<VariantChoice>& out, const MenuRow& row);

}  // namespace brightkins
