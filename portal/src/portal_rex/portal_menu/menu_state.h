#pragma once

// What the portal menu keeps beyond one dialog: the SDK objects it was
// registered with, the clock its timings run on, the game's pending request,
// and the record of which portal slot holds whose figure. UI thread only,
// except where a comment says otherwise.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "portal_rex/menu_look/menu_language.h"

namespace rex::ui {
class ImGuiDrawer;
class ImmediateDrawer;
class WindowedAppContext;
}  // namespace rex::ui

namespace brightkins {

class PortalMenuDialog;
class Toast;

inline constexpr int kMenuPlayers = 4;
inline constexpr int kMenuSlots = 16;

// The game asks the player for a trap or a vehicle (element 1 to 10, 0 any).
struct PortalRequest {
  std::int32_t element = 0;
  bool active = false;
};

struct BackInPlay {
  std::uint32_t key = 0;
  std::int64_t placed_at = 0;
};

struct PortalMenuState {
  rex::ui::ImGuiDrawer* imgui_drawer = nullptr;
  rex::ui::ImmediateDrawer* immediate_drawer = nullptr;
  PortalMenuDialog* current_menu = nullptr;
  Toast* current_toast = nullptr;

  std::array<std::vector<std::int32_t>, kMenuPlayers> player_slots;
  std::int32_t item_slot = -1;
  std::int32_t companion_slot = -1;
  std::array<std::int32_t, kMenuPlayers> vehicle_slots{-1, -1, -1, -1};
  std::int32_t companion_player = 0;
  std::set<std::uint32_t> tired_figures;
  std::vector<BackInPlay> back_in_play;
  bool german = false;
};

PortalMenuState& MenuState();

// The text in the menu's language.
inline const char* MenuText(const BilingualText& text) {
  return text.In(MenuState().german);
}
inline const char* MenuText(const char* english, const char* german) {
  return MenuText(BilingualText{english, german});
}

// The figure key that maps are keyed by.
constexpr std::uint32_t FigureKey(std::uint16_t toy_id, std::uint16_t variant) {
  return static_cast<std::uint32_t>(toy_id) << 16 | variant;
}

// The slot bookkeeping's questions (UI thread): the slot is in the list; it
// holds the item, the companion or a vehicle; a player other than player 1
// lists it.
bool Holds(const std::vector<std::int32_t>& slots, int slot);
bool IsExtraSlot(int slot);
bool ListedForPlayers1To3(int slot);

// Nanoseconds of the program's clock (any thread).
std::int64_t MenuNowNs();

// The application context the menu posts through; any thread. Posting fails
// (returns false) before registration and after shutdown, so that nothing is
// posted into a context that is being torn down.
void SetMenuAppContext(rex::ui::WindowedAppContext* context);
bool HasMenuAppContext();
bool PostToMenuUi(std::function<void()> task);
bool PostToMenuUiDeferred(std::function<void()> task);

// The game's pending request; any thread.
void RecordPortalRequest(PortalRequest request, std::string kind);
// Ends an active request; false when none was active.
bool EndPortalRequest();
PortalRequest CurrentPortalRequest();
std::string RequestedKind();

// Grows whenever the game's request ends, and at shutdown; any thread.
std::atomic<std::int32_t>& AutoOpenGeneration();
// Set once by the shutdown; any thread.
std::atomic<bool>& PortalMenuShuttingDown();

}  // namespace brightkins
