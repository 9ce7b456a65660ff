#pragma once

// Keys as the program names them: Windows virtual-key codes and the key texts
// that bind flags store ("F4", "Backtick", "Control"). One table maps SDL
// keycodes to these codes and texts and names the Dear ImGui key of each row.
//
// Choices of this platform: key texts are matched without regard to case
// ("f4" is "F4"); both Shift keys are "Shift" (16), both Control keys "Control"
// (17), both Alt keys "Alt" (18); the keypad Enter is "Return" (13).

#include <cstdint>
#include <string>
#include <string_view>

namespace rex::ui {

class Window;

using VirtualKey = std::uint16_t;
inline constexpr VirtualKey kVirtualKeyNone = 0;

struct ModifierKeys {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool operator==(const ModifierKeys&) const = default;
};

// One key press or release as the window reports it.
struct KeyEvent {
  Window* target = nullptr;  // null for a press made by the program
  VirtualKey virtual_key = kVirtualKeyNone;
  int repeat_count = 1;
  bool prev_state = false;  // the key was already down: an auto-repeat
  ModifierKeys modifiers;
  bool handled = false;
};

// The code of a key text, kVirtualKeyNone for a text that names no key.
// "Back" is also read as "Backspace".
VirtualKey ParseVirtualKey(std::string_view text);

// The key text as bind flags store it; empty for a code without a name.
std::string VirtualKeyToString(VirtualKey key);

// The code of an SDL keycode (SDL_Keycode), kVirtualKeyNone when it has none.
VirtualKey VirtualKeyFromSdlKeycode(std::int32_t sdl_keycode);

// The SDL scancode of a key (what Dear ImGui 1.86's SDL backend indexes
// io.KeysDown with), 0 for a code without one.
int SdlScancodeOfVirtualKey(VirtualKey key);

// Which keys are held now, as the window saw them. Safe from any thread: the
// keyboard-and-mouse input driver reads it on the game's polling threads.
void SetVirtualKeyDown(VirtualKey key, bool down);
bool IsVirtualKeyDown(VirtualKey key);
void ReleaseAllVirtualKeys();

}  // namespace rex::ui
