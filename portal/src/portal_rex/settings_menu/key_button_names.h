#pragma once

// Keys and controller buttons as the settings menu shows them: the key names
// of bind flags, the entries of the combination flags in the controller
// family's own button names, and the legend of which keys open each menu.
// English or German and the family follow the menu's state. UI thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "portal_rex/settings/settings_model.h"

namespace brightkins::settings_menu {

// One entry of a combination flag: buttons pressed together, or one held.
struct ButtonEntry {
  std::vector<std::string> button_names;  // lower case, as written
  bool hold = false;
};

struct LegendLine {
  ImU32 colour = 0;
  std::string text;
  std::vector<ButtonEntry> entries;
};

// A key to mark on the keyboard picture.
struct KeyLabel {
  std::string key;
  ImU32 colour = 0;
  std::string label;
};

// The colour of the legend's line at index (four colours in turn).
ImU32 LegendColour(std::size_t index);

// The key names of a key list ("F4, F10"): spaces removed, empty names dropped.
std::vector<std::string> SplitKeyList(std::string_view keys);
// A key as the player reads it: a character key by its place on a US
// keyboard, the others by name ("Space" is "Leertaste" in German).
std::string KeyDisplayName(std::string_view key_name);
// The entries of a combination text ("guide,back+start,hold_back"); nothing
// is validated, so unknown names show as they are.
std::vector<ButtonEntry> ParseButtonEntries(std::string_view text);
// "Back + Start", "hold Back" ("Back halten"), with the family's names.
std::string ButtonEntryText(const ButtonEntry& entry);
// For a combination row: the line naming the keys of the bind that opens the
// same menu, and those keys for the picture. Other rows add nothing.
void AddBindLegend(std::vector<LegendLine>& legend, std::vector<KeyLabel>& key_labels,
                   const Setting& row);

}  // namespace brightkins::settings_menu
