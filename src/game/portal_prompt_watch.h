#pragma once

// Portal-prompt watch: a thread of its own reads two words of the game's memory
// every 30 ms to learn when the game shows its portal prompts. When the game asks
// a player for a figure, the portal menu opens by itself for that player; when it
// complains about too many Brightkins or toys, the portal check appears; and the
// portal menu can ask whether any portal prompt is on screen.

#include <cstdint>
#include <functional>
#include <optional>

namespace rex::memory {
class Memory;
}

namespace dawnrecomp {

// The portal menu's services the watch calls. Each posts its work to the UI
// thread and returns at once; an empty one is not called.
struct PortalMenuServices {
  std::function<void(int player)> auto_open_portal_menu;
  std::function<void()> close_auto_opened_portal_menu;
  std::function<void(int kind)> show_portal_check;  // 1 too many Brightkins, 2 too many toys
  std::function<void()> close_portal_check;
  std::function<void(int player)> player_brightkin_tired;
};

// The watch's time: a monotonic clock in nanoseconds and a sleep on that clock.
struct WatchClock {
  std::function<std::int64_t()> now;
  std::function<void(std::int64_t nanoseconds)> sleep;
};

// The steady clock and a real sleep.
WatchClock SteadyWatchClock();

// The watch's rounds over the game's guest words; the thread runs one per 30 ms.
class PortalPromptWatcher {
 public:
  PortalPromptWatcher(const rex::memory::Memory& memory, PortalMenuServices services);

  // One round at time now (nanoseconds of the watch clock).
  void Round(std::int64_t now);
  // The last screen number read was 1 to 15.
  bool prompt_on_screen() const { return prompt_on_screen_; }

 private:
  struct AskedState {
    std::optional<int> player;
    std::int64_t began = 0;
    bool opened = false;
  };
  struct TooManyState {
    std::optional<int> kind;
    std::int64_t began = 0;
    bool shown = false;
    std::int64_t last_shown = 0;
  };

  std::uint32_t ReadWord(std::uint32_t guest_address) const;
  std::uint32_t DialogIdentifier() const;
  void FollowTooMany(std::optional<int> kind, std::int64_t now);
  void FollowAsked(std::optional<int> player, std::int64_t now);

  const rex::memory::Memory& memory_;
  PortalMenuServices services_;
  bool prompt_on_screen_ = false;
  std::int32_t last_screen_ = 0;
  std::uint32_t last_dialog_ = 0;
  AskedState asked_;
  TooManyState too_many_;
};

// Starts the watch thread over the runtime's guest memory, once the game's
// executable is loaded and before its main thread runs. Does nothing for a null
// memory or while a watch runs.
void StartPortalPromptWatch(rex::memory::Memory* memory, PortalMenuServices services,
                            WatchClock clock = SteadyWatchClock());
// Ends the watch thread and waits for it; must run before the process ends.
void StopPortalPromptWatch();
// Whether the game's own portal prompt is on screen (for the portal menu).
bool PortalPromptOnScreen();

}  // namespace dawnrecomp
