#pragma once

// The two copies of a figure's saved data inside its dump, with their checks.

#include <array>
#include <cstdint>
#include <optional>

#include "portal/figure_dump.h"

namespace brightkins::portal {

inline constexpr std::size_t kSaveAreaBlocks = 21;
inline constexpr std::size_t kSaveAreaSize = kSaveAreaBlocks * kFigureBlockSize;  // 336
inline constexpr std::size_t kAreaAFirstBlock = 8;
inline constexpr std::size_t kAreaBFirstBlock = 36;

using SaveArea = std::array<std::uint8_t, kSaveAreaSize>;

// The area's 21 blocks from its first block on, skipping sector trailers.
std::array<std::size_t, kSaveAreaBlocks> SaveAreaBlocks(std::size_t first_block);
SaveArea ReadSaveArea(const FigureDump& dump, std::size_t first_block);
void WriteSaveArea(FigureDump& dump, std::size_t first_block, const SaveArea& area);

// Header bytes 14-15 hold the CRC of the header as written with 05 00 there.
bool PassesHeaderCheck(const SaveArea& area);
// The header check plus the CRCs of area bytes 16-63 and 64-335.
bool PassesFullCheck(const SaveArea& area);
// Fills in the three header CRCs in the order the full check needs them.
void SealSaveArea(SaveArea& area);

// Which area holds the newer data when both pass: B when its sequence is one
// above A's (mod 256), else A. Takes the passing ones; nothing when neither does.
std::optional<std::size_t> ChooseSaveArea(bool a_passes, const SaveArea& a, bool b_passes,
                                          const SaveArea& b);

std::uint16_t ReadLe16(const std::uint8_t* bytes);
std::uint32_t ReadLe32(const std::uint8_t* bytes);

}  // namespace brightkins::portal
