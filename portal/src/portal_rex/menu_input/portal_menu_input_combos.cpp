/*
 * Matches each pad poll against the button combinations written in four flags and decides which
 * buttons the game gets to see. On a poll, DetectCombos refreshes the parsed entries under the
 * state lock, lets FiringPass pick at most one combination, and then works out the visible buttons
 * from three masks in the device's record: withheld, pending and replay. The firing pass has to
 * come first, because a combination that fires moves its buttons from withheld to pending, which
 * UpdateWithheld then respects. The handler runs last, once the lock is released.
 */
#include "portal_rex/menu_input/portal_menu_input_combos.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <optional>
#include <string_view>

#include "rex/cvar.h"
#include "rex/logging.h"

REX_DECLARE_FLAG(std::string, portal_menu_open_buttons);
REX_DECLARE_FLAG(std::string, portal_item_off_buttons);
REX_DECLARE_FLAG(std::string, player_menu_buttons);
REX_DECLARE_FLAG(std::string, settings_menu_buttons);
REX_DECLARE_FLAG(std::int32_t, portal_menu_hold_ms);
REX_DECLARE_FLAG(std::int32_t, portal_menu_chord_ms);

namespace brightkins {
namespace menu_input {
namespace {

using rex::input::DeviceId;

struct ButtonName {
  std::string_view name;
  std::uint16_t mask;
};

constexpr ButtonName kButtonNames[] = {
    {"up", rex::input::kButtonDpadUp},
    {"down", rex::input::kButtonDpadDown},
    {"left", rex::input::kButtonDpadLeft},
    {"right", rex::input::kButtonDpadRight},
    {"start", rex::input::kButtonStart},
    {"back", rex::input::kButtonBack},
    {"ls", rex::input::kButtonLeftThumb},
    {"rs", rex::input::kButtonRightThumb},
    {"lb", rex::input::kButtonLeftShoulder},
    {"rb", rex::input::kButtonRightShoulder},
    {"guide", rex::input::kButtonGuide},
    {"a", rex::input::kButtonA},
    {"b", rex::input::kButtonB},
    {"x", rex::input::kButtonX},
    {"y", rex::input::kButtonY},
};

// Only these are ever kept from the game while a combination may be forming;
// face and shoulder buttons and the directional pad are never delayed.
constexpr std::uint16_t kWindowedButtons = rex::input::kButtonStart | rex::input::kButtonBack |
                                           rex::input::kButtonLeftThumb |
                                           rex::input::kButtonRightThumb | rex::input::kButtonGuide;

// A button released early was never shown to the game, so its press is shown for this long
// afterwards.
constexpr std::int64_t kReplayTime = 100 * kMillisecond;
constexpr std::uint8_t kTriggerRest = 30;
constexpr std::string_view kHoldPrefix = "hold_";

// Spaces removed (other white space stays), ASCII letters lower-cased.
std::string Normalized(std::string_view piece) {
  std::string text;
  for (const char c : piece) {
    if (c != ' ') {
      // The inner cast matters: tolower does not accept the negative values that bytes above 127
      // can have as plain char.
      text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return text;
}

// Parts between "+" signs; a "+" at the end adds no empty part.
std::vector<std::string_view> SplitPlus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // A leading or doubled "+" does add an empty part, which matches no button, so ChordMask rejects
  // the whole of "back++start".
  for (std::size_t at = text.find('+'); at != std::string_view::npos; at = text.find('+', start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  if (start < text.size()) {
    parts.push_back(text.substr(start));
  }
  return parts;
}

// One unknown name voids the whole chord rather than leaving a shorter one that would fire too
// easily. A repeated name sets the same bit, so "back+back" counts as a single button later on.
std::optional<std::uint16_t> ChordMask(std::string_view text) {
  const std::vector<std::string_view> parts = SplitPlus(text);
  // Reached when nothing follows the prefix, as in a bare "hold_".
  if (parts.empty()) {
    return std::nullopt;
  }
  std::uint16_t mask = 0;
  for (const std::string_view part : parts) {
    const std::uint16_t bit = ButtonMaskFromName(std::string(part));
    if (bit == 0) {
      return std::nullopt;
    }
    mask = static_cast<std::uint16_t>(mask | bit);
  }
  return mask;
}

// The time each button may be kept from the game; -1 where none.
std::array<std::int64_t, 16> Windows(const std::vector<ButtonEntry>& entries, std::int64_t hold,
                                     std::int64_t chord) {
  std::array<std::int64_t, 16> windows;
  windows.fill(-1);
  for (const ButtonEntry& entry : entries) {
    // Stays -1 for a single button without hold: that entry fires on the press itself, so there is
    // nothing to wait for.
    std::int64_t window = -1;
    if (entry.hold) {
      window = hold;
    } else if (std::popcount(entry.buttons) >= 2) {
      window = chord;
    }
    const std::uint16_t windowed = entry.buttons & kWindowedButtons;
    for (int bit = 0; bit < 16; ++bit) {
      if ((windowed & (1u << bit)) != 0) {
        // A button used by several entries takes the longest window. With "back+start,hold_back"
        // at 150 ms and 600 ms, back may be kept for 600 ms but start for only 150 ms.
        windows[bit] = std::max(windows[bit], window);
      }
    }
  }
  return windows;
}

struct Fired {
  MenuCombo combo;
  std::uint16_t buttons;
};

// The first entry ready on this poll; updates the hold candidate and the latch.
std::optional<Fired> FiringPass(DeviceRecord& record, const std::vector<ButtonEntry>& entries,
                                std::uint16_t held, std::uint16_t prev, std::int64_t now,
                                std::int64_t hold) {
  // Holds the first ready entry; later ones that are ready on the same poll lose to it.
  std::optional<Fired> fired;
  bool any_held = false;
  for (const ButtonEntry& entry : entries) {
    if ((held & entry.buttons) != entry.buttons) {
      continue;
    }
    any_held = true;
    // After a combination fires, nothing else fires until a poll finds no entry fully held. If
    // back+start fired and start is released, a hold_back entry still counts as held and keeps the
    // latch on.
    if (record.latched) {
      continue;
    }
    if (entry.hold) {
      // The poll that first sees the hold only starts its timer, so a hold needs at least two
      // polls.
      if (record.hold_buttons != entry.buttons) {
        record.hold_buttons = entry.buttons;
        record.hold_start = now;
        continue;
      }
      // With a 600 ms hold begun at 1000 ms, a poll at 1590 ms still waits and one at 1608 ms
      // fires.
      if (now - record.hold_start < hold) {
        continue;
      }
    } else if ((entry.buttons & ~prev) == 0) {
      continue;  // a chord fires on the poll on which its last button goes down
    }
    if (!fired) {
      fired = Fired{entry.combo, entry.buttons};
    }
  }
  if (!any_held) {
    record.latched = false;
    record.hold_buttons = 0;
  }
  if (fired) {
    record.latched = true;
  }
  return fired;
}

// Keeps windowed buttons from the game until their window runs out; one
// released early reaches the game as a tap.
void UpdateWithheld(DeviceRecord& record, const std::array<std::int64_t, 16>& windows,
                    std::uint16_t held, std::uint16_t prev, std::int64_t now) {
  for (int bit = 0; bit < 16; ++bit) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    const bool down = (held & mask) != 0;
    const bool was_down = (prev & mask) != 0;
    const bool withheld = (record.withheld & mask) != 0;
    // No entry delays this button any more, for instance after a flag was edited, so it is let
    // through without a replay.
    if (windows[bit] < 0) {
      record.withheld &= static_cast<std::uint16_t>(~mask);
    } else if (down && !was_down) {
      // A button that completed a combination is hidden by pending instead,
      // so its release is no tap.
      if ((record.pending & mask) == 0) {
        record.withheld |= mask;
        record.press_time[bit] = now;
      }
    } else if (down) {
      // The window ran out with the button still down, so the game now sees a late but real press.
      // The combination can still complete after this, since FiringPass does not look at the
      // windows.
      if (withheld && now - record.press_time[bit] >= windows[bit]) {
        record.withheld &= static_cast<std::uint16_t>(~mask);
      }
    } else if (withheld) {
      // Released inside the window: the press turns into a replayed tap. All replayed buttons
      // share one deadline, so a second tap also prolongs the first.
      record.withheld &= static_cast<std::uint16_t>(~mask);
      record.replay |= mask;
      record.replay_until = now + kReplayTime;
    }
  }
  if (now >= record.replay_until) {
    record.replay = 0;
  }
}

// Judges by buttons and triggers alone; a trigger at 30 is still at rest, one at 31 is down.
bool AnythingDown(const rex::input::Gamepad& pad) {
  return pad.buttons != 0 || pad.left_trigger > kTriggerRest || pad.right_trigger > kTriggerRest;
}

}  // namespace

void ParseEntries(const std::string& text, MenuCombo combo, std::vector<ButtonEntry>& out) {
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further comma find returns npos, which min turns into the end of the text, so the
    // last piece ends the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string piece = Normalized(std::string_view(text).substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) {
      continue;
    }
    bool hold = false;
    if (piece.size() >= kHoldPrefix.size() && piece.starts_with(kHoldPrefix)) {
      hold = true;
      // The prefix covers the whole piece: "hold_back+start" is one hold of both buttons together.
      piece.erase(0, kHoldPrefix.size());
    }
    const std::optional<std::uint16_t> mask = ChordMask(piece);
    if (!mask) {
      REXLOG_WARN("core", "Portal menu: ignoring unknown button entry '{}'", piece);
      continue;
    }
    out.push_back({.buttons = *mask, .hold = hold, .combo = combo});
  }
}

const std::vector<ButtonEntry>& ButtonEntries(State& state) {
  // The order must match the MenuCombo values, because the index is cast to one below.
  const std::string texts[kMenuComboCount] = {
      FLAGS_portal_menu_open_buttons.Get(), FLAGS_portal_item_off_buttons.Get(),
      FLAGS_player_menu_buttons.Get(), FLAGS_settings_menu_buttons.Get()};
  const std::string key = texts[0] + "|" + texts[1] + "|" + texts[2] + "|" + texts[3];
  // Comparing the joined texts also keeps ParseEntries from repeating its warnings on every poll.
  if (key != state.entries_key) {
    state.entries.clear();
    for (int combo = 0; combo < kMenuComboCount; ++combo) {
      ParseEntries(texts[combo], static_cast<MenuCombo>(combo), state.entries);
    }
    state.entries_key = key;
  }
  // The reference points into the shared state and a later call may refill the vector, so it must
  // not be used once the lock is released.
  return state.entries;
}

bool DetectCombos(MenuInputDriver& driver, DeviceId device, const rex::input::Gamepad& raw,
                  bool* withhold, std::uint16_t* buttons) {
  State& state = Shared();
  const std::uint16_t held = raw.buttons;
  const std::int64_t hold = std::int64_t{FLAGS_portal_menu_hold_ms.Get()} * kMillisecond;
  const std::int64_t chord = std::int64_t{FLAGS_portal_menu_chord_ms.Get()} * kMillisecond;
  ComboHandler handler;
  std::uint32_t player = 0;
  bool result = false;
  {
    std::lock_guard lock(state.mutex);
    DeviceRecord& record = state.devices[device];
    record.owner = &driver;
    // Read before the record is overwritten below; both passes need the last poll's buttons to
    // recognise a new press.
    const std::uint16_t prev = record.prev_buttons;
    const std::vector<ButtonEntry>& entries = ButtonEntries(state);
    const std::optional<Fired> fired = FiringPass(record, entries, held, prev, Now(), hold);
    record.prev_buttons = held;
    if (fired) {
      // While a menu is open only the settings combination acts, and only
      // when that menu can be closed for it.
      result = !state.menu_open.load() ||
               (fired->combo == kSettingsMenu && state.has_close_handler.load());
      // Done even when an open menu keeps the combination from acting, so its buttons stay hidden
      // from the game either way.
      record.pending |= fired->buttons;
      record.withheld &= static_cast<std::uint16_t>(~fired->buttons);
    }
    // Each button leaves pending when it is released, independently of the others in its
    // combination.
    record.pending &= held;
    UpdateWithheld(record, Windows(entries, hold, chord), held, prev, Now());
    // Suppose back goes down at 0 ms and start at 80 ms, with a 150 ms window. Back is withheld at
    // first, then back+start fires, both become pending, and the game sees neither until they are
    // released and pressed again.
    if (buttons != nullptr) {
      *buttons =
          static_cast<std::uint16_t>(record.replay | (held & ~record.withheld & ~record.pending));
    }
    // Lasts until a poll finds the raw pad at rest, so a press that was meant for a menu does not
    // carry on into the game. The value is only ever raised here, so the caller has to start it at
    // false.
    if (withhold != nullptr && record.wait_for_release) {
      if (AnythingDown(raw)) {
        *withhold = true;
      } else {
        record.wait_for_release = false;
      }
    }
    player = PlayerOf(record);
    if (result) {
      // Copied under the lock and called after it, because a handler that locks the same
      // non-recursive mutex would otherwise deadlock.
      handler = state.handlers[fired->combo];
    }
  }
  // With no handler set the call is skipped, but the result still tells the caller that a
  // combination fired.
  if (handler) {
    handler(device, player);
  }
  return result;
}

}  // namespace menu_input

// The match is exact, so text typed by a user has to be lower-cased first, as ParseEntries does. 0
// means that the name is unknown.
std::uint16_t ButtonMaskFromName(const std::string& name) {
  for (const menu_input::ButtonName& button : menu_input::kButtonNames) {
    if (button.name == name) {
      return button.mask;
    }
  }
  return 0;
}

// True when all buttons of any entry are down, whatever else is held. Hold times are ignored, so
// hold_back counts as soon as back is down. Takes the state lock itself and must not be called
// with it held.
bool IsComboHeld(MenuCombo combo, std::uint16_t held) {
  menu_input::State& state = menu_input::Shared();
  std::lock_guard lock(state.mutex);
  const std::vector<menu_input::ButtonEntry>& entries = menu_input::ButtonEntries(state);
  return std::any_of(entries.begin(), entries.end(), [&](const menu_input::ButtonEntry& entry) {
    return entry.combo == combo && (held & entry.buttons) == entry.buttons;
  });
}

bool IsPortalMenuComboHeld(std::uint16_t held) {
  return IsComboHeld(kPortalMenu, held);
}

}  // namespace brightkins
