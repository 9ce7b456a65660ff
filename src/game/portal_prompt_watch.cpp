/*
 * Each round reduces the game's memory to a screen number and a dialog identifier, sorts the
 * identifier into at most one prompt, and feeds that to two small state machines that wait out a
 * delay and then call the menu services. The watcher and its state belong to the watch thread;
 * other threads touch only the two atomics, one asking it to end and one telling whether a prompt
 * is up. Start and stop share the thread object without a lock, so callers must not overlap them.
 */
#include "game/portal_prompt_watch.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "rex/clock.h"
#include "rex/logging.h"
#include "rex/memory.h"

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kPromptScreenAddress = 0x82C569E8;
constexpr std::uint32_t kPromptDialogAddress = 0x82C5792C;
constexpr std::uint32_t kDialogIdentifierOffset = 0x1B0;

constexpr std::uint32_t kDialogScreen = 2;
constexpr std::uint32_t kPromptScreens = 15;

constexpr std::uint32_t kTiredDialog = 0x8F980361;

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kRoundPeriod = 30 * kMillisecond;
constexpr std::int64_t kAskedDelay = 100 * kMillisecond;
constexpr std::int64_t kTooManyDelay = 400 * kMillisecond;
constexpr std::int64_t kTooManyRepeat = 8'000 * kMillisecond;

constexpr int kTooManyBrightkins = 1;
constexpr int kTooManyToys = 2;

// At most one field is set; both empty means the dialog is none of the known prompts, which also
// ends a prompt being followed.
struct PromptState {
  std::optional<int> asked_player;
  std::optional<int> too_many;
};

PromptState Classify(std::uint32_t dialog) {
  switch (dialog) {
    // The tired dialog counts as asking player 0 as well, so it opens the menu in addition to the
    // separate tired call made in Round.
    case kTiredDialog:
    case 0x049B83C4:
      return {.asked_player = 0, .too_many = std::nullopt};
    case 0x9D92D27E:
      return {.asked_player = 1, .too_many = std::nullopt};
    case 0xCE3BDD24:
      return {.asked_player = std::nullopt, .too_many = kTooManyBrightkins};
    case 0x4F826D46:
    case 0xF568FF72:
    case 0xA66A468E:
    case 0xC23393BE:
      return {.asked_player = std::nullopt, .too_many = kTooManyToys};
    default:
      return {};
  }
}

template <typename Service, typename... Args>
void Call(const Service& service, Args... args) {
  // Calling an empty std::function throws, and an exception leaving the watch thread would end the
  // process.
  if (service) {
    service(args...);
  }
}

std::thread watch_thread;
std::atomic<bool> stop_requested{false};
std::atomic<bool> prompt_on_screen{false};

// The watcher keeps a reference to the memory, so that must outlive the thread. A stop request is
// noticed only after the current sleep, so joining can take about one 30 ms period.
void Watch(rex::memory::Memory* memory, PortalMenuServices services, WatchClock clock) {
  PortalPromptWatcher watcher(*memory, std::move(services));
  while (!stop_requested.load()) {
    watcher.Round(clock.now());
    prompt_on_screen.store(watcher.prompt_on_screen());
    clock.sleep(kRoundPeriod);
  }
}

}  // namespace

WatchClock SteadyWatchClock() {
  return {
      .now = rex::clock::NowNs,
      .sleep =
          [](std::int64_t nanoseconds) {
            rex::clock::SleepFor(std::chrono::nanoseconds(nanoseconds));
          },
  };
}

PortalPromptWatcher::PortalPromptWatcher(const rex::memory::Memory& memory,
                                         PortalMenuServices services)
    : memory_(memory), services_(std::move(services)) {}

// The game writes these words at any time; a word that is not mapped, committed
// and readable, or not aligned, reads as 0.
std::uint32_t PortalPromptWatcher::ReadWord(std::uint32_t guest_address) const {
  // The atomic load below needs a 4-byte aligned address, and an aligned word cannot straddle two
  // pages, so checking the region of its first byte covers all four.
  if (guest_address % 4 != 0) {
    return 0;
  }
  const rex::memory::BaseHeap* heap = memory_.LookupHeap(guest_address);
  rex::memory::HeapAllocationInfo region;
  if (heap == nullptr || !heap->QueryRegionInfo(guest_address, &region) ||
      (region.state & rex::memory::kMemoryAllocationCommit) == 0 ||
      (region.protect & rex::memory::kMemoryProtectRead) == 0) {
    return 0;
  }
  std::uint8_t* host = memory_.virtual_membase() + guest_address + heap->host_address_offset();
  // One atomic load keeps the word whole while the game writes it; relaxed order suffices because
  // each word is judged by itself. Guest words are big-endian, hence the swap.
  const std::uint32_t word = std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(host))
                                 .load(std::memory_order_relaxed);
  return rex::memory::ByteSwap(word);
}

std::uint32_t PortalPromptWatcher::DialogIdentifier() const {
  const std::uint32_t dialog = ReadWord(kPromptDialogAddress);
  // Without this check a null dialog pointer would be followed to address 0x1B0.
  if (dialog == 0) {
    return 0;
  }
  return ReadWord(dialog + kDialogIdentifierOffset);
}

void PortalPromptWatcher::Round(std::int64_t now) {
  const std::uint32_t screen = ReadWord(kPromptScreenAddress);
  // Unsigned wrap-around makes one comparison test 1 to 15: screen 0 becomes 0xFFFFFFFF and fails,
  // 15 becomes 14 and passes, 16 becomes 15 and fails.
  prompt_on_screen_ = screen - 1 < kPromptScreens;
  if (static_cast<std::int32_t>(screen) != last_screen_) {
    REXLOG_DEBUG("core", "Portal prompt: mode {} -> {}", last_screen_,
                 static_cast<std::int32_t>(screen));
    last_screen_ = static_cast<std::int32_t>(screen);
  }
  PromptState state;
  if (screen == kDialogScreen) {
    const std::uint32_t dialog = DialogIdentifier();
    state = Classify(dialog);
    // Only the change into this dialog counts; otherwise the call would repeat every round while
    // it stays up.
    if (dialog == kTiredDialog && last_dialog_ != kTiredDialog) {
      Call(services_.player_brightkin_tired, 0);
    }
    last_dialog_ = dialog;
  }
  // Both run every round, even with an empty state, because seeing the prompt gone is what closes
  // the windows they opened.
  FollowTooMany(state.too_many, now);
  FollowAsked(state.asked_player, now);
}

void PortalPromptWatcher::FollowTooMany(std::optional<int> kind, std::int64_t now) {
  // Any change of kind, to none included, closes a shown check and starts the delay afresh, so
  // going from Brightkins to toys waits the full 400 ms again.
  if (kind != too_many_.kind) {
    if (too_many_.shown) {
      Call(services_.close_portal_check);
    }
    too_many_ = {.kind = kind, .began = now, .shown = false, .last_shown = 0};
  }
  // With rounds exactly 30 ms apart, a prompt first seen at 0 is too young at 390 ms and shown at
  // 420 ms, then shown again once 8 seconds have passed since the last showing.
  if (!kind || now - too_many_.began < kTooManyDelay ||
      (too_many_.shown && now - too_many_.last_shown < kTooManyRepeat)) {
    return;
  }
  REXLOG_INFO("core", "Portal prompt: the game shows \"too many {} on the portal\"",
              *kind == kTooManyBrightkins ? "Brightkins" : "toys");
  Call(services_.show_portal_check, *kind);
  too_many_.shown = true;
  too_many_.last_shown = now;
}

void PortalPromptWatcher::FollowAsked(std::optional<int> player, std::int64_t now) {
  if (player != asked_.player) {
    if (asked_.opened) {
      Call(services_.close_auto_opened_portal_menu);
    }
    asked_ = {.player = player, .began = now, .opened = false};
  }
  // The menu opens once per ask: opened stays set until the asked player changes, so a menu closed
  // by hand is not forced open again. The 100 ms delay keeps a prompt that only flashes by from
  // opening it.
  if (!player || asked_.opened || now - asked_.began < kAskedDelay) {
    return;
  }
  REXLOG_INFO("core", "Portal prompt: the game asks player {} for a Brightkin", *player + 1);
  Call(services_.auto_open_portal_menu, *player);
  asked_.opened = true;
}

void StartPortalPromptWatch(rex::memory::Memory* memory, PortalMenuServices services,
                            WatchClock clock) {
  // Assigning to a std::thread that is still joinable would terminate the process.
  if (memory == nullptr || watch_thread.joinable()) {
    return;
  }
  // Cleared before the thread exists; left set by an earlier stop, it would end the new watch
  // before its first round.
  stop_requested.store(false);
  try {
    // If this throws, watch_thread stays unjoinable, so a later start can try again.
    watch_thread = std::thread(Watch, memory, std::move(services), std::move(clock));
  } catch (const std::system_error& error) {
    // The game runs on without it; the portal menu just never opens by itself.
    REXLOG_ERROR("core", "Portal prompt: could not start the watch ({})", error.what());
  }
}

void StopPortalPromptWatch() {
  // The flag must be set before the join, or the join would never return. With no watch running
  // this does no harm, as the next start clears it.
  stop_requested.store(true);
  if (watch_thread.joinable()) {
    watch_thread.join();
    watch_thread = std::thread();
  }
}

bool PortalPromptOnScreen() {
  return prompt_on_screen.load();
}

}  // namespace dawnrecomp
