/*
 * Turns the raw bytes of a dump into FigureStats, reading only and keeping no state between calls.
 * ReadFigureStats has ChooseSaveArea pick one of two saved-data areas, takes the base values from
 * blocks counted from that area's first, then lets ApplyExtension add experience and replace the
 * hat from one of two extension blocks. The level comes last because it rests on the finished
 * experience total.
 */
#include "portal/figure_stats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "portal/brightkin_catalog.h"
#include "portal/catalog_tables.h"
#include "portal/save_areas.h"

namespace brightkins::portal {
namespace {

// Entry i is the experience at which level i + 1 begins. SetLevel needs the first entry to be 0
// and the rest to rise.
constexpr std::array<std::uint32_t, 20> kLevelStarts = {
    0,     1000,  2200,  3800,  6000,  9000,   13000,  18200,  24800,  33000,
    42700, 53900, 66600, 80800, 96500, 113700, 132400, 152600, 174300, 197500};

// Counted from the start of the dump, not from the chosen saved-data area.
constexpr std::size_t kExtensionBlockA = 17;
constexpr std::size_t kExtensionBlockB = 45;
constexpr std::size_t kNicknameBytes = 32;
constexpr char32_t kReplacementCharacter = 0xFFFD;

const std::uint8_t* Block(const FigureDump& dump, std::size_t block) {
  return dump.data() + block * kFigureBlockSize;
}

bool BlockHasData(const FigureDump& dump, std::size_t block) {
  const auto* bytes = Block(dump, block);
  return std::any_of(bytes, bytes + kFigureBlockSize, [](std::uint8_t b) { return b != 0; });
}

// Takes whole code points, not surrogate halves, which Utf16Nickname replaces first. U+00E9 takes
// the two-byte form, 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The nickname is block b + 2 then block b + 4 (b + 3 is a sector trailer).
std::array<std::uint8_t, kNicknameBytes> NicknameBytes(const FigureDump& dump, std::size_t b) {
  std::array<std::uint8_t, kNicknameBytes> bytes{};
  std::copy_n(Block(dump, b + 2), kFigureBlockSize, bytes.begin());
  std::copy_n(Block(dump, b + 4), kFigureBlockSize, bytes.begin() + kFigureBlockSize);
  return bytes;
}

std::string AsciiNickname(const std::array<std::uint8_t, kNicknameBytes>& bytes) {
  std::string name;
  for (const auto byte : bytes) {
    if (byte == 0) {
      break;
    }
    // Bytes outside printable ASCII are dropped and reading goes on; only a zero byte or the end
    // of the 32 bytes ends the name.
    if (byte >= 0x20 && byte <= 0x7E) {
      name.push_back(static_cast<char>(byte));
    }
  }
  return name;
}

// UTF-16LE up to the first zero unit. Surrogate pairs become one character; a
// lone surrogate becomes U+FFFD, so the text is always valid UTF-8.
std::string Utf16Nickname(const std::array<std::uint8_t, kNicknameBytes>& bytes) {
  std::array<char16_t, kNicknameBytes / 2> units{};
  std::size_t count = 0;
  for (; count < units.size(); ++count) {
    units[count] = static_cast<char16_t>(ReadLe16(bytes.data() + 2 * count));
    if (units[count] == 0) {
      break;
    }
  }
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // The check against count keeps a high surrogate in the last place from pairing past the text.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(name, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                           (static_cast<char32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else if (high || low) {
      AppendUtf8(name, kReplacementCharacter);
    } else {
      AppendUtf8(name, unit);
    }
  }
  return name;
}

// The block stores minute, hour, day, month, then a two-byte year, the reverse of FigureDate's
// order. One value out of range discards the whole date.
std::optional<FigureDate> DateLastPlayed(const std::uint8_t* block) {
  FigureDate date{ReadLe16(block + 4), block[3], block[2], block[1], block[0]};
  const bool plausible = date.year >= 2011 && date.year <= 2099 && date.month >= 1 &&
                         date.month <= 12 && date.day >= 1 && date.day <= 31 && date.hour <= 23 &&
                         date.minute <= 59;
  return plausible ? std::optional<FigureDate>(date) : std::nullopt;
}

std::optional<std::size_t> ChooseExtensionBlock(const FigureDump& dump) {
  const bool a = BlockHasData(dump, kExtensionBlockA);
  const bool b = BlockHasData(dump, kExtensionBlockB);
  if (a && b) {
    // B wins only when its counter byte is exactly one past A's; otherwise A does, also on a tie.
    // The cast keeps the wrap: after 255 in A comes 0 in B, while an int sum of 256 would match no
    // byte.
    const auto next = static_cast<std::uint8_t>(Block(dump, kExtensionBlockA)[2] + 1);
    return Block(dump, kExtensionBlockB)[2] == next ? kExtensionBlockB : kExtensionBlockA;
  }
  if (a || b) {
    return a ? kExtensionBlockA : kExtensionBlockB;
  }
  return std::nullopt;
}

// Experience from the file is summed from three stored numbers; it stops at the
// largest value instead of wrapping round to a low level.
std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

void ApplyExtension(const FigureDump& dump, std::size_t e, bool add_experience, bool is_shapestone,
                    FigureStats& stats) {
  const auto* ext = Block(dump, e);
  stats.extension_value = Block(dump, e + 5)[6];
  if (add_experience) {
    stats.xp = SaturatingAdd(stats.xp, ReadLe16(ext + 3));
    stats.xp = SaturatingAdd(stats.xp, ReadLe32(ext + 8));
  }
  // A shapestone takes the extension's value and experience but keeps the hat read from the
  // saved-data area.
  if (is_shapestone) {
    return;
  }
  // The first nonzero byte wins, and byte 14 carries hats above 256: a stored 3 means 259. With
  // all three zero the area's hat stays.
  if (ext[14] != 0) {
    stats.hat = static_cast<std::uint16_t>(256 + ext[14]);
  } else if (ext[12] != 0) {
    stats.hat = ext[12];
  } else if (ext[5] != 0) {
    stats.hat = ext[5];
  }
}

void SetLevel(FigureStats& stats) {
  // The number of starts already reached is the level. With 2500 experience, 0, 1000 and 2200
  // count, so level 3 runs from 2200 to 3800. The start at 0 keeps reached - 1 a valid index.
  const auto reached = static_cast<std::size_t>(
      std::count_if(kLevelStarts.begin(), kLevelStarts.end(),
                    [&](std::uint32_t start) { return start <= stats.xp; }));
  stats.level = static_cast<std::uint8_t>(reached);
  stats.xp_level_start = kLevelStarts[reached - 1];
  stats.xp_next_level = reached < kLevelStarts.size() ? kLevelStarts[reached] : 0;
}

}  // namespace

std::optional<FigureStats> ReadFigureStats(const FigureDump& dump) {
  const auto area_a = ReadSaveArea(dump, kAreaAFirstBlock);
  const auto area_b = ReadSaveArea(dump, kAreaBFirstBlock);
  const auto chosen =
      ChooseSaveArea(BlockHasData(dump, kAreaAFirstBlock) && PassesHeaderCheck(area_a), area_a,
                     BlockHasData(dump, kAreaBFirstBlock) && PassesHeaderCheck(area_b), area_b);
  if (!chosen) {
    return std::nullopt;
  }
  const std::size_t b = *chosen;
  const auto* first = Block(dump, b);
  const auto* second = Block(dump, b + 1);
  const auto* date = Block(dump, b + 5);

  FigureStats stats;
  stats.xp = static_cast<std::uint32_t>(first[0] | (first[1] << 8) | (first[2] << 16));
  stats.gold = ReadLe16(first + 3);
  stats.play_seconds = ReadLe32(first + 5);
  stats.upgrade_flags = ReadLe16(second);
  stats.platforms = second[3];
  stats.hat = second[4];
  stats.hero_points = ReadLe16(date + 10);

  // A figure without a record is read like an ordinary one: UTF-16 nickname, hat kept.
  const auto* record = FindBrightkinInfo(FigureToyId(dump), FigureVariant(dump));
  const bool is_shapestone = record != nullptr && record->category == kShapestones;
  const auto nickname = NicknameBytes(dump, b);
  stats.nickname = is_shapestone ? AsciiNickname(nickname) : Utf16Nickname(nickname);
  stats.last_played = DateLastPlayed(date);

  if (const auto e = ChooseExtensionBlock(dump)) {
    ApplyExtension(dump, *e, (second[6] & 1) != 0, is_shapestone, stats);
  }
  // Must follow ApplyExtension, which could set a hat again.
  if (record != nullptr &&
      (record->category == kVehicles || record->category == kVehicleVariants)) {
    stats.hat = 0;
  }
  SetLevel(stats);
  return stats;
}

// Bit 1 alone counts for nothing: flags 2 give 0, flags 3 give 2.
int UpgradePath(const FigureStats& stats) {
  if ((stats.upgrade_flags & 1) == 0) {
    return 0;
  }
  return (stats.upgrade_flags & 2) != 0 ? 2 : 1;
}

// Flags 0x17 hold bits 0, 1, 2 and 4; the mask drops the first two, so the count is 2.
int UpgradeCount(const FigureStats& stats) {
  return std::popcount(static_cast<unsigned>(stats.upgrade_flags & ~0x3u));
}

}  // namespace brightkins::portal
