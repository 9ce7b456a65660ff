#pragma once

// The portal menu: one player's menu over the running game, in which the
// player chooses the figures that stand on the software portal for them. It
// opens by a button, a key or the game's own request, lifts the player's
// figures off the portal, stays hidden until the game's portal screen is due,
// and on closing applies the choice in one step, at least 350 ms after it
// lifted the figures. At most one exists; it lives on the UI thread, owns the
// controller input while it exists, and never holds the game's frames.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "portal/figure_dump.h"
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

  std::function<void()> on_close;
  rex::input::DeviceId device = 0;
  std::uint32_t player = 0;
  bool keyboard_opened = false;
  bool auto_opened = false;
  PortalRequest request;
  bool keyboard_plays = false;
  bool has_portal = false;
  bool revealed = false;
  std::int64_t reveal_at = 0;
  bool reveal_at_set = false;
  std::int64_t shown_at = 0;
  bool focus_next = true;
  bool wait_release = true;
  std::int32_t screen = kScreenFigureList;
  MenuPages pages;
  std::vector<LiftedFigure> lifted;
  std::unordered_map<std::string, std::uint32_t> taken_by_others;
  const portal::BrightkinInfo* item_on_portal = nullptr;
  std::int64_t opened_at = 0;
  std::vector<std::filesystem::path> chosen_files;
  bool restore = false;
  const portal::BrightkinInfo* companion_on_portal = nullptr;
  std::vector<std::size_t> marked_rows;
  std::size_t tab = 0;
  std::size_t category = 0;
  std::size_t row = 0;
  std::size_t first_row = 0;
  std::size_t kept_row = static_cast<std::size_t>(-1);
  std::unordered_map<rex::input::DeviceId, PadNavState> pad_states;

 private:
  MenuEvents GatherEvents();
  // True when the hidden menu reveals itself this frame.
  bool RevealRuleSaysShow();
  void CloseStep();
  void PlaceChosenFiles();
  void RestoreLifted();
  void DrawFrame(ImGuiIO& io);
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

// The shutdown's step: deletes the open menu.
void DeleteCurrentMenu();

}  // namespace brightkins
