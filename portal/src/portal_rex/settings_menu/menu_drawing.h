#pragma once

// What the settings menu's drawing and its detail panel share. UI thread.

#include <imgui.h>

#include <string>
#include <string_view>

#include "portal_rex/settings/settings_model.h"

namespace brightkins::settings_menu {

class SettingsMenuDialog;

// The German text when the menu speaks German and it is not empty, else the English.
std::string_view Pick(std::string_view en, std::string_view de);
// A row about buttons that names no flag and runs nothing: it only explains.
bool IsInformationRow(const Setting& row);
// The selected row of the selected page (both clamped); null without one.
const Setting* SelectedRow(const SettingsMenuDialog& dialog);

struct StatusLine {
  std::string text;  // empty: no line
  ImU32 colour = 0;
};
// The status line beside the hints when no box is open, in the menu's language.
StatusLine StatusLineOf(const SettingsMenuDialog& dialog);

}  // namespace brightkins::settings_menu
