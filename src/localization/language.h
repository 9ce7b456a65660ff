#pragma once

namespace dawnrecomp {

// Turns the flag language into the game's user_language once at start, before
// the runtime exists; leaves user_language alone when a source set it directly.
// "auto" takes the user's interface language (LC_ALL, LC_MESSAGES or LANG).
void ApplyLanguageSetting();

}  // namespace dawnrecomp
