#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dawnrecomp {

// Turns the flag language into the game's user_language once at start, before
// the runtime exists; leaves user_language alone when a source set it directly.
// "auto" takes the user's interface language (LC_ALL, LC_MESSAGES or LANG).
void ApplyLanguageSetting();

// The Xbox 360 language id of a language the flag language names in lower case
// ("german" gives 3); none for any other name.
std::optional<std::uint32_t> LanguageId(std::string_view name);

}  // namespace dawnrecomp
