#pragma once

// What stands on the software portal, as the portal check and the portal
// overview list it: each player's figures together, every other figure, magic
// item or extra figure on its own. UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "portal/brightkin_catalog.h"

namespace brightkins {

enum class PortalGroupKind : std::int32_t {
  Figure = 0,
  Item = 1,
  Extra = 2,
};

struct PortalGroup {
  PortalGroupKind kind = PortalGroupKind::Figure;
  std::vector<int> slots;
  // One per slot: the catalogue record, null when unknown or unreadable.
  std::vector<const portal::BrightkinInfo*> figures;
  std::optional<std::uint32_t> player;
  bool take_off = false;
  // One per slot: which figure stood there when the list was made (UID and
  // figure key), so that a slot refilled meanwhile is not emptied by mistake.
  std::vector<std::uint64_t> identities;
};

// The portal's contents: player entries (players 0 to 3), then the other
// occupied slots in slot order. Empty without an active software portal.
std::vector<PortalGroup> CollectPortalGroups();
// The entry's display name; "?" when no figure is known.
std::string PortalGroupName(std::span<const portal::BrightkinInfo* const> figures);
// The entry's first figure is an "Items" record with a toy id from 300 to 399.
bool IsLocationPiece(const PortalGroup& group);
// The label given for location pieces, else "Adventure pack" in the menu's
// language.
std::string LocationPieceLabel();
// The element whose colours the entry is drawn in (0 none).
int GroupElement(const PortalGroup& group);

// Takes the entry's figures off the portal and out of the slot bookkeeping. A
// slot that holds another figure than when the list was made is left alone.
void TakeGroupOff(const PortalGroup& group);

}  // namespace brightkins
