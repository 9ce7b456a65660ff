/*
 * Connects controller combinations, the real portal's callback and two keys with the portal menu
 * and the overview. The combination and callback handlers post their work to the menu's UI thread,
 * where MenuState is used. A figure that arrives on the real portal is given to the player of the
 * open menu, which then closes, or, with no menu open, to a player found from the slot lists.
 * Afterwards its slot is in at most one player's list.
 */
#include "portal_rex/portal_menu/binds.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "rex/logging.h"
#include "rex/ui/binds.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

void ToggleMenuFromKeyboard() {
  PortalMenuDialog* menu = MenuState().current_menu;
  if (menu != nullptr) {
    menu->Cancel();
    return;
  }
  // The portal menu is not open at this point, so another menu is; the key leaves it alone.
  if (IsMenuOpen()) {
    return;
  }
  const std::optional<rex::input::DeviceId> keyboard = KeyboardDevice();
  // Without a keyboard device the menu opens with device 0 for the first player.
  OpenMenu(keyboard.value_or(0), keyboard ? PlayerOfDevice(*keyboard) : 0, true, false);
}

void ShowOverviewFromKeyboard() {
  if (!IsMenuOpen()) {
    ShowPortalOverview();
  }
}

// The real figure replaces the open menu's choice: it closes placing nothing
// and putting nothing back. A menu already closing goes on as asked.
void RealFigurePlaced(PortalMenuDialog& menu) {
  if (menu.screen == kScreenClosing || menu.screen == kScreenClosed) {
    return;
  }
  menu.chosen_files.clear();
  menu.restore = false;
  menu.screen = kScreenClosing;
  REXLOG_INFO("core", "Portal menu: player {} put a figure on the real portal", menu.player + 1);
}

// Whether the player's list holds an occupied slot other than this one,
// optionally only one whose figure is the other half of a split figure.
bool ListHoldsOther(const portal::SoftwarePortal& software, const std::vector<std::int32_t>& slots,
                    int slot, const BrightkinInfo* half_of) {
  return std::any_of(slots.begin(), slots.end(), [&](std::int32_t other) {
    if (other == slot || other < 0 || other >= kMenuSlots ||
        !software.IsOccupied(static_cast<unsigned>(other))) {
      return false;
    }
    if (half_of == nullptr) {
      return true;
    }
    const BrightkinInfo* figure = FigureInSlot(software, other);
    // HalfKind is 0 for a figure that is not split, and two halves belong together only if their
    // kinds differ: 1 next to 2 matches, 1 next to 1 does not.
    return figure != nullptr && portal::HalfKind(*figure) != 0 &&
           portal::HalfKind(*figure) != portal::HalfKind(*half_of);
  });
}

// Prefers the player who already has the other half, so both halves end up together. Otherwise
// takes the first player with no other occupied slot, or nobody when all have one. The slot itself
// is left out of the search, because the new figure already occupies it.
std::optional<std::uint32_t> OwnerWithoutMenu(const portal::SoftwarePortal& software, int slot,
                                              const BrightkinInfo& figure) {
  const auto& lists = MenuState().player_slots;
  if (portal::HalfKind(figure) != 0) {
    for (std::uint32_t player = 0; player < kMenuPlayers; ++player) {
      if (ListHoldsOther(software, lists[player], slot, &figure)) {
        return player;
      }
    }
  }
  for (std::uint32_t player = 0; player < kMenuPlayers; ++player) {
    if (!ListHoldsOther(software, lists[player], slot, nullptr)) {
      return player;
    }
  }
  return std::nullopt;
}

void RealFigureArrived(int slot) {
  const portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr || slot < 0 || slot >= kMenuSlots) {
    return;
  }
  const BrightkinInfo* figure = FigureInSlot(*software, slot);
  if (figure == nullptr || figure->category == "Items" || IsCompanionFigure(figure)) {
    return;
  }
  std::optional<std::uint32_t> owner;
  if (PortalMenuDialog* menu = MenuState().current_menu; menu != nullptr) {
    owner = menu->player;
    RealFigurePlaced(*menu);
  } else {
    owner = OwnerWithoutMenu(*software, slot, *figure);
  }
  // Done even when no owner was found, so a slot number left from an earlier figure does not stay
  // with a player.
  for (auto& slots : MenuState().player_slots) {
    std::erase(slots, slot);
  }
  if (owner) {
    MenuState().player_slots[*owner].push_back(slot);
    REXLOG_INFO("core", "Portal menu: {} from the real portal is player {}'s", figure->name,
                *owner + 1);
  }
}

}  // namespace

void RegisterPortalMenuHandlers() {
  SetPortalMenuComboHandler([](rex::input::DeviceId device, std::uint32_t player) {
    PostToMenuUi([device, player] { OpenMenu(device, player, false, false); });
  });
  SetComboHandler(kItemOff,
                  [](rex::input::DeviceId, std::uint32_t) { PostToMenuUi(ShowPortalOverview); });
  SetRealFigureCallback([](int slot) { PostToMenuUi([slot] { RealFigureArrived(slot); }); });
  rex::ui::RegisterBind("bind_portal_item_off", "F5",
                        "The portal overview: take single figures off the portal",
                        ShowOverviewFromKeyboard);
  rex::ui::RegisterBind("bind_portal_menu", "F6",
                        "Open or close the portal menu for the keyboard's player",
                        ToggleMenuFromKeyboard);
}

}  // namespace brightkins
