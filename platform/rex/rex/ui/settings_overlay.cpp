/*
 * Shows the registered flags as editable text fields and writes them all out as settings text. The
 * window and the file text both start from a fresh category map, so a flag changed elsewhere
 * appears on the next drawn frame. A field changes its flag only on Enter, and until then the
 * typed text lives in edits_. Saving takes values from the flags, not from the fields, and hands
 * the text to the installed writer or, with none installed, to a plain in-place write.
 */
#include "rex/ui/settings_overlay.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "rex/cvar.h"
#include "rex/logging.h"

namespace rex::ui {
namespace {

std::mutex writer_mutex;
// Use the returned reference only with writer_mutex held.
SettingsFileWriter& Writer() {
  static SettingsFileWriter writer;
  return writer;
}

bool WriteInPlace(const std::filesystem::path& file, std::string_view text, std::string* why) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so an error that appears only then still fails the check below, as
  // does a failed open.
  out.close();
  if (!out) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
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
    text += "[" + cvar::SettingValueToml(cvar::FlagType::kString, category) + "]\n";
    for (const auto& [name, entry] : flags) {
      text +=
          name + " = " + cvar::SettingValueToml(entry.type, cvar::GetFlagExactText(name)) + "\n";
    }
    text += "\n";
  }
  return text;
}

void SetSettingsFileWriter(SettingsFileWriter writer) {
  std::lock_guard lock(writer_mutex);
  Writer() = std::move(writer);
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
  // Copied under the lock and called outside it, so a slow write does not block
  // SetSettingsFileWriter.
  SettingsFileWriter writer;
  {
    std::lock_guard lock(writer_mutex);
    writer = Writer();
  }
  std::string why;
  const bool written = (writer ? writer : WriteInPlace)(settings_file_, SettingsFileText(), &why);
  if (!written) {
    REXLOG_ERROR("core", "Settings: cannot write {} ({})", settings_file_.string(), why);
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
        // Reads the flag into edits_ only on the first sight of the name; later frames keep the
        // stored text.
        auto [edit, added] = edits_.try_emplace(name, cvar::GetFlagByName(name));
        std::array<char, 512> buffer{};
        // At most 511 bytes are copied; the zeroed last byte ends the string.
        std::strncpy(buffer.data(), edit->second.c_str(), buffer.size() - 1);
        if (ImGui::InputText(name.c_str(), buffer.data(), buffer.size(),
                             ImGuiInputTextFlags_EnterReturnsTrue)) {
          if (!cvar::SetFlagByName(name, buffer.data())) {
            REXLOG_WARN("core", "Settings: {} refused {}", name, buffer.data());
          }
          // Read back even after a refusal, so the field shows the value in force, not the
          // rejected text.
          edit->second = cvar::GetFlagByName(name);
        } else if (ImGui::IsItemActive()) {
          // The buffer is rebuilt each frame, so unfinished typing has to be kept here.
          edit->second = buffer.data();
        }
        if (ImGui::IsItemHovered() && !entry.help.empty()) {
          ImGui::SetTooltip("%s", entry.help.c_str());
        }
      }
    }
  }
  // ImGui needs End even when Begin returned false.
  ImGui::End();
  if (!open) {
    imgui_drawer()->RemoveDialog(this);
  }
}

}  // namespace rex::ui
