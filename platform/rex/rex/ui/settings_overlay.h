#pragma once

// The SDK's list of every setting (bind_settings opens and closes it): each
// flag by category with its value, editable, and "Save to config", which
// rewrites the whole settings file (comments in it are lost).

#include <filesystem>
#include <map>
#include <string>

#include "rex/ui/imgui_drawer.h"

namespace rex::ui {

// The settings file as "Save to config" writes it: one [Category] section per
// flag category, "name = value", strings in double quotes with \\ and \" escapes.
std::string SettingsFileText();

class SettingsOverlay final : public ImGuiDialog {
 public:
  // Not drawn until Toggle.
  SettingsOverlay(ImGuiDrawer* drawer, std::filesystem::path settings_file);
  void Toggle();
  void OnDraw(ImGuiIO& io) override;
  // Writes SettingsFileText to the settings file; false (logged) on failure.
  bool SaveToConfig() const;

 private:
  std::filesystem::path settings_file_;
  std::map<std::string, std::string> edits_;  // flag name -> text being edited
};

}  // namespace rex::ui
