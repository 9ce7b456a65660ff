/*
 * Turns the game's string table file into a map from key hash to UTF-8 text and answers lookups by
 * key or by toy id. InstallGameText picks the language folder, parses the file into a local result
 * and moves it into the static table that Table() holds. Only then does it publish
 * GameTextProvider, which finds a toy's text key and passes it to LookupGameText. Lookups hash the
 * key with GameTextId and read the table without a lock, so installing must be finished before the
 * first reader starts.
 */
#include "game/game_text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "game/game_files.h"
#include "game/game_text_keys.h"
#include "localization/language.h"
#include "portal/path_names.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DECLARE_FLAG(std::uint32_t, user_language);

namespace dawnrecomp {
namespace {

// An entry is two big-endian 32-bit numbers: the text id, then the offset of its string.
constexpr std::uint64_t kEntryCountOffset = 124;
constexpr std::uint64_t kEntryTableOffset = 128;
constexpr std::uint64_t kEntrySize = 8;

// The code points of the bytes 0x80 to 0x9F in Windows-1252; the five bytes it
// leaves undefined keep their own number.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

GameTextTable& Table() {
  static GameTextTable table;
  return table;
}

// The folder of each language's texts other than English's, by the language's name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTextFolders = {{
    {"german", "ger"},
    {"french", "fre"},
    {"spanish", "spa"},
    {"italian", "ita"},
}};

// English has no row in kTextFolders: it and a language number that matches no row both end at
// "eng".
std::string_view LanguageFolder() {
  const std::uint32_t language = FLAGS_user_language.Get();
  for (const auto& [name, folder] : kTextFolders) {
    if (LanguageId(name) == language) {
      return folder;
    }
  }
  return "eng";
}

bool IsGermanGame() {
  return FLAGS_user_language.Get() == LanguageId("german");
}

// How many bytes must follow a UTF-8 lead byte; -1 for a byte that cannot lead, which is 0x80 to
// 0xBF and 0xF8 upwards.
int ContinuationCount(unsigned char lead) {
  if (lead < 0x80) {
    return 0;
  }
  if (lead >= 0xC0 && lead <= 0xDF) {
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF7) {
    return 3;
  }
  return -1;
}

bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int count = ContinuationCount(static_cast<unsigned char>(bytes[i]));
    // The subtraction cannot wrap, as i is below the size here. A final 0xE9 wants two more bytes
    // and has none, so the string is not UTF-8.
    if (count < 0 || static_cast<std::size_t>(count) > bytes.size() - i - 1) {
      return false;
    }
    for (int k = 1; k <= count; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) {
        return false;
      }
    }
    i += static_cast<std::size_t>(count) + 1;
  }
  return true;
}

// Writes at most three bytes, enough for the 16-bit values DecodeGameString passes: 0x20AC becomes
// E2 82 AC.
void AppendCodePoint(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Decides for the string as a whole: valid UTF-8, plain ASCII included, is kept as it is, and one
// bad sequence makes every byte be read as Windows-1252. A lone 0xE9 thus becomes C3 A9.
std::string DecodeGameString(std::string_view bytes) {
  if (IsUtf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool high = byte >= 0x80 && byte <= 0x9F;
    AppendCodePoint(out, high ? kWindows1252High[byte - 0x80] : char32_t{byte});
  }
  return out;
}

// The zero-terminated string at start, or no value when it does not end inside the file.
std::optional<std::string_view> StringAt(std::span<const std::uint8_t> file, std::uint64_t start) {
  if (start >= file.size()) {
    return std::nullopt;
  }
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(start);
  const auto end = std::find(begin, file.end(), std::uint8_t{0});
  if (end == file.end()) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(&*begin),
                          static_cast<std::size_t>(end - begin));
}

}  // namespace

ParsedGameText ParseGameText(std::span<const std::uint8_t> file) {
  ParsedGameText parsed;
  const auto count = ReadBigEndian32(file, kEntryCountOffset);
  if (!count) {
    parsed.fault = GameTextFault::kTooShort;
    return parsed;
  }
  // Computed in 64 bits, so a huge count cannot wrap past the check. Three entries need 128 + 24 =
  // 152 bytes. The unchecked reads in the loop below rely on this test.
  if (kEntryTableOffset + kEntrySize * *count > file.size()) {
    parsed.fault = GameTextFault::kUnexpectedLayout;
    return parsed;
  }
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t entry = kEntryTableOffset + kEntrySize * i;
    const std::uint32_t id = *ReadBigEndian32(file, entry);
    const std::uint64_t offset_field = entry + 4;
    // The offset counts from its own field, not from the start of the file: in entry 0 the field
    // is at 132, so a stored 100 means byte 232.
    const auto text = StringAt(file, offset_field + *ReadBigEndian32(file, offset_field));
    if (!text) {
      ++parsed.skipped_entries;
      continue;
    }
    // When an id occurs twice, the later entry wins.
    parsed.texts.insert_or_assign(id, DecodeGameString(*text));
  }
  return parsed;
}

std::uint32_t GameTextId(std::string_view key) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
}

void InstallGameText(const std::filesystem::path& text_folder) {
  const std::filesystem::path path = text_folder / LanguageFolder() / "global.lxb";
  // An unreadable file becomes an empty one, which the parser reports as kTooShort, so both cases
  // share one warning.
  const std::vector<std::uint8_t> file = ReadWholeFile(path).value_or(std::vector<std::uint8_t>{});
  ParsedGameText parsed = ParseGameText(file);
  // Cleared before the faults are checked, so after a failed load lookups find no text.
  Table().clear();
  if (parsed.fault == GameTextFault::kTooShort) {
    REXLOG_WARN("core", "Game text: cannot read {}", brightkins::PathToUtf8(path));
    return;
  }
  if (parsed.fault == GameTextFault::kUnexpectedLayout) {
    REXLOG_WARN("core", "Game text: {} has an unexpected layout", brightkins::PathToUtf8(path));
    return;
  }
  if (parsed.skipped_entries > 0) {
    REXLOG_WARN("core", "Game text: {} entries of {} have no string inside the file",
                parsed.skipped_entries, brightkins::PathToUtf8(path));
  }
  Table() = std::move(parsed.texts);
  REXLOG_INFO("core", "Game text: {} entries from {}", Table().size(),
              brightkins::PathToUtf8(path));
  // Has to come after the table is filled, since the provider may be called from here on.
  brightkins::SetFigureNameProvider(GameTextProvider);
  brightkins::SetLocationPieceLabel(IsGermanGame() ? "Ortselement" : "Location piece");
}

std::optional<std::string> LookupGameText(std::string_view key) {
  const auto found = Table().find(GameTextId(key));
  if (found == Table().end()) {
    return std::nullopt;
  }
  return found->second;
}

// The variant plays no part. A listed toy whose key is not in the loaded table also gives no
// value.
std::optional<std::string> GameTextProvider(std::uint16_t toy_id, std::uint16_t /*variant*/) {
  for (const ToyTextKey& row : kToyTextKeys) {
    if (row.toy_id == toy_id) {
      return LookupGameText(row.text_key);
    }
  }
  return std::nullopt;
}

}  // namespace dawnrecomp
