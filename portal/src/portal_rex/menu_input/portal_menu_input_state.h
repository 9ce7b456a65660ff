#pragma once

// The menu input layer's process-wide state, shared by its source files (the
// driver, the combinations, the remapping and vibration). Not for other modules.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "portal_rex/menu_input/portal_menu_input.h"

namespace brightkins::menu_input {

inline constexpr std::int64_t kMillisecond = 1'000'000;
inline constexpr std::uint32_t kPlayers = 4;

// One device as the layer knows it; created on first mention, never removed,
// so a disconnected device keeps its explicit player.
struct DeviceRecord {
  MenuInputDriver* owner = nullptr;  // the wrapper that listed or last polled it
  std::uint32_t index = 0;           // connection index from the last device list
  bool pinned = false;
  bool keyboard = false;
  std::string name;
  std::optional<std::uint32_t> explicit_player;
  // The combination detector's state.
  std::uint16_t prev_buttons = 0;
  bool latched = false;
  std::int64_t hold_start = 0;
  std::uint16_t hold_buttons = 0;
  std::uint16_t withheld = 0;
  std::uint16_t pending = 0;
  std::uint16_t replay = 0;
  std::int64_t replay_until = 0;
  std::array<std::int64_t, 16> press_time{};
  // Set on every device when a menu closes.
  bool wait_for_release = false;
  // Buttons pressed by PressButtonsForPlayer, their window and whether the
  // game polled in it.
  std::uint16_t injected = 0;
  std::int64_t inject_from = 0;
  std::int64_t inject_until = 0;
  bool inject_polled = false;
};

struct ButtonEntry {
  std::uint16_t buttons = 0;
  bool hold = false;
  MenuCombo combo = kPortalMenu;
  bool operator==(const ButtonEntry&) const = default;
};

struct State {
  std::mutex mutex;  // the menu-input lock
  std::unordered_map<rex::input::DeviceId, DeviceRecord> devices;
  std::vector<rex::input::DeviceId> connection_order;
  std::array<ComboHandler, kMenuComboCount> handlers;
  std::optional<rex::input::DeviceId> keyboard_device;
  std::string entries_key;
  std::vector<ButtonEntry> entries;

  std::atomic<bool> menu_open{false};
  std::atomic<bool> has_close_handler{false};
  std::atomic<rex::input::DeviceId> last_controller{0};
  // UI thread only.
  std::function<void()> close_handler;
};

State& Shared();

// Nanoseconds of the layer's clock (SetMenuInputClock).
std::int64_t Now();

// The player rule; with_explicit false leaves out the player menu's choice.
// Caller holds the lock.
std::uint32_t PlayerOf(const DeviceRecord& record, bool with_explicit = true);

}  // namespace brightkins::menu_input
