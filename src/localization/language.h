#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dawnrecomp {

// Turns the flag language into the game's user_language once at start, before
// the runtime exists; leaves user_language alone when a source set it directly.
// "auto" takes the user's interface language (UserInterfaceLanguage).
void ApplyLanguageSetting();

// The user's interface language as a Windows language identifier, whose low 10
// bits are the primary language; logs where it came from. On Windows the
// display language (GetUserDefaultUILanguage); elsewhere the first of LC_ALL,
// LC_MESSAGES and LANG that is set, 0 when that names no known language.
std::uint16_t UserInterfaceLanguage();

// The name "auto" stands for with an interface language: german, spanish,
// french or italian by its primary language, english for any other.
std::string_view InterfaceLanguageName(std::uint16_t language);

// The Xbox 360 language id of a language the flag language names in lower case
// ("german" gives 3); none for any other name.
std::optional<std::uint32_t> LanguageId(std::string_view name);

}  // namespace dawnrecomp
