/*
 * Maps key presses to named actions, with the keys kept in flags rather than in the bind table.
 * RegisterBind creates the bind and its flag, ProcessKeyEvent reads the flags by name at a press
 * and collects the matching actions, and ReleaseBinds takes both down. One mutex guards the table;
 * it is released before calls into the flag system and before actions run, since either may come
 * back into this code.
 */
#include "rex/ui/binds.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "rex/cvar.h"
#include "rex/logging.h"

namespace rex::ui {
namespace {

struct Bind {
  // The flag's own storage: the flag entry refers to it, so the Bind must stay at a fixed address
  // until the flag is unregistered.
  cvar::FlagStorage<std::string> keys{""};
  bool owns_flag = false;
  std::function<void()> action;
};

struct BindRegistry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Bind>, std::less<>> binds;
};

// Allocated once and not deleted, so binds can still be reached while static objects are being
// destroyed.
BindRegistry& Registry() {
  static BindRegistry* registry = new BindRegistry();
  return *registry;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Applies a modifier's key code to the chord; false for a key that is none.
bool AddModifier(VirtualKey key, ModifierKeys& modifiers) {
  switch (key) {
    case 0x10:
      modifiers.shift = true;
      return true;
    case 0x11:
      modifiers.control = true;
      return true;
    case 0x12:
      modifiers.alt = true;
      return true;
    default:
      return false;
  }
}

// Parts before the last must be modifiers and the last is the key. "Control+F4" sets control and
// then returns F4 as the key; "F4+Control" fails, because F4 is no modifier.
std::optional<KeyChord> ParseChord(std::string_view entry) {
  KeyChord chord;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = entry.find('+', start);
    // A trailing "+" is the key itself when it stands alone ("Control++").
    const std::string_view part =
        Trim(entry.substr(start, plus == std::string_view::npos ? plus : plus - start));
    const VirtualKey key = ParseVirtualKey(part);
    if (key == kVirtualKeyNone) {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) {
      chord.key = key;
      return chord;
    }
    if (!AddModifier(key, chord.modifiers)) {
      return std::nullopt;
    }
    start = plus + 1;
  }
}

// A modifier pressed on its own reports itself as held; it still matches "Shift".
ModifierKeys WithoutOwnModifier(VirtualKey key, ModifierKeys modifiers) {
  if (key == 0x10) {
    modifiers.shift = false;
  } else if (key == 0x11) {
    modifiers.control = false;
  } else if (key == 0x12) {
    modifiers.alt = false;
  }
  return modifiers;
}

}  // namespace

std::vector<KeyChord> ParseKeyList(std::string_view keys) {
  std::vector<KeyChord> chords;
  std::size_t start = 0;
  // For "F4," the second pass starts at 3, the size of the text, where substr still gives an empty
  // entry.
  while (start <= keys.size()) {
    const std::size_t comma = keys.find(',', start);
    const std::string_view entry =
        Trim(keys.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (const std::optional<KeyChord> chord = ParseChord(entry)) {
      chords.push_back(*chord);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  return chords;
}

void RegisterBind(std::string_view name, std::string_view default_keys,
                  std::string_view description, std::function<void()> action) {
  BindRegistry& registry = Registry();
  Bind* bind = nullptr;
  {
    std::lock_guard lock(registry.mutex);
    auto& slot = registry.binds[std::string(name)];
    if (slot) {
      slot->action = std::move(action);
      return;
    }
    slot = std::make_unique<Bind>();
    slot->action = std::move(action);
    bind = slot.get();
  }
  // Outside the bind lock: registering applies values given before, which may
  // call change callbacks.
  bind->owns_flag = cvar::RegisterFlag(cvar::MakeFlagEntry<std::string>(
      std::string(name), "Binds", std::string(description), bind->keys, std::string(default_keys)));
}

bool ProcessKeyEvent(KeyEvent& event) {
  // A key that was already down is an auto-repeat.
  if (event.prev_state || event.virtual_key == kVirtualKeyNone) {
    return false;
  }
  const ModifierKeys held = WithoutOwnModifier(event.virtual_key, event.modifiers);
  // Names are copied first so that the flags can be read without the bind lock.
  std::vector<std::string> names;
  {
    BindRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (const auto& [name, bind] : registry.binds) {
      names.push_back(name);
    }
  }
  std::vector<std::function<void()>> actions;
  for (const std::string& name : names) {
    for (const KeyChord& chord : ParseKeyList(cvar::GetFlagByName(name))) {
      if (chord.key == event.virtual_key && chord.modifiers == held) {
        BindRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        // Looked up again because the bind may have been released since the names were copied. The
        // action is copied as well, so it survives being replaced while it runs.
        if (const auto found = registry.binds.find(name); found != registry.binds.end()) {
          actions.push_back(found->second->action);
        }
        // One press runs a bind once, even if its list names the chord twice.
        break;
      }
    }
  }
  // Run without the lock: an action may register binds or press keys itself.
  for (const std::function<void()>& action : actions) {
    if (action) {
      action();
    }
  }
  if (!actions.empty()) {
    event.handled = true;
  }
  return event.handled;
}

void ReleaseBinds() {
  std::map<std::string, std::unique_ptr<Bind>, std::less<>> released;
  {
    BindRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // Swapping empties the table under the lock, while the Bind objects live on in the local map
    // until their flags are unregistered below.
    released.swap(registry.binds);
  }
  for (const auto& [name, bind] : released) {
    if (bind->owns_flag) {
      cvar::UnregisterFlag(name);
    }
  }
}

}  // namespace rex::ui
