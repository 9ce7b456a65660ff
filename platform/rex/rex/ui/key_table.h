#pragma once

// The one key table: SDL keycode and scancode, Windows virtual-key code, key
// text and Dear ImGui named key of every key this platform knows. Internal to
// the keys and ImGui compatibility modules.

#include <cstdint>
#include <span>
#include <string_view>

#include "rex/ui/keys.h"

namespace rex::ui {

struct KeyRow {
  std::int32_t sdl_keycode;
  int sdl_scancode;
  VirtualKey virtual_key;  // kVirtualKeyNone: a key without a code (only ImGui names it)
  std::string_view name;   // the first row of a code gives its text
  int imgui_key;           // an ImGuiNamedKey value, 0 for none
};

std::span<const KeyRow> KeyTable();

}  // namespace rex::ui
