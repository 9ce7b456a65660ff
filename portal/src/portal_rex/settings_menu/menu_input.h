#pragma once

// What the settings menu reads as the player's intent each frame: from every
// controller (with held directions repeating) and from the keyboard. UI thread.

#include <cstdint>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/input/input_types.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/keys.h"

namespace brightkins::settings_menu {

struct MenuInput {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
  bool confirm = false;
  bool back = false;
  bool previous_page = false;
  bool next_page = false;
  bool save = false;

  bool Any() const;
  MenuInput& operator|=(const MenuInput& other);
};

// One controller's memory between frames.
struct PadMemory {
  std::uint16_t previous_buttons = 0;
  bool left_trigger_held = false;
  bool right_trigger_held = false;
  DirectionRepeat directions[4];  // up, down, left, right; steady-clock ns
};

// The intents of one controller's pad now (times in steady-clock ns); updates
// its memory. A direction fires when it begins, after 350 ms and then every 110 ms.
MenuInput ReadPadIntents(PadMemory& memory, const rex::input::Gamepad& pad, std::int64_t now);

// The intents of the keyboard this frame; keyboard_used is set when one of the
// menu's keys other than F4 was pressed.
MenuInput ReadKeyboardIntents(bool& keyboard_used);

// The Windows key code of an ImGui key as key rows store it; none for keys
// without one (Windows keys, Menu, the lock keys, keypad decimal and equals...).
rex::ui::VirtualKey VirtualKeyOfImGuiKey(ImGuiNamedKey key);

}  // namespace brightkins::settings_menu
