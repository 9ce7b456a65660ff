#pragma once

// Key binds: a named action run on the UI thread when its key is pressed. The
// bind's keys are a flag of the same name (category "Binds"), so the command
// line, the environment, the settings file and SetFlagByName rebind it; the
// flag is read at every press.
//
// Key-list grammar: entries separated by commas; an entry is a key text
// ("F4"), optionally after modifiers joined with "+" ("Control+F4"). An entry
// fires when its key is pressed with exactly its modifiers held. Auto-repeats
// fire nothing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rex/ui/keys.h"

namespace rex::ui {

// Registers the bind and its flag (default key list, help text). Registering a
// name again replaces the action and keeps the flag's value.
void RegisterBind(std::string_view name, std::string_view default_keys,
                  std::string_view description, std::function<void()> action);

// Handles the event exactly as a key press of the window: runs every bind whose
// key list holds the key. Sets and returns event.handled when a bind ran.
bool ProcessKeyEvent(KeyEvent& event);

// Drops every bind and the flags the binds registered (at shutdown).
void ReleaseBinds();

struct KeyChord {
  VirtualKey key = kVirtualKeyNone;
  ModifierKeys modifiers;
};
// The entries of a key list that name a key; others are skipped.
std::vector<KeyChord> ParseKeyList(std::string_view keys);

}  // namespace rex::ui
