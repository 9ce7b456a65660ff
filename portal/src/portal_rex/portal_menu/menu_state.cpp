#include "portal_rex/portal_menu/menu_state.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "portal/steady_clock.h"
#include "rex/ui/windowed_app_context.h"

namespace brightkins {
namespace {

// The context pointer is read and posted through under one lock, so the
// shutdown, which clears it under the same lock, cannot race a late poster.
struct ContextSlot {
  std::mutex mutex;
  rex::ui::WindowedAppContext* context = nullptr;
};

ContextSlot& Context() {
  static ContextSlot slot;
  return slot;
}

struct RequestSlot {
  std::mutex mutex;
  PortalRequest request;
  std::string kind;
};

RequestSlot& Request() {
  static RequestSlot slot;
  return slot;
}

}  // namespace

PortalMenuState& MenuState() {
  static PortalMenuState state;
  return state;
}

bool Holds(const std::vector<std::int32_t>& slots, int slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

bool IsExtraSlot(int slot) {
  const PortalMenuState& state = MenuState();
  return slot == state.item_slot || slot == state.companion_slot ||
         Holds({state.vehicle_slots.begin(), state.vehicle_slots.end()}, slot);
}

bool ListedForPlayers1To3(int slot) {
  const auto& slots = MenuState().player_slots;
  return Holds(slots[1], slot) || Holds(slots[2], slot) || Holds(slots[3], slot);
}

std::int64_t MenuNowNs() {
  return portal::SteadyNowNs();
}

void SetMenuAppContext(rex::ui::WindowedAppContext* context) {
  std::lock_guard lock(Context().mutex);
  Context().context = context;
}

bool HasMenuAppContext() {
  std::lock_guard lock(Context().mutex);
  return Context().context != nullptr;
}

bool PostToMenuUi(std::function<void()> task) {
  std::lock_guard lock(Context().mutex);
  return Context().context != nullptr && Context().context->CallInUIThread(std::move(task));
}

bool PostToMenuUiDeferred(std::function<void()> task) {
  std::lock_guard lock(Context().mutex);
  return Context().context != nullptr && Context().context->CallInUIThreadDeferred(std::move(task));
}

void RecordPortalRequest(PortalRequest request, std::string kind) {
  std::lock_guard lock(Request().mutex);
  Request().request = request;
  Request().kind = std::move(kind);
}

bool EndPortalRequest() {
  std::lock_guard lock(Request().mutex);
  if (!Request().request.active) {
    return false;
  }
  Request().request.active = false;
  Request().kind.clear();
  return true;
}

PortalRequest CurrentPortalRequest() {
  std::lock_guard lock(Request().mutex);
  return Request().request;
}

std::string RequestedKind() {
  std::lock_guard lock(Request().mutex);
  return Request().kind;
}

std::atomic<std::int32_t>& AutoOpenGeneration() {
  static std::atomic<std::int32_t> generation{0};
  return generation;
}

std::atomic<bool>& PortalMenuShuttingDown() {
  static std::atomic<bool> shutting_down{false};
  return shutting_down;
}

}  // namespace brightkins
