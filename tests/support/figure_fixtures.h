#pragma once

// Builders of figure dumps with saved data whose checksums are valid, written
// from the dump layout on their own so that tests check the readers against it.

#include <cstdint>
#include <optional>
#include <string>

#include "portal/figure_dump.h"

namespace dawn::test {

using brightkins::portal::FigureDump;

enum class SaveAreaId { kA, kB };  // area A starts at block 8, area B at block 36

// One area's character data, as the game writes it.
struct SavedCharacter {
  std::uint8_t sequence = 1;
  std::uint32_t experience = 0;  // 24 bits are stored
  std::uint16_t gold = 0;
  std::uint32_t play_seconds = 0;
  std::uint16_t upgrades = 0;
  std::uint8_t platforms = 0;
  std::uint8_t hat = 0;
  bool add_extension_experience = false;
  std::u16string nickname = {};  // stored as UTF-16LE, cut at 16 units
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint16_t hero_points = 0;
};

// An extension block (17 in area A's range, 45 in area B's).
struct SavedExtension {
  std::uint8_t sequence = 1;
  std::uint16_t experience_16 = 0;
  std::uint32_t experience_32 = 0;
  std::uint8_t hat_5 = 0;
  std::uint8_t hat_12 = 0;
  std::uint8_t hat_14 = 0;
  std::uint8_t value = 0;  // byte 6 of the block five further on
};

struct SavedTrap {
  std::uint8_t sequence = 1;
  std::uint8_t villain_id = 0;
  bool variant = false;
  std::uint8_t held = 0;
  // Header byte 7 when set; else the villain's id for a variant, 0 otherwise.
  std::optional<std::uint8_t> variant_id = std::nullopt;
};

// A blank figure with the UID 04 03 02 01 (lowest byte first).
FigureDump FixtureFigure(std::uint16_t toy_id, std::uint16_t variant);

// Writes the data into the area's blocks and seals all three header checksums.
void WriteCharacter(FigureDump& dump, SaveAreaId area, const SavedCharacter& data);
void WriteTrap(FigureDump& dump, SaveAreaId area, const SavedTrap& data);
// Raw nickname bytes (32 at most), for the figures whose nickname is plain ASCII;
// reseals the area.
void WriteNicknameBytes(FigureDump& dump, SaveAreaId area, const std::string& bytes);
// Extension blocks lie outside the header checksum, so nothing is resealed.
void WriteExtension(FigureDump& dump, SaveAreaId area, const SavedExtension& data);

// Seals the area's checksums as they stand (after a test changed its bytes).
void SealArea(FigureDump& dump, SaveAreaId area);

std::string FileBytes(const FigureDump& dump);

}  // namespace dawn::test
