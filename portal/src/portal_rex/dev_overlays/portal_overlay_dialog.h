#pragma once

// The portal developer overlay ("Glimmerstand"), toggled by bind_portal_overlay
// (F8): a movable tool window for testing figures without the portal menu.
// With the software portal it puts figure files of portal_figures_dir into
// slots, takes figures off and creates blank figures and traps; with a real
// portal it shows what stands on it and saves a real figure as a file. It
// neither takes the game's input nor pauses the game. English only; UI thread.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portal/figure_lists.h"
#include "portal/figure_stats.h"
#include "rex/ui/imgui_drawer.h"

namespace brightkins {

namespace portal {
class SoftwarePortal;
class UsbPortal;
}  // namespace portal

class PortalOverlayDialog : public rex::ui::ImGuiDialog {
 public:
  // Registers with the drawer and reads the figures folder once.
  explicit PortalOverlayDialog(rex::ui::ImGuiDrawer* drawer);

  void OnDraw(ImGuiIO& io) override;
  // Reads the figures folder again, with each file's figure statistics.
  void Rescan();
  // Reads the statistics again of the files whose write time changed.
  void RefreshChangedStats();

 private:
  void DrawUsbView(portal::UsbPortal& usb);
  void DrawSoftwareView(portal::SoftwarePortal& software);
  void DrawFileList();
  void DrawCreateList();
  // Back to the file list, where a file just made is listed.
  void ShowCreatedFile();

  std::vector<portal::FigureDumpEntry> entries_;
  std::vector<std::optional<portal::FigureStats>> entry_stats_;
  std::vector<std::filesystem::file_time_type> entry_times_;
  std::string scanned_folder_;
  std::array<char, 128> filter_{};
  int slot_ = 0;
  bool creating_ = false;
  std::string status_;
};

// "Slot N: " and the figure's name, else its file's stem, else "(unnamed)";
// "empty" for an empty slot.
std::string SlotLabel(const portal::SoftwarePortal& software, int slot);
// True for an empty filter, else when the text lower-cased byte by byte holds it.
bool MatchesFilter(std::string_view lowered_filter, std::string_view text);

// Registers bind_portal_overlay (F8): a press creates the overlay on the drawer,
// the next destroys it.
void RegisterPortalOverlay(rex::ui::ImGuiDrawer* drawer);

}  // namespace brightkins
