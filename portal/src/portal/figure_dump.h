#pragma once

// A figure's dump: the 1024 bytes of its chip memory, and the checksum inside it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brightkins::portal {

inline constexpr std::size_t kFigureDumpSize = 1024;
inline constexpr std::size_t kFigureBlockSize = 16;
inline constexpr std::size_t kFigureBlockCount = 64;

// 64 blocks of 16 bytes in 16 sectors of 4; the last block of each sector is its
// trailer (keys and access bytes).
using FigureDump = std::array<std::uint8_t, kFigureDumpSize>;

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
std::uint16_t Crc16Ccitt(const std::uint8_t* bytes, std::size_t count);

std::uint16_t FigureToyId(const FigureDump& dump);
std::uint16_t FigureVariant(const FigureDump& dump);

// A blank figure as a fresh chip would carry it: UID, check byte, maker bytes,
// toy id, variant, their checksum and the default access bytes of every sector.
FigureDump MakeBlankFigure(std::uint16_t toy_id, std::uint16_t variant, std::uint32_t uid);
// The same with a UID drawn from the system's random device.
FigureDump MakeBlankFigure(std::uint16_t toy_id, std::uint16_t variant);

}  // namespace brightkins::portal
