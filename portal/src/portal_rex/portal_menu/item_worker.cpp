#include "portal_rex/portal_menu/item_worker.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "portal/path_names.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/clock.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSettleNs = 700 * kMs;
constexpr std::int64_t kPromptLimitNs = 10'000 * kMs;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct ItemJob {
  std::uint32_t item_player = 0;
  bool item_requested = false;
  std::optional<std::filesystem::path> item_file;
  bool companion_requested = false;
  std::uint32_t companion_player = 0;
  std::optional<std::filesystem::path> companion_file;
  std::uint64_t generation = 0;
};

struct ItemWorker {
  std::mutex mutex;
  rex::clock::Condition wake;
  std::optional<ItemJob> job;
  std::uint64_t generation = 0;
  bool stop = false;
  std::thread thread;
};

ItemWorker& Worker() {
  static ItemWorker worker;
  return worker;
}

// The job is gone or was touched again since the copy was taken.
bool Outdated(const ItemWorker& worker, const ItemJob& copy) {
  return !worker.job || worker.job->generation != copy.generation;
}

void ApplyJob(const ItemJob& job) {
  PortalMenuState& state = MenuState();
  if (job.item_requested) {
    SetExtraFigure(state.item_slot, job.item_player, job.item_file);
  }
  if (job.companion_requested) {
    SetExtraFigure(PlayerCompanionSlot(job.companion_player), job.companion_player,
                   job.companion_file);
    state.companion_player = static_cast<std::int32_t>(job.companion_player);
  }
}

// Waits, lock held, until the copy has settled and the prompt is gone; false
// when the worker stops or the job changed meanwhile.
bool Settle(ItemWorker& worker, std::unique_lock<std::mutex>& lock, const ItemJob& copy,
            std::int64_t taken_at) {
  for (;;) {
    worker.wake.wait_for(lock, kPollInterval);
    if (worker.stop || Outdated(worker, copy)) {
      return false;
    }
    const std::int64_t elapsed = MenuNowNs() - taken_at;
    if (elapsed < kSettleNs) {
      continue;
    }
    lock.unlock();
    const bool prompt_on_screen = PromptOnScreenAnswer().value_or(false);
    lock.lock();
    if (worker.stop || Outdated(worker, copy)) {
      return false;
    }
    if (elapsed < kPromptLimitNs && prompt_on_screen) {
      continue;
    }
    return true;
  }
}

void ItemThread() {
  ItemWorker& worker = Worker();
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.wake.wait(lock, [&worker] { return worker.stop || worker.job.has_value(); });
    if (worker.stop) {
      return;
    }
    const ItemJob copy = *worker.job;
    if (!Settle(worker, lock, copy, MenuNowNs())) {
      if (worker.stop) {
        return;
      }
      continue;
    }
    worker.job.reset();
    PostToMenuUi([copy] { ApplyJob(copy); });
  }
}

// Lock held: the pending job, touched, with the worker running and woken.
ItemJob& PrepareItemJob(ItemWorker& worker) {
  if (!worker.job) {
    worker.job.emplace();
  }
  worker.job->generation = ++worker.generation;
  if (!worker.thread.joinable()) {
    worker.thread = rex::clock::StartCountedThread(ItemThread);
  }
  worker.wake.notify_all();
  return *worker.job;
}

}  // namespace

void RequestItemChange(std::uint32_t player, std::optional<std::filesystem::path> file) {
  ItemWorker& worker = Worker();
  std::lock_guard lock(worker.mutex);
  if (worker.stop) {
    return;
  }
  ItemJob& job = PrepareItemJob(worker);
  job.item_player = player;
  job.item_requested = true;
  job.item_file = std::move(file);
}

void RequestCompanionChange(std::uint32_t player, std::optional<std::filesystem::path> file) {
  ItemWorker& worker = Worker();
  std::lock_guard lock(worker.mutex);
  if (worker.stop) {
    return;
  }
  ItemJob& job = PrepareItemJob(worker);
  job.companion_player = player;
  job.companion_requested = true;
  job.companion_file = std::move(file);
}

void StopItemWorker() {
  ItemWorker& worker = Worker();
  std::thread thread;
  {
    std::lock_guard lock(worker.mutex);
    worker.stop = true;
    worker.job.reset();
    thread = std::move(worker.thread);
  }
  worker.wake.notify_all();
  if (thread.joinable()) {
    thread.join();
  }
}

void ResetItemWorker() {
  StopItemWorker();
  ItemWorker& worker = Worker();
  std::lock_guard lock(worker.mutex);
  worker.stop = false;
  worker.generation = 0;
}

void SetExtraFigure(std::int32_t& slot, std::uint32_t player,
                    const std::optional<std::filesystem::path>& file) {
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return;
  }
  const std::int32_t old = slot;
  if (old >= 0 && software->IsOccupied(static_cast<unsigned>(old))) {
    ClearPortalSlot(old);
  }
  slot = -1;
  if (!file) {
    return;
  }
  const int free_slot = FindFreeSlot(player, {}, {old});
  if (free_slot >= 0 && PlaceFigureFile(free_slot, *file)) {
    slot = free_slot;
  }
  REXLOG_INFO("core", "Portal menu: {} {} slot {}", PathToUtf8(*file),
              slot >= 0 ? "placed in" : "could not be placed in", free_slot);
}

std::int32_t& PlayerCompanionSlot(std::uint32_t player) {
  PortalMenuState& state = MenuState();
  return CompanionKind() == 2 ? state.vehicle_slots[player & 3] : state.companion_slot;
}

}  // namespace brightkins
