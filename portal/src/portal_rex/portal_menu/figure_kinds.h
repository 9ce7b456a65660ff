#pragma once

// How the portal menu sorts figures: the companion kind the games take beside
// the players' figures, and the figures the game marked as out of play.

#include <string>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/software_portal.h"

namespace brightkins {

// The items between ';', in order, empty ones dropped; nothing is trimmed.
std::vector<std::string> SplitList(const std::string& list);

// From portal_menu_games: 2 vehicles (Wheelborn or Dreamforge), else 1 traps
// (Cagewarden), else 0 sidekicks.
int CompanionKind();
// The figure is of the companion kind; false for null.
bool IsCompanionFigure(const portal::BrightkinInfo* figure);

// The catalogue entry of the figure in the slot; null when the slot is empty
// or the figure is not catalogued.
const portal::BrightkinInfo* FigureInSlot(const portal::SoftwarePortal& software, int slot);

// UI thread. Forgets, with a log line, the tired marks of figures placed again
// 10 s or longer ago, then answers whether the figure is marked.
bool IsTired(const portal::BrightkinInfo* figure);

}  // namespace brightkins
