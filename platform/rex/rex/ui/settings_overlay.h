#pragma once

// The SDK's list of every setting (bind_settings opens and closes it): each
// flag by category with its value, editable, and "Save to config", which
// rewrites the whole settings file (comments in it are lost).

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "rex/ui/imgui_drawer.h"

namespace rex::ui {

// The settings file as "Save to config" writes it: one [Category] section per
// flag category, "name = value" with each flag's exact value in the form the
// settings file's writer uses (cvar::SettingValueToml), so it loads back the same.
std::string SettingsFileText();

// Replaces the file with the text as a whole; false with the reason in `why`.
using SettingsFileWriter =
    std::function<bool(const std::filesystem::path& file, std::string_view text, std::string* why)>;
// The program hands in its one way of replacing a file; until then "Save to
// config" writes the file in place.
void SetSettingsFileWriter(SettingsFileWriter writer);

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
