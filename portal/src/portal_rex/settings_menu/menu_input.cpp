/*
 * Turns controller and keyboard state into the menu's intents for one frame. The pad path compares
 * buttons, triggers and stick with what PadMemory kept from the previous read, so a press counts
 * once, while directions go through a repeater. The keyboard path keeps no memory of its own and
 * relies on ImGui's press and repeat detection. Results of several devices can be merged with |=.
 * The key translation at the end is stateless and independent of the intents.
 */
#include "portal_rex/settings_menu/menu_input.h"

#include "portal_rex/menu_input/portal_menu_input.h"

namespace brightkins::settings_menu {
namespace {

// In nanoseconds, like the time passed to ReadPadIntents: a direction held from 0 fires at about
// 0, 350, 460 and 570 ms.
constexpr RepeatDelays kRepeat{350'000'000, 110'000'000};
// Share of full deflection that counts as a direction: a raw thumb value of 18022 is past it,
// 18021 is not.
constexpr float kStickThreshold = 0.55f;
constexpr std::uint8_t kTriggerPage = 128;

bool AnyPressed(std::initializer_list<ImGuiNamedKey> keys, bool repeat) {
  for (ImGuiNamedKey key : keys) {
    if (ImGuiCompat::IsKeyPressed(key, repeat)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool MenuInput::Any() const {
  // A field added to MenuInput must be named here and in the merge below, or its key would neither
  // count as keyboard use nor pass from one device into the merged result.
  return up || down || left || right || confirm || back || previous_page || next_page || save;
}

MenuInput& MenuInput::operator|=(const MenuInput& other) {
  up |= other.up;
  down |= other.down;
  left |= other.left;
  right |= other.right;
  confirm |= other.confirm;
  back |= other.back;
  previous_page |= other.previous_page;
  next_page |= other.next_page;
  save |= other.save;
  return *this;
}

MenuInput ReadPadIntents(PadMemory& memory, const rex::input::Gamepad& pad, std::int64_t now) {
  const std::uint16_t buttons = pad.buttons;
  // True only on the read where the button goes down. A fresh PadMemory has no previous buttons,
  // so one already held then counts as pressed.
  const auto pressed = [&](std::uint16_t button) {
    return (buttons & button) != 0 && (memory.previous_buttons & button) == 0;
  };
  MenuInput input;
  input.confirm = pressed(rex::input::kButtonA);
  input.save = pressed(rex::input::kButtonY);
  // The combination is compared as a whole: it counts on the read where its last button joins the
  // others, and holding it does not repeat.
  input.back =
      pressed(rex::input::kButtonB) || pressed(rex::input::kButtonStart) ||
      (IsComboHeld(kSettingsMenu, buttons) && !IsComboHeld(kSettingsMenu, memory.previous_buttons));
  const bool left_trigger = pad.left_trigger > kTriggerPage;
  const bool right_trigger = pad.right_trigger > kTriggerPage;
  input.previous_page =
      pressed(rex::input::kButtonLeftShoulder) || (left_trigger && !memory.left_trigger_held);
  input.next_page =
      pressed(rex::input::kButtonRightShoulder) || (right_trigger && !memory.right_trigger_held);
  memory.left_trigger_held = left_trigger;
  memory.right_trigger_held = right_trigger;

  const float x = static_cast<float>(pad.thumb_lx) / 32767.0f;
  const float y = static_cast<float>(pad.thumb_ly) / 32767.0f;
  // The order is the same as in fired and PadMemory::directions. A diagonal stick, such as x 0.7
  // and y 0.7, activates both up and right.
  const bool active[4] = {
      (buttons & rex::input::kButtonDpadUp) != 0 || y > kStickThreshold,
      (buttons & rex::input::kButtonDpadDown) != 0 || y < -kStickThreshold,
      (buttons & rex::input::kButtonDpadLeft) != 0 || x < -kStickThreshold,
      (buttons & rex::input::kButtonDpadRight) != 0 || x > kStickThreshold,
  };
  bool* fired[4] = {&input.up, &input.down, &input.left, &input.right};
  for (int i = 0; i < 4; ++i) {
    *fired[i] = memory.directions[i].Fires(active[i], now, kRepeat);
  }
  // Comes last, because pressed and the combination check read the previous buttons through the
  // reference to memory.
  memory.previous_buttons = buttons;
  return input;
}

MenuInput ReadKeyboardIntents(bool& keyboard_used) {
  MenuInput input;
  input.up = AnyPressed({ImGuiNamedKey_UpArrow, ImGuiNamedKey_W}, true);
  input.down = AnyPressed({ImGuiNamedKey_DownArrow, ImGuiNamedKey_S}, true);
  input.left = AnyPressed({ImGuiNamedKey_LeftArrow, ImGuiNamedKey_A}, true);
  input.right = AnyPressed({ImGuiNamedKey_RightArrow, ImGuiNamedKey_D}, true);
  input.confirm =
      AnyPressed({ImGuiNamedKey_Enter, ImGuiNamedKey_KeypadEnter, ImGuiNamedKey_Space}, false);
  const bool back_key = AnyPressed({ImGuiNamedKey_Escape, ImGuiNamedKey_Backspace}, false);
  input.previous_page = AnyPressed({ImGuiNamedKey_Q, ImGuiNamedKey_1}, false);
  input.next_page = AnyPressed({ImGuiNamedKey_E, ImGuiNamedKey_3}, false);
  input.save = AnyPressed({ImGuiNamedKey_Y, ImGuiNamedKey_Z}, false);
  // Taken before F4 joins back, so F4 goes back without marking the keyboard as used. Each call
  // overwrites the flag, so it is false in a frame without a menu key.
  keyboard_used = input.Any() || back_key;
  input.back = back_key || ImGuiCompat::IsKeyPressed(ImGuiNamedKey_F4, false);
  return input;
}

rex::ui::VirtualKey VirtualKeyOfImGuiKey(ImGuiNamedKey key) {
  // The range branches need ImGui's digits, letters and function keys to be consecutive: F5 is 112
  // + 4 = 116, keypad 7 is 96 + 7 = 103.
  if (key >= ImGuiNamedKey_0 && key <= ImGuiNamedKey_9) {
    return static_cast<rex::ui::VirtualKey>(0x30 + (key - ImGuiNamedKey_0));
  }
  if (key >= ImGuiNamedKey_A && key <= ImGuiNamedKey_Z) {
    return static_cast<rex::ui::VirtualKey>(0x41 + (key - ImGuiNamedKey_A));
  }
  if (key >= ImGuiNamedKey_F1 && key <= ImGuiNamedKey_F24) {
    return static_cast<rex::ui::VirtualKey>(112 + (key - ImGuiNamedKey_F1));
  }
  if (key >= ImGuiNamedKey_Keypad0 && key <= ImGuiNamedKey_Keypad9) {
    return static_cast<rex::ui::VirtualKey>(96 + (key - ImGuiNamedKey_Keypad0));
  }
  switch (key) {
    case ImGuiNamedKey_Tab:
      return 9;
    case ImGuiNamedKey_LeftArrow:
      return 37;
    case ImGuiNamedKey_RightArrow:
      return 39;
    case ImGuiNamedKey_UpArrow:
      return 38;
    case ImGuiNamedKey_DownArrow:
      return 40;
    case ImGuiNamedKey_PageUp:
      return 33;
    case ImGuiNamedKey_PageDown:
      return 34;
    case ImGuiNamedKey_Home:
      return 36;
    case ImGuiNamedKey_End:
      return 35;
    case ImGuiNamedKey_Insert:
      return 45;
    case ImGuiNamedKey_Backspace:
      return 8;
    case ImGuiNamedKey_Space:
      return 32;
    // Both Enter keys give one code, as do the left and right modifier keys below, so the result
    // does not tell which of the two was pressed.
    case ImGuiNamedKey_Enter:
    case ImGuiNamedKey_KeypadEnter:
      return 13;
    case ImGuiNamedKey_LeftCtrl:
    case ImGuiNamedKey_RightCtrl:
      return 17;
    case ImGuiNamedKey_LeftShift:
    case ImGuiNamedKey_RightShift:
      return 16;
    case ImGuiNamedKey_LeftAlt:
    case ImGuiNamedKey_RightAlt:
      return 18;
    case ImGuiNamedKey_Apostrophe:
      return 222;
    case ImGuiNamedKey_Comma:
      return 188;
    case ImGuiNamedKey_Minus:
      return 189;
    case ImGuiNamedKey_Period:
      return 190;
    case ImGuiNamedKey_Slash:
      return 191;
    case ImGuiNamedKey_Semicolon:
      return 186;
    case ImGuiNamedKey_Equal:
      return 187;
    case ImGuiNamedKey_LeftBracket:
      return 219;
    case ImGuiNamedKey_Backslash:
      return 220;
    case ImGuiNamedKey_RightBracket:
      return 221;
    case ImGuiNamedKey_GraveAccent:
      return 192;
    case ImGuiNamedKey_CapsLock:
      return 20;
    case ImGuiNamedKey_KeypadDivide:
      return 111;
    case ImGuiNamedKey_KeypadMultiply:
      return 106;
    case ImGuiNamedKey_KeypadSubtract:
      return 109;
    case ImGuiNamedKey_KeypadAdd:
      return 107;
    default:
      return rex::ui::kVirtualKeyNone;
  }
}

}  // namespace brightkins::settings_menu
