#include "rex/ui/settings_overlay.h"

#include <array>
#include <cstring>
#include <fstream>

#include "rex/cvar.h"
#include "rex/logging.h"

namespace rex::ui {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::map<std::string, std::map<std::string, cvar::FlagEntry>> FlagsByCategory() {
  std::map<std::string, std::map<std::string, cvar::FlagEntry>> categories;
  for (const std::string& name : cvar::ListFlags()) {
    if (std::optional<cvar::FlagEntry> entry = cvar::GetFlagInfo(name)) {
      categories[entry->category].emplace(name, std::move(*entry));
    }
  }
  return categories;
}

}  // namespace

std::string SettingsFileText() {
  std::string text;
  for (const auto& [category, flags] : FlagsByCategory()) {
    text += "[" + Quoted(category) + "]\n";
    for (const auto& [name, entry] : flags) {
      const std::string value = cvar::GetFlagByName(name);
      text += name + " = " + (entry.type == cvar::FlagType::kString ? Quoted(value) : value) + "\n";
    }
    text += "\n";
  }
  return text;
}

SettingsOverlay::SettingsOverlay(ImGuiDrawer* drawer, std::filesystem::path settings_file)
    : ImGuiDialog(drawer), settings_file_(std::move(settings_file)) {
  drawer->RemoveDialog(this);
}

void SettingsOverlay::Toggle() {
  if (imgui_drawer()->HasDialog(this)) {
    imgui_drawer()->RemoveDialog(this);
  } else {
    edits_.clear();
    imgui_drawer()->AddDialog(this);
  }
}

bool SettingsOverlay::SaveToConfig() const {
  std::ofstream file(settings_file_, std::ios::binary | std::ios::trunc);
  file << SettingsFileText();
  file.close();
  if (!file) {
    REXLOG_ERROR("core", "Settings: cannot write {}", settings_file_.string());
    return false;
  }
  REXLOG_INFO("core", "Settings: saved every setting to {}", settings_file_.string());
  return true;
}

void SettingsOverlay::OnDraw(ImGuiIO& io) {
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.7f),
                           ImGuiCond_FirstUseEver);
  bool open = true;
  if (ImGui::Begin("Settings", &open, ImGuiWindowFlags_NoCollapse)) {
    if (ImGui::Button("Save to config")) {
      SaveToConfig();
    }
    for (const auto& [category, flags] : FlagsByCategory()) {
      if (!ImGui::CollapsingHeader(category.c_str())) {
        continue;
      }
      for (const auto& [name, entry] : flags) {
        auto [edit, added] = edits_.try_emplace(name, cvar::GetFlagByName(name));
        std::array<char, 512> buffer{};
        std::strncpy(buffer.data(), edit->second.c_str(), buffer.size() - 1);
        if (ImGui::InputText(name.c_str(), buffer.data(), buffer.size(),
                             ImGuiInputTextFlags_EnterReturnsTrue)) {
          if (!cvar::SetFlagByName(name, buffer.data())) {
            REXLOG_WARN("core", "Settings: {} refused {}", name, buffer.data());
          }
          edit->second = cvar::GetFlagByName(name);
        } else if (ImGui::IsItemActive()) {
          edit->second = buffer.data();
        }
        if (ImGui::IsItemHovered() && !entry.help.empty()) {
          ImGui::SetTooltip("%s", entry.help.c_str());
        }
      }
    }
  }
  ImGui::End();
  if (!open) {
    imgui_drawer()->RemoveDialog(this);
  }
}

}  // namespace rex::ui
