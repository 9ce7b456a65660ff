#pragma once

// What the confirm press does on the figure list, and how the selection moves
// between tabs and categories; members of PortalMenuDialog. This header adds
// the versions a row offers.

#include <vector>

#include "portal_rex/portal_menu/menu_choices.h"
#include "portal_rex/portal_menu/pages.h"

namespace brightkins {

// The row's versions on the tab: each figure of the tab's series (every figure
// when the tab has no series or none of them is of it), a top with its bottom.
std::vector<VariantChoice> RowVersions(const MenuTab& tab, const MenuRow& row);

}  // namespace brightkins
