#pragma once

// Trap figures and the villains they hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "portal/figure_dump.h"

namespace brightkins::portal {

struct TrapVillain {
  std::uint8_t villain_id;    // 1 to 46
  std::string_view name;      // UTF-8, usable as a file name
  std::uint16_t trap_toy_id;  // 210 to 220: the trap that can hold this villain
  std::uint8_t variant_flag;  // 0 the villain, 1 its variant form
};

struct TrapHold {
  std::uint8_t villain_id = 0;  // 0 for an empty trap
  bool variant = false;
  bool held_flag = false;
};

// The 52 villain records, ordered by villain id.
std::span<const TrapVillain> TrapVillains();
const TrapVillain* FindVillain(std::uint8_t villain_id, std::uint8_t variant_flag);

// What a trap figure holds; nothing for a figure that is no trap, or a trap whose
// saved data fails its checks.
std::optional<TrapHold> TrapContents(const FigureDump& dump);

// A new trap figure (random UID) holding the villain; nothing when the toy id is
// no trap or not the villain's trap.
std::optional<FigureDump> MakeTrapFigure(std::uint16_t toy_id, std::uint16_t variant,
                                         const TrapVillain& villain, std::uint8_t held);

// The variant of the first catalogue record of that trap toy id whose variant's
// high byte is 0x30; 0 when there is none.
std::uint16_t TrapVariant(std::uint16_t trap_toy_id);

}  // namespace brightkins::portal
