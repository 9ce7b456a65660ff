#pragma once

// The portal menu: one player's menu over the running game, in which the
// player chooses the figures that stand on the software portal for them. It
// opens by a button, a key or the game's own request, lifts the player's
// figures off the portal, stays hidden until the game's portal screen is due,
// and on closing applies the choice in one step, at least 350 ms after it
// lifted the figures. At most one exists; it lives on the UI thread, owns the
// controller input while it exists, and never holds the game's frames.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "portal/figure_dump.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/menu_choices.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/navigation.h"
#include "portal_rex/portal_menu/pages.h"
#include "rex/input/input_types.h"
#include "rex/ui/imgui_drawer.h"

namespace brightkins {

// One figure taken off the portal when the menu opened.
struct LiftedFigure {
  std::int32_t slot = 0;
  std::optional<std::filesystem::path> file;
  std::optional<portal::FigureDump> data;
  const portal::BrightkinInfo* info = nullptr;
};

// Screens of the menu.
enum MenuScreen : std::int32_t {
  kScreenFigureList = 0,
  kScreenVersionChoice = 1,
  kScreenHalvesBuilder = 2,
  kScreenDetails = 3,
  kScreenOptions = 4,
  kScreenNoPortal = 5,
  kScreenClosing = 6,
  kScreenClosed = 7,
};

class PortalMenuDialog final : public rex::ui::ImGuiDialog {
 public:
  explicit PortalMenuDialog(rex::ui::ImGuiDrawer* drawer);
  ~PortalMenuDialog() override;

  void OnDraw(ImGuiIO& io) override;
  // Makes a hidden menu visible; nothing once it is visible or closing.
  void Reveal();
  // Closes the menu, putting the lifted figures back; nothing while closing.
  void Cancel();
  // Finds (or creates) a file for each figure and confirms them; a recent
  // entry's own files are taken for its figures.
  void Confirm(std::span<const portal::BrightkinInfo* const> figures, const RecentEntry* recent);
  // Records the recent choice and closes the menu so that the files are placed.
  void ConfirmFiles(const std::vector<std::filesystem::path>& files,
                    const std::vector<const portal::BrightkinInfo*>& figures);
  // Puts the item on, or takes the item on the portal off when it is this one.
  void ToggleItem(const portal::BrightkinInfo& item);
  // Brings the figure as the companion, or takes the companion off when it is
  // a version of the same character.
  void ToggleSidekick(const portal::BrightkinInfo& figure);
  // The player leaves the game: the figures stay off and the leave button is
  // pressed for the player on closing.
  void Leave();

  // Row activation and list navigation (row_activation.cpp).
  void ActivateRow();
  void ConfirmVersionChoice(const VariantChoice& choice);
  void OpenHalvesBuilder(const portal::BrightkinInfo* top, const portal::BrightkinInfo* bottom,
                         int column, const RecentEntry* recent);
  // The default version of a row: the newest owned one of the tab's series.
  const RowFigure* BestRowFigure(std::span<const RowFigure> figures) const;
  void StepTab(int delta);
  void StepCategory(int delta);
  std::size_t RowCount() const;
  // The selected recent entry when it is a top half and then a bottom half.
  const RecentEntry* SelectedRecentPair() const;
  std::optional<std::uint32_t> PlayerHoldingFigure(const portal::BrightkinInfo* figure) const;
  std::optional<std::uint32_t> PlayerHoldingName(const std::string& name) const;

  // One frame of input on the options screen (options.cpp).
  void HandleOptionsInput(const MenuEvents& events);
  // The options screen's panel over the area, with its mouse input (row_cards.cpp).
  void DrawOptionsPanel(ImDrawList* list, ImVec2 area_min, ImVec2 area_max);
  // The current screen's reaction to this frame's events (frame.cpp).
  void ReactToEvents(const MenuEvents& events);

  std::function<void()> on_close;
  rex::input::DeviceId device = 0;
  std::uint32_t player = 0;
  bool keyboard_opened = false;
  bool auto_opened = false;
  PortalRequest request;
  bool variant_for_companion = false;
  bool keyboard_plays = false;
  bool has_portal = false;
  bool revealed = false;
  std::int64_t reveal_at = 0;
  bool reveal_at_set = false;
  std::int64_t shown_at = 0;
  bool leave = false;
  std::size_t option_row = 0;
  bool focus_next = true;
  ReleaseWait release_wait{ReleaseFrame::kHeldBack};  // the opening press is let go first
  ImVec2 last_mouse{0, 0};
  bool mouse_seen = false;
  bool mouse_moved = false;
  std::int32_t screen = kScreenFigureList;
  std::int32_t previous_screen = kScreenFigureList;
  MenuPages pages;
  std::vector<LiftedFigure> lifted;
  std::unordered_map<std::string, std::uint32_t> taken_by_others;
  const portal::BrightkinInfo* item_on_portal = nullptr;
  std::int64_t opened_at = 0;
  std::vector<std::filesystem::path> chosen_files;
  bool restore = false;
  bool item_change = false;
  std::optional<std::filesystem::path> item_file;
  bool companion_change = false;
  std::optional<std::filesystem::path> companion_file;
  const portal::BrightkinInfo* companion_on_portal = nullptr;
  std::vector<std::size_t> marked_rows;
  std::size_t tab = 0;
  std::size_t category = 0;
  std::size_t row = 0;
  std::size_t first_row = 0;
  std::size_t kept_row = static_cast<std::size_t>(-1);
  std::size_t seen_row = static_cast<std::size_t>(-1);
  std::size_t columns = 1;
  float wheel_rest = 0;
  std::vector<VariantChoice> variant_choices;
  std::size_t variant_choice = 0;
  std::size_t first_choice = 0;
  std::size_t kept_choice = static_cast<std::size_t>(-1);
  std::array<HalfColumn, 2> half_columns;
  int half_column = 0;
  std::optional<RecentEntry> half_recent;
  std::size_t detail_page = 0;
  std::size_t detail_choice = 0;
  std::vector<UpgradeHitArea> detail_targets;
  std::unordered_map<rex::input::DeviceId, PadNavState> pad_states;

 private:
  // The figure's owned file, else a new blank one; none when none can be made.
  std::optional<std::filesystem::path> FileOf(const portal::BrightkinInfo& figure);
  std::optional<std::filesystem::path> PlaceableFileOf(const portal::BrightkinInfo& figure);
  void ApplyExtraChanges();
  MenuEvents GatherEvents();
  // True when the hidden menu reveals itself this frame.
  bool RevealRuleSaysShow();
  void CloseStep();
  void PlaceChosenFiles();
  void RestoreLifted();
  void TrackMouse(const ImGuiIO& io);
  void DrawFrame(ImGuiIO& io, const MenuEvents& events);
};

// UI thread. Opens the menu for the player unless one is open or the menu was
// not registered.
void OpenMenu(rex::input::DeviceId device, std::uint32_t player, bool keyboard_opened,
              bool auto_opened);
// Takes the player's figures off the software portal (the game sees them
// depart); player 0 first adopts the figures nobody owns.
std::vector<LiftedFigure> LiftPlayerFigures(std::uint32_t player);
// The first free preferred slot, else the first free slot, else -1. A slot is
// free when empty, owned by no other player and not excluded.
int FindFreeSlot(std::uint32_t player, const std::vector<std::int32_t>& preferred,
                 const std::vector<std::int32_t>& excluded);
// The name of a chosen set in logs: the figure, the split figure, or the
// two characters joined.
std::string FigureSetName(const std::vector<const portal::BrightkinInfo*>& figures);

// The rows holding the item and the companion on the portal, in that order.
std::vector<std::size_t> MarkedRows(const MenuPages& pages, const portal::BrightkinInfo* item,
                                    const portal::BrightkinInfo* companion);

// The shutdown's step: deletes the open menu.
void DeleteCurrentMenu();

}  // namespace brightkins
