#pragma once

// The game's string table (global.lxb of the game's language), kept in one
// process-wide table keyed by the CRC-32 of a text key. The table is filled once
// at start, before any provider reading it is published, and only read after.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dawnrecomp {

using GameTextTable = std::unordered_map<std::uint32_t, std::string>;

enum class GameTextFault {
  kNone,
  kTooShort,          // no room for the header and the entry count
  kUnexpectedLayout,  // the entry table runs past the end of the file
};

struct ParsedGameText {
  GameTextFault fault = GameTextFault::kNone;
  GameTextTable texts;                // UTF-8, by text id
  std::uint32_t skipped_entries = 0;  // entries whose string lies outside the file
};

// Reads a whole global.lxb.
ParsedGameText ParseGameText(std::span<const std::uint8_t> file);

// The id of a text key: the standard CRC-32 of its bytes as they are; 0 when empty.
std::uint32_t GameTextId(std::string_view key);

// Loads <text_folder>/<language folder>/global.lxb into the table (the language
// from the flag user_language), then publishes the figure-name provider for magic
// items and adventure packs and the label of location pieces. A file that cannot
// be read, or is damaged, is logged and publishes nothing. Called once at start.
void InstallGameText(const std::filesystem::path& text_folder);

// The text of the key, or no value. Takes no lock (see above).
std::optional<std::string> LookupGameText(std::string_view key);

// The game's name of a magic item or an adventure pack; no value for other toys.
std::optional<std::string> GameTextProvider(std::uint16_t toy_id, std::uint16_t variant);

}  // namespace dawnrecomp
