/*
 * Carries out choices made in the portal menu: putting a magic item or a sidekick on or off, and
 * leaving the game. The actions do not move figures themselves; they record files and change flags
 * in the PortalMenuDialog and set its screen to closing. Before something is put on, no mirrored
 * figure of the same kind may be present, and PlaceableFileOf must yield a file whose figure is
 * not on the real portal. A failed check returns before any of these fields is set, so the menu
 * stays open.
 */
#include "portal_rex/portal_menu/actions.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "portal/figure_file.h"
#include "portal/portal_bridge.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/toast.h"
#include "rex/logging.h"

namespace brightkins {

using portal::BrightkinInfo;

void ToastOnRealPortal() {
  ShowToast(
      MenuText("This figure is on the real portal.", "Diese Figur steht auf dem echten Portal."));
}

bool IsOnRealPortal(const std::filesystem::path& file) {
  const std::vector<std::uint32_t> uids = MirroredFigureUids();
  if (uids.empty()) {
    return false;
  }
  const std::optional<portal::FigureDump> dump = portal::LoadFigureFile(file);
  // A file that cannot be loaded counts as not on the real portal.
  return dump && std::find(uids.begin(), uids.end(), portal::FigureUid(*dump)) != uids.end();
}

bool AnyMirroredFigure(const std::function<bool(const BrightkinInfo*)>& predicate) {
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    if (!IsMirroredSlot(slot)) {
      continue;
    }
    const portal::SoftwarePortal* software = ActiveSoftwarePortal();
    // Without an active software portal, or for an unknown figure, the predicate gets null, so it
    // has to accept null.
    const BrightkinInfo* figure = software != nullptr ? FigureInSlot(*software, slot) : nullptr;
    if (predicate(figure)) {
      return true;
    }
  }
  return false;
}

std::optional<std::filesystem::path> PortalMenuDialog::FileOf(const BrightkinInfo& figure) {
  // The key joins toy id and variant, so a variant not yet owned gets a new file even when another
  // variant is owned.
  if (const auto owned = pages.owned.find(FigureKey(figure.toy_id, figure.variant));
      owned != pages.owned.end()) {
    return owned->second.path;
  }
  return CreateFigureFile(figure);
}

// A file for the figure that is not on the real portal; none, with the reason
// reported, otherwise.
std::optional<std::filesystem::path> PortalMenuDialog::PlaceableFileOf(
    const BrightkinInfo& figure) {
  std::optional<std::filesystem::path> file = FileOf(figure);
  if (!file) {
    REXLOG_WARN("core", "Portal menu: could not create a figure file for {}", figure.name);
    return std::nullopt;
  }
  if (IsOnRealPortal(*file)) {
    ToastOnRealPortal();
    return std::nullopt;
  }
  return file;
}

void PortalMenuDialog::ToggleItem(const BrightkinInfo& item) {
  const bool german = MenuState().german;
  // Compares addresses, so the item has to be the same catalogue object as the one on the portal;
  // ToggleSidekick compares toy ids instead.
  if (&item == item_on_portal) {
    // An empty item_file together with item_change stands for taking the item off.
    item_file.reset();
    REXLOG_INFO("core", "Portal menu: player {} takes off {}", player + 1, item.name);
  } else {
    if (AnyMirroredFigure([](const BrightkinInfo* figure) {
          return figure != nullptr && figure->category == "Items";
        })) {
      ShowToast(german ? "Ein magisches Objekt steht auf dem echten Portal: Nimm es dort zuerst "
                         "runter."
                       : "A magic item is on the real portal: lift it off there first.");
      return;
    }
    std::optional<std::filesystem::path> file = PlaceableFileOf(item);
    if (!file) {
      return;
    }
    item_file = std::move(file);
    REXLOG_INFO("core", "Portal menu: player {} puts on {}", player + 1, item.name);
  }
  restore = true;
  item_change = true;
  screen = kScreenClosing;
}

void PortalMenuDialog::ToggleSidekick(const BrightkinInfo& figure) {
  const bool german = MenuState().german;
  if (companion_on_portal != nullptr && companion_on_portal->toy_id == figure.toy_id) {
    companion_file.reset();
    REXLOG_INFO("core", "Portal menu: player {} takes off companion {}", player + 1, figure.name);
  } else {
    if (AnyMirroredFigure(IsCompanionFigure)) {
      ShowToast(german ? "Ein Mini-Brightkin steht auf dem echten Portal: Nimm ihn dort zuerst "
                         "runter."
                       : "A sidekick is on the real portal: lift it off there first.");
      return;
    }
    std::optional<std::filesystem::path> file = PlaceableFileOf(figure);
    if (!file) {
      return;
    }
    companion_file = std::move(file);
    REXLOG_INFO("core", "Portal menu: player {} brings companion {}", player + 1, figure.name);
  }
  companion_change = true;
  restore = true;
  screen = kScreenClosing;
}

void PortalMenuDialog::Leave() {
  chosen_files.clear();
  restore = false;
  item_change = false;
  // With no companion on the portal there is nothing to take off. Otherwise it goes along when
  // CompanionKind() is 2 or when it belongs to the leaving player; in other cases it stays.
  if (companion_on_portal == nullptr) {
    companion_change = false;
  } else {
    companion_change =
        CompanionKind() == 2 || MenuState().companion_player == static_cast<std::int32_t>(player);
  }
  companion_file.reset();
  leave = true;
  screen = kScreenClosing;
  REXLOG_INFO("core", "Portal menu: player {} leaves the game", player + 1);
}

}  // namespace brightkins
