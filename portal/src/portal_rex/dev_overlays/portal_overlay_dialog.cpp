#include "portal_rex/dev_overlays/portal_overlay_dialog.h"

#include <imgui.h>

#include <cctype>
#include <memory>
#include <system_error>

#include "portal/brightkin_catalog.h"
#include "portal/figure_file.h"
#include "portal/path_names.h"
#include "portal/software_portal.h"
#include "portal/trap_contents.h"
#include "portal/usb/usb_portal.h"
#include "portal_rex/front/portal_rex.h"
#include "rex/logging.h"
#include "rex/ui/binds.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 16;
constexpr float kRowButtonInset = 80;
constexpr float kSlotComboWidth = 220;
const ImVec4 kErrorColour(1.0f, 0.6f, 0.2f, 1.0f);
constexpr const char* kDumpTooltip =
    "Reads this figure's full data and saves it as a .dump file under your figures folder. "
    "Briefly disconnects this slot from the game -- it will look like the figure was taken off "
    "the portal while this runs, then look like it was put back. Nothing changes on the "
    "physical toy.";

std::optional<portal::FigureStats> StatsOfFile(const fs::path& path) {
  const std::optional<portal::FigureDump> dump = portal::LoadFigureFile(path);
  return dump ? portal::ReadFigureStats(*dump) : std::nullopt;
}

fs::file_time_type WriteTime(const fs::path& path, std::error_code& error) {
  return fs::last_write_time(path, error);
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lowered;
}

// A row's button at the right edge of the window.
bool RightButton(const char* label) {
  ImGui::SameLine(ImGui::GetWindowWidth() - kRowButtonInset);
  return ImGui::Button(label);
}

void FilterInput(std::array<char, 128>& filter, const char* hint) {
  ImGui::InputTextWithHint("Filter", hint, filter.data(), filter.size());
}

void DrawVillains(int slot, std::string_view filter, bool& created) {
  if (!filter.empty()) {
    ImGui::SetNextItemOpen(true);
  }
  if (!ImGui::TreeNodeEx("Villains")) {
    return;
  }
  for (const portal::TrapVillain& villain : portal::TrapVillains()) {
    if (!MatchesFilter(filter, villain.name)) {
      continue;
    }
    ImGui::PushID(villain.villain_id * 2 + villain.variant_flag + 1000000);
    ImGui::TextUnformatted(villain.name.data(), villain.name.data() + villain.name.size());
    if (RightButton("Create")) {
      if (PlaceNewTrap(slot, villain)) {
        created = true;
      } else {
        REXLOG_WARN("core", "Portal overlay: could not create a trap holding '{}'", villain.name);
      }
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

bool AnyVillainMatches(std::string_view filter) {
  for (const portal::TrapVillain& villain : portal::TrapVillains()) {
    if (MatchesFilter(filter, villain.name)) {
      return true;
    }
  }
  return false;
}

constexpr std::string_view kTrapSeries = "Cagewarden";
constexpr std::string_view kTrapCategory = "Traps";

struct OverlayState {
  std::unique_ptr<PortalOverlayDialog> open;
};

// Never destroyed: at exit the drawer the overlay is registered with may be gone.
OverlayState& Overlay() {
  static OverlayState* state = new OverlayState;
  return *state;
}

}  // namespace

PortalOverlayDialog::PortalOverlayDialog(rex::ui::ImGuiDrawer* drawer)
    : rex::ui::ImGuiDialog(drawer) {
  Rescan();
}

void PortalOverlayDialog::Rescan() {
  scanned_folder_ = FLAGS_portal_figures_dir.Get();
  entries_.clear();
  if (!scanned_folder_.empty()) {
    entries_ = portal::ListFigureDumps(PathFromUtf8(scanned_folder_));
  }
  entry_stats_.clear();
  entry_times_.clear();
  for (const portal::FigureDumpEntry& entry : entries_) {
    entry_stats_.push_back(StatsOfFile(entry.path));
    std::error_code error;
    const fs::file_time_type time = WriteTime(entry.path, error);
    entry_times_.push_back(error ? fs::file_time_type::min() : time);
  }
}

void PortalOverlayDialog::RefreshChangedStats() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::error_code error;
    const fs::file_time_type time = WriteTime(entries_[i].path, error);
    if (error || time == entry_times_[i]) {
      continue;
    }
    entry_times_[i] = time;
    entry_stats_[i] = StatsOfFile(entries_[i].path);
  }
}

void PortalOverlayDialog::OnDraw(ImGuiIO&) {
  ImGui::SetNextWindowSize(ImVec2(480, 520), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Glimmerstand", nullptr, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  if (portal::UsbPortal* usb = ActiveUsbPortal()) {
    DrawUsbView(*usb);
  } else if (ParsePortalMode(FLAGS_portal_mode.Get()) == PortalMode::kUsb) {
    ImGui::TextWrapped(
        "portal_mode is 'usb' but no USB portal is currently connected. Plug it in -- it's "
        "detected automatically, no restart needed.");
  } else if (portal::SoftwarePortal* software = ActiveSoftwarePortal()) {
    DrawSoftwareView(*software);
  } else {
    ImGui::TextWrapped(
        "No software portal is active (portal_mode is not 'software'). Start the game with "
        "--portal_mode software to use the figure picker.");
  }
  ImGui::End();
}

void PortalOverlayDialog::DrawUsbView(portal::UsbPortal& usb) {
  ImGui::TextUnformatted("Real USB portal connected.");
  if (usb.HasSeenTransferError()) {
    ImGui::TextColored(kErrorColour, "A read or write error occurred -- see the log for details.");
  }
  ImGui::Separator();
  const std::vector<int> slots = usb.PresentSlots();
  if (slots.empty()) {
    ImGui::TextUnformatted("No figure detected on the portal.");
    return;
  }
  for (const int slot : slots) {
    const auto toy = usb.SlotToyId(static_cast<unsigned>(slot));
    if (!toy) {
      ImGui::Text("Slot %d: figure detected, identity not read yet", slot);
    } else if (const portal::BrightkinInfo* info =
                   portal::FindBrightkinInfo(toy->first, toy->second)) {
      const std::string name(info->name);
      ImGui::Text("Slot %d: %s", slot, name.c_str());
    } else {
      ImGui::Text("Slot %d: unrecognized figure (id %u, variant %u)", slot, unsigned{toy->first},
                  unsigned{toy->second});
    }
    const std::optional<portal::FigureDump> cached = CachedUsbFigure(slot);
    const std::optional<portal::FigureStats> stats =
        cached ? portal::ReadFigureStats(*cached) : std::nullopt;
    if (!stats) {
      ImGui::TextDisabled("  (level/gold/nickname not read yet)");
    } else if (stats->nickname.empty()) {
      ImGui::Text("  Level %u, %u gold", unsigned{stats->level}, stats->gold);
    } else {
      ImGui::Text("  Level %u, %u gold (\"%s\")", unsigned{stats->level}, stats->gold,
                  stats->nickname.c_str());
    }
    ImGui::PushID(slot);
    if (ImGui::Button("Dump to file")) {
      fs::path saved;
      std::string error;
      status_ = DumpUsbFigureToFile(slot, &saved, &error) ? "Saved: " + PathToUtf8(saved)
                                                          : "Dump failed: " + error;
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", kDumpTooltip);
    }
    ImGui::PopID();
  }
  if (!status_.empty()) {
    ImGui::Separator();
    ImGui::TextWrapped("%s", status_.c_str());
  }
}

void PortalOverlayDialog::DrawSoftwareView(portal::SoftwarePortal& software) {
  if (ImGui::Button(creating_ ? "Browse" : "New Figure")) {
    creating_ = !creating_;
  }
  ImGui::SameLine();
  const std::string preview = SlotLabel(software, slot_);
  ImGui::SetNextItemWidth(kSlotComboWidth);
  if (ImGui::BeginCombo("Slot", preview.c_str())) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const bool selected = slot == slot_;
      if (ImGui::Selectable(SlotLabel(software, slot).c_str(), selected)) {
        slot_ = slot;
      }
      if (selected) {
        ImGui::SetItemDefaultFocus();
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!software.GetFigureData(static_cast<unsigned>(slot_)));
  if (ImGui::Button("Remove")) {
    ClearPortalSlot(slot_);
  }
  ImGui::EndDisabled();
  ImGui::Separator();
  if (creating_) {
    DrawCreateList();
  } else {
    DrawFileList();
  }
}

void PortalOverlayDialog::DrawFileList() {
  const std::string folder = FLAGS_portal_figures_dir.Get();
  if (folder.empty()) {
    ImGui::TextWrapped(
        "No figures folder is set. Start the game with --portal_figures_dir \"<folder>\" to "
        "browse your .dump files here.");
    return;
  }
  if (folder != scanned_folder_) {
    Rescan();
  }
  RefreshChangedStats();
  FilterInput(filter_, "figure name");
  ImGui::SameLine();
  if (ImGui::Button("Rescan")) {
    Rescan();
  }
  if (entries_.empty()) {
    std::error_code error;
    const fs::path path = PathFromUtf8(scanned_folder_);
    const bool exists = fs::exists(path, error);
    if (error || !exists) {
      ImGui::TextWrapped("The folder '%s' does not exist.", scanned_folder_.c_str());
    } else if (!fs::is_directory(path, error)) {
      ImGui::TextWrapped("'%s' is not a folder.", scanned_folder_.c_str());
    } else {
      ImGui::TextWrapped("No .dump files found under '%s'.", scanned_folder_.c_str());
    }
    return;
  }
  const std::string filter = Lowered(filter_.data());
  ImGui::BeginChild("figure_list", ImVec2(0, 0), true);
  bool header_drawn = false;
  bool header_open = false;
  std::string header_folder;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const portal::FigureDumpEntry& entry = entries_[i];
    if (!MatchesFilter(filter, entry.file_stem)) {
      continue;
    }
    if (!header_drawn || entry.game_folder != header_folder) {
      header_drawn = true;
      header_folder = entry.game_folder;
      if (!filter.empty()) {
        ImGui::SetNextItemOpen(true);
      }
      header_open = ImGui::CollapsingHeader(header_folder.empty() ? "(no game folder)"
                                                                  : header_folder.c_str());
    }
    if (!header_open) {
      continue;
    }
    ImGui::PushID(PathToUtf8(entry.path).c_str());
    ImGui::TextUnformatted(entry.display_name.c_str());
    if (const std::optional<portal::FigureStats>& stats = entry_stats_[i]) {
      ImGui::SameLine();
      if (stats->nickname.empty()) {
        ImGui::TextDisabled("(Lv %u, %u gold)", unsigned{stats->level}, stats->gold);
      } else {
        ImGui::TextDisabled("(Lv %u, %u gold, \"%s\")", unsigned{stats->level}, stats->gold,
                            stats->nickname.c_str());
      }
    }
    if (RightButton("Place") && !PlaceFigureFile(slot_, entry.path)) {
      REXLOG_WARN("core", "Portal overlay: could not place '{}'", PathToUtf8(entry.path));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void PortalOverlayDialog::DrawCreateList() {
  FilterInput(filter_, "Brightkin name");
  const std::string filter = Lowered(filter_.data());
  const bool villain_matches = AnyVillainMatches(filter);
  ImGui::BeginChild("create_list", ImVec2(0, 0), true);
  bool created = false;
  bool trap_series_seen = false;
  bool villains_drawn = false;
  std::string_view series;
  std::string_view category;
  bool series_open = false;
  bool category_open = false;
  const auto close_category = [&] {
    if (category_open) {
      ImGui::TreePop();
      category_open = false;
    }
    if (series == kTrapSeries && category == kTrapCategory && villain_matches && !villains_drawn) {
      DrawVillains(slot_, filter, created);
      villains_drawn = true;
    }
  };
  const auto close_series = [&] {
    if (!series_open) {
      return;
    }
    close_category();
    if (series == kTrapSeries && villain_matches && !villains_drawn) {
      DrawVillains(slot_, filter, created);
      villains_drawn = true;
    }
    ImGui::PopID();
    series_open = false;
  };
  for (const portal::BrightkinInfo& figure : portal::BrightkinCatalog()) {
    if (!MatchesFilter(filter, figure.name)) {
      continue;
    }
    if (figure.series != series) {
      close_series();
      series = figure.series;
      category = {};
      trap_series_seen = trap_series_seen || series == kTrapSeries;
      if (!filter.empty()) {
        ImGui::SetNextItemOpen(true);
      }
      const std::string name(series);
      series_open = ImGui::CollapsingHeader(name.c_str());
      if (series_open) {
        ImGui::PushID(name.c_str());
      }
    }
    if (!series_open) {
      continue;
    }
    if (figure.category != category) {
      close_category();
      category = figure.category;
      if (!filter.empty()) {
        ImGui::SetNextItemOpen(true);
      }
      const std::string name(category);
      category_open = ImGui::TreeNodeEx(name.c_str());
    }
    if (!category_open) {
      continue;
    }
    ImGui::PushID(figure.toy_id * 100000 + figure.variant);
    ImGui::TextUnformatted(figure.name.data(), figure.name.data() + figure.name.size());
    if (RightButton("Create")) {
      if (PlaceNewFigure(slot_, figure)) {
        created = true;
      } else {
        REXLOG_WARN("core", "Portal overlay: could not create '{}'", figure.name);
      }
    }
    ImGui::PopID();
  }
  close_series();
  if (!trap_series_seen && villain_matches) {
    if (!filter.empty()) {
      ImGui::SetNextItemOpen(true);
    }
    if (ImGui::CollapsingHeader(kTrapSeries.data())) {
      DrawVillains(slot_, filter, created);
    }
  }
  ImGui::EndChild();
  if (created) {
    ShowCreatedFile();
  }
}

void PortalOverlayDialog::ShowCreatedFile() {
  Rescan();
  creating_ = false;
}

std::string SlotLabel(const portal::SoftwarePortal& software, int slot) {
  std::string label = "Slot " + std::to_string(slot) + ": ";
  const std::optional<portal::FigureDump> figure =
      software.GetFigureData(static_cast<unsigned>(slot));
  if (!figure) {
    return label + "empty";
  }
  std::string name = portal::FigureDisplayName(*figure);
  if (name.empty()) {
    const std::optional<fs::path> file = software.GetFigurePath(static_cast<unsigned>(slot));
    name = file ? PathToUtf8(file->stem()) : std::string();
  }
  return label + (name.empty() ? "(unnamed)" : name);
}

bool MatchesFilter(std::string_view lowered_filter, std::string_view text) {
  return lowered_filter.empty() || Lowered(text).find(lowered_filter) != std::string::npos;
}

void RegisterPortalOverlay(rex::ui::ImGuiDrawer* drawer) {
  rex::ui::RegisterBind("bind_portal_overlay", "F8", "Toggle the portal developer tools", [drawer] {
    std::unique_ptr<PortalOverlayDialog>& open = Overlay().open;
    if (open) {
      open.reset();
    } else {
      open = std::make_unique<PortalOverlayDialog>(drawer);
    }
  });
}

}  // namespace brightkins
