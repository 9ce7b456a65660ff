#pragma once

// The menus' per-frame navigation events from a controller's pad state (button
// edges, trigger thresholds, direction repeats) and from the keyboard.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "portal_rex/portal_menu/figure_cards.h"

#include "rex/input/input_types.h"

namespace brightkins {

class PortalMenuDialog;

struct MenuEvents {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
  bool accept = false;
  bool back = false;
  bool x = false;
  bool lb = false;
  bool rb = false;
  bool lt = false;
  bool rt = false;
  bool y = false;
  bool start = false;

  bool Any() const;
  // The OR of both records, field by field.
  MenuEvents& operator|=(const MenuEvents& other);
};

// One device's previous state; a new device starts all zero, so the buttons
// down on its first state count as pressed.
struct PadNavState {
  std::uint16_t buttons = 0;
  bool lt_down = false;
  bool rt_down = false;
  std::array<bool, 4> held{};                 // up, down, left, right
  std::array<std::int64_t, 4> next_repeat{};  // nanoseconds of the menu clock
};

// Fills every field of out and updates the state. A direction fires when it
// goes down, again after 350 ms and then every 90 ms while held.
void ReadPadEvents(PadNavState& state, MenuEvents& out, const rex::input::Gamepad& pad);
// The keyboard's events of this ImGui frame; directions with ImGui's repeat.
void ReadKeyEvents(MenuEvents& out);

// The details screen's upgrade tile nearest to the current one in the
// direction (dx, dy), each -1, 0 or 1; the current one when none lies there.
// Horizontal moves keep to tiles about level with the current one.
std::size_t NextDetailChoice(const std::vector<UpgradeHitArea>& targets, std::size_t current,
                             int dx, int dy);
// The nearest tile above (dy -1) or below (dy 1), any column; the current one
// when none lies there.
std::size_t NextDetailChoiceVertically(const std::vector<UpgradeHitArea>& targets,
                                       std::size_t current, int dy);
// Moves the dialog's detail_choice by NextDetailChoice; nothing without tiles.
void MoveDetailChoice(PortalMenuDialog& dialog, int dx, int dy);

}  // namespace brightkins
