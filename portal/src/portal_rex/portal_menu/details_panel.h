#pragma once

// The details screen of the portal menu: a popup over the card grid with what
// the menu knows of the selected figure (picture, name, kind, element and
// series) and, for a figure file with saved progress, what the game stored on
// it: level, gold and experience, hat, play time, hero points, when and where
// it was last played, nickname, the upgrades with their paths and prices, and
// the file's name. Items and sidekicks get a shorter panel. UI thread.

#include <string>

#include "imgui.h"
#include "portal/brightkin_catalog.h"
#include "portal/figure_stats.h"

namespace brightkins {

class PortalMenuDialog;

// Draws nothing without a selection. Rebuilds the dialog's detail targets and
// lowers detail_page and detail_choice to their last valid values.
void DrawFigureDetails(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                       ImVec2 area_max);

// The panel's texts in the menu's language.
std::string DetailSubtitle(const portal::BrightkinInfo& figure);
std::string PlayTimeLine(const portal::FigureStats& stats);
// Empty without a plausible date.
std::string LastPlayedLine(const portal::FigureStats& stats);

}  // namespace brightkins
