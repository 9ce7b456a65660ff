#pragma once

// The settings file as the program writes it: one section per flag category,
// one "key = value" line per setting, every other line (comments, hand edits)
// kept as it was. The flag system reads it back at the next start, so every
// line written is valid TOML, and a file that does not read back is never
// written: a change that cannot be stored is refused and reported.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "rex/cvar.h"

namespace brightkins {

// Checks the value against the flag's allowed values, sets the flag and, with a
// path, writes the setting into its category's section of that file. An empty
// path only sets the flag (the settings menu applies values live this way).
// True when the flag took the value (or, for lifecycle 0, will take it at the
// next start) and, with a path, the file now holds it. On false, why (when
// given) tells the player's reason, as the log line does.
bool StoreSetting(const std::filesystem::path& settings_file, std::string_view name,
                  const std::string& value, std::string* why = nullptr);

// Replaces, inserts or appends the line "key = value_text" in settings_file and
// replaces the file as a whole (through a temporary file). value_text is a TOML
// value (SettingValueText gives it). False, logged, when the file cannot be read
// or parsed, when the result would not read back, or when writing fails.
bool WriteSetting(const std::filesystem::path& settings_file, std::string_view section,
                  std::string_view key, const std::string& value_text);

// The TOML form of a flag value, as rex::cvar::SettingValueToml gives it (the
// settings overlay writes the same form).
std::string SettingValueText(rex::cvar::FlagType type, std::string_view value);

// The settings text with the setting changed or added, or no value when the
// line cannot be placed safely (a line break in key, section or value). Only
// the text: no checks of the result.
std::optional<std::string> UpdateSettingsText(std::string_view text, std::string_view section,
                                              std::string_view key, std::string_view value_text);

}  // namespace brightkins
