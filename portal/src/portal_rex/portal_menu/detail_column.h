#pragma once

// The left column of the portal menu's content area: the current selection in
// large, with its element as a coloured header, its picture on the portal
// pedestal, name, kind and series, the two halves of a split figure and, for a
// figure file with saved data, level, hat, bought upgrades and nickname.
// UI thread; it has no input of its own.

#include <vector>

#include "imgui.h"
#include "portal/figure_stats.h"
#include "portal/game_content.h"

namespace brightkins {

class PortalMenuDialog;

void DrawDetailColumn(const PortalMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max);

// The upgrades the figure has bought, in group order; starting attacks are
// never listed.
std::vector<const UpgradeInfo*> BoughtUpgrades(const FigureUpgrades& upgrades,
                                               const portal::FigureStats& stats);

}  // namespace brightkins
