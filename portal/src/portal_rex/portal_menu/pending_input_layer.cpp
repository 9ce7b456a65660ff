/*
 * Keeps two pieces of menu state, an open flag and a close handler, and answers the device
 * questions with fixed empty results. Closing the menu through SetMenuOpen also drops the handler,
 * so a handler lasts only until the next close.
 */
#include "portal_rex/portal_menu/pending_input_layer.h"

#include <atomic>

namespace brightkins {
namespace {

std::atomic<bool> menu_open{false};
std::function<void()> close_handler;

}  // namespace

void SetComboHandler(MenuCombo /*combo*/, ComboHandler /*handler*/) {}
void SetPortalMenuComboHandler(ComboHandler /*handler*/) {}

void SetMenuOpen(bool open) {
  if (!open) {
    close_handler = nullptr;
  }
  menu_open = open;
}

bool IsMenuOpen() {
  return menu_open;
}

bool SetMenuCloseHandler(std::function<void()> handler) {
  // Taken before the assignment, so it tells whether a handler was replaced; an empty function
  // counts as none.
  const bool had = static_cast<bool>(close_handler);
  close_handler = std::move(handler);
  return had;
}

std::optional<rex::input::Gamepad> ReadDeviceState(rex::input::DeviceId /*device*/) {
  return std::nullopt;
}

std::uint32_t PlayerOfDevice(rex::input::DeviceId /*device*/) {
  return 0;
}

std::optional<rex::input::DeviceId> KeyboardDevice() {
  return std::nullopt;
}

PlayerInputDevice InputDeviceOfPlayer(std::uint32_t /*player*/) {
  return {};
}

std::vector<rex::input::DeviceId> ControllersOfPlayer(std::uint32_t /*player*/) {
  return {};
}

bool IsPortalMenuComboHeld(std::uint16_t /*held*/) {
  return false;
}

}  // namespace brightkins
