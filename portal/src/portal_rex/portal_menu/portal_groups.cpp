/*
 * Turns the occupied slots of the software portal into a list of entries and takes chosen entries
 * off again. Collecting first walks the slot lists kept per player in MenuState, then gives each
 * leftover occupied slot an entry of its own. An entry records what stood in its slots, and
 * TakeGroupOff compares that record with the portal before it clears a slot, since the list may be
 * old by then.
 */
#include "portal_rex/portal_menu/portal_groups.h"

#include <algorithm>
#include <array>

#include "portal/figure_dump.h"
#include "portal/portal_bridge.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace brightkins {
namespace {

// Stands for a slot that yields no figure data, and in TakeGroupOff also for a missing portal.
constexpr std::uint64_t kNoFigure = ~std::uint64_t{0};

std::uint64_t IdentityOf(const portal::FigureDump& image) {
  // Widened before the shift, so the UID fills the upper 32 bits above the figure key and two
  // figures with equal keys still differ.
  return static_cast<std::uint64_t>(portal::FigureUid(image)) << 32 |
         FigureKey(portal::FigureToyId(image), portal::FigureVariant(image));
}

std::uint64_t SlotIdentity(const portal::SoftwarePortal& software, int slot) {
  const std::optional<portal::FigureDump> image =
      software.GetFigureData(static_cast<unsigned>(slot));
  return image ? IdentityOf(*image) : kNoFigure;
}

void AddSlot(PortalGroup& group, const portal::SoftwarePortal& software, int slot) {
  // The three pushes keep the vectors parallel; TakeGroupOff reads slots and identities by one
  // index.
  group.slots.push_back(slot);
  group.figures.push_back(FigureInSlot(software, slot));
  group.identities.push_back(SlotIdentity(software, slot));
}

PortalGroupKind KindOfLoneSlot(int slot, const portal::BrightkinInfo* figure) {
  const PortalMenuState& state = MenuState();
  // The item test comes first, so an "Items" record standing in the companion slot is still an
  // Item.
  if ((figure != nullptr && figure->category == "Items") || slot == state.item_slot) {
    return PortalGroupKind::Item;
  }
  const bool vehicle_slot = std::find(state.vehicle_slots.begin(), state.vehicle_slots.end(),
                                      slot) != state.vehicle_slots.end();
  if (IsCompanionFigure(figure) || slot == state.companion_slot || vehicle_slot) {
    return PortalGroupKind::Extra;
  }
  return PortalGroupKind::Figure;
}

void ForgetSlot(int slot) {
  PortalMenuState& state = MenuState();
  for (std::int32_t* kept : {&state.item_slot, &state.companion_slot}) {
    if (*kept == slot) {
      *kept = -1;
    }
  }
  // Vehicle entries are blanked in place with -1, which matches no real slot, while the player
  // lists below shrink.
  for (std::int32_t& vehicle : state.vehicle_slots) {
    if (vehicle == slot) {
      vehicle = -1;
    }
  }
  for (auto& slots : state.player_slots) {
    std::erase(slots, slot);
  }
}

}  // namespace

std::vector<PortalGroup> CollectPortalGroups() {
  std::vector<PortalGroup> groups;
  const portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return groups;
  }
  std::array<bool, kMenuSlots> seen{};
  for (std::uint32_t player = 0; player < kMenuPlayers; ++player) {
    PortalGroup group;
    group.player = player;
    for (std::int32_t slot : MenuState().player_slots[player]) {
      // The range tests must come before seen[slot], which a -1 would index out of bounds. A slot
      // listed twice, or under two players, stays with the first.
      if (slot < 0 || slot >= kMenuSlots || seen[slot] ||
          !software->IsOccupied(static_cast<unsigned>(slot))) {
        continue;
      }
      AddSlot(group, *software, slot);
      seen[slot] = true;
    }
    if (!group.slots.empty()) {
      groups.push_back(std::move(group));
    }
  }
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    if (seen[slot] || !software->IsOccupied(static_cast<unsigned>(slot))) {
      continue;
    }
    PortalGroup group;
    AddSlot(group, *software, slot);
    group.kind = KindOfLoneSlot(slot, group.figures.front());
    groups.push_back(std::move(group));
  }
  return groups;
}

std::string PortalGroupName(std::span<const portal::BrightkinInfo* const> figures) {
  std::vector<const portal::BrightkinInfo*> known;
  std::copy_if(figures.begin(), figures.end(), std::back_inserter(known),
               [](const portal::BrightkinInfo* figure) { return figure != nullptr; });
  return known.empty() ? "?" : FigureSetName(known);
}

bool IsLocationPiece(const PortalGroup& group) {
  const portal::BrightkinInfo* first = group.figures.empty() ? nullptr : group.figures.front();
  return group.kind == PortalGroupKind::Item && first != nullptr && first->category == "Items" &&
         first->toy_id >= 300 && first->toy_id <= 399;
}

std::string LocationPieceLabel() {
  std::string label = ProvidedLocationPieceLabel();
  if (!label.empty()) {
    return label;
  }
  return MenuState().german ? "Abenteuer-Paket" : "Adventure pack";
}

int GroupElement(const PortalGroup& group) {
  const portal::BrightkinInfo* first = group.figures.empty() ? nullptr : group.figures.front();
  if (first == nullptr) {
    return 0;
  }
  // Element 0 means none, and only then is the trap element asked for.
  const int element = portal::ElementOf(*first);
  return element != 0 ? element : portal::TrapElement(*first);
}

void TakeGroupOff(const PortalGroup& group) {
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  for (std::size_t i = 0; i < group.slots.size(); ++i) {
    const int slot = group.slots[i];
    const std::uint64_t now_there = software != nullptr ? SlotIdentity(*software, slot) : kNoFigure;
    // A slot without a readable figure is still cleared and forgotten; only a different readable
    // one is skipped. With UID 5 recorded and UID 9 there now, the slot is left alone, as is one
    // that gave no data at listing time but does now.
    if (now_there != kNoFigure && now_there != group.identities[i]) {
      continue;
    }
    ClearPortalSlot(slot);
    ForgetSlot(slot);
  }
}

}  // namespace brightkins
