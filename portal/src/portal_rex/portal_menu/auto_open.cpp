#include "portal_rex/portal_menu/auto_open.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "rex/clock.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

constexpr auto kStillAsksDelay = std::chrono::milliseconds(1500);

// Waits of the auto-open for a player whose figure is still in play. Each
// wait ends early when the shutdown wakes it; the shutdown joins them all, so
// none posts into a context that is being torn down.
struct AutoOpenDelays {
  std::mutex mutex;
  rex::clock::Condition wake;
  bool stop = false;
  struct Delay {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Delay> delays;  // UI thread
};

AutoOpenDelays& Delays() {
  static AutoOpenDelays delays;
  return delays;
}

void StillAsksTask(std::uint32_t player, std::int32_t generation) {
  if (MenuState().current_menu != nullptr || AutoOpenGeneration() != generation ||
      !FLAGS_portal_menu_auto_open.Get() || ActiveSoftwarePortal() == nullptr) {
    return;
  }
  REXLOG_INFO("core", "Portal menu: the game still asks player {} although a Brightkin is on",
              player + 1);
  OpenForGameRequest(player);
}

void WaitThenAskAgain(std::uint32_t player, std::int32_t generation) {
  AutoOpenDelays& delays = Delays();
  {
    std::unique_lock lock(delays.mutex);
    delays.wake.wait_for(lock, kStillAsksDelay, [&delays, generation] {
      return delays.stop || AutoOpenGeneration() != generation;
    });
    if (delays.stop || AutoOpenGeneration() != generation) {
      return;
    }
  }
  PostToMenuUi([player, generation] { StillAsksTask(player, generation); });
}

// UI thread: joins the delays that have ended.
void JoinEndedDelays() {
  std::erase_if(Delays().delays, [](AutoOpenDelays::Delay& delay) {
    if (!delay.done->load()) {
      return false;
    }
    delay.thread.join();
    return true;
  });
}

void StartStillAsksDelay(std::uint32_t player) {
  auto& delays = Delays().delays;
  JoinEndedDelays();
  auto done = std::make_shared<std::atomic<bool>>(false);
  const std::int32_t generation = AutoOpenGeneration();
  delays.push_back({rex::clock::StartCountedThread([player, generation, done] {
                      WaitThenAskAgain(player, generation);
                      *done = true;
                      // Joined soon, not only by the next delay: a process
                      // that ends without its shutdown leaves no thread behind.
                      PostToMenuUi(JoinEndedDelays);
                    }),
                    done});
}

bool PlayerFigureInPlay(std::uint32_t player, const portal::SoftwarePortal& software) {
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    if (!software.IsOccupied(static_cast<unsigned>(slot)) || IsExtraSlot(slot)) {
      continue;
    }
    const BrightkinInfo* figure = FigureInSlot(software, slot);
    if (figure == nullptr || figure->category == "Items" || IsCompanionFigure(figure) ||
        IsTired(figure)) {
      continue;
    }
    if (Holds(MenuState().player_slots[player], slot) ||
        (player == 0 && !ListedForPlayers1To3(slot))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void AutoOpenTask(std::uint32_t player) {
  if (PortalMenuDialog* menu = MenuState().current_menu) {
    if (menu->player == player) {
      menu->Reveal();
    }
    return;
  }
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (!FLAGS_portal_menu_auto_open.Get() || software == nullptr) {
    return;
  }
  if (!CurrentPortalRequest().active && PlayerFigureInPlay(player, *software)) {
    // The player may still be playing: ask again unless the request ends first.
    StartStillAsksDelay(player);
    return;
  }
  OpenForGameRequest(player);
}

void OpenForGameRequest(std::uint32_t player) {
  const PlayerInputDevice input = InputDeviceOfPlayer(player);
  OpenMenu(input.found ? input.id : 0, player, !input.found || input.keyboard, true);
}

void StopAutoOpenDelays() {
  AutoOpenDelays& delays = Delays();
  {
    std::lock_guard lock(delays.mutex);
    delays.stop = true;
  }
  delays.wake.notify_all();
  for (AutoOpenDelays::Delay& delay : delays.delays) {
    delay.thread.join();
  }
  delays.delays.clear();
  std::lock_guard lock(delays.mutex);
  delays.stop = false;
}

}  // namespace brightkins
