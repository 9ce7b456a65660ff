#pragma once

// The two popups the portal menu draws over its card grid: the halves builder,
// in which the player puts a split figure together from a column of tops and a
// column of bottoms, and the version chooser, which lists the versions (or
// companions) of a row. They apply mouse hover and clicks on their own screen
// only; the pad and the keys are the frame's. UI thread.

#include <cstddef>

#include "imgui.h"

namespace brightkins {

class PortalMenuDialog;

void DrawHalvesBuilder(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                       ImVec2 area_max);
void DrawVersionChooser(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                        ImVec2 area_max);

// The halves builder's card width for a popup's inner corners: at most 150,
// less when the groups need it across (groups columns) or the entries down
// (top_entries and bottom_entries, the longest group of each column).
float HalvesCardWidth(ImVec2 panel_min, ImVec2 panel_max, std::size_t groups,
                      std::size_t top_entries, std::size_t bottom_entries);

}  // namespace brightkins
