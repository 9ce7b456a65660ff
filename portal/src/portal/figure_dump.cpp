#include "portal/figure_dump.h"

#include <random>

namespace brightkins::portal {
namespace {

constexpr std::size_t kToyIdOffset = 16;
constexpr std::size_t kVariantOffset = 28;
constexpr std::size_t kHeaderCrcOffset = 30;
constexpr std::size_t kSectorSize = 64;
constexpr std::size_t kAccessBytesOffset = 54;  // within a sector
constexpr std::size_t kSectorCount = 16;

std::uint16_t ReadLe16(const FigureDump& dump, std::size_t offset) {
  return static_cast<std::uint16_t>(dump[offset] | (dump[offset + 1] << 8));
}

void WriteLe16(FigureDump& dump, std::size_t offset, std::uint16_t value) {
  dump[offset] = static_cast<std::uint8_t>(value & 0xFF);
  dump[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteAccessBytes(FigureDump& dump, std::size_t sector, std::array<std::uint8_t, 4> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    dump[sector * kSectorSize + kAccessBytesOffset + i] = bytes[i];
  }
}

}  // namespace

std::uint16_t Crc16Ccitt(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint16_t FigureToyId(const FigureDump& dump) {
  return ReadLe16(dump, kToyIdOffset);
}

std::uint16_t FigureVariant(const FigureDump& dump) {
  return ReadLe16(dump, kVariantOffset);
}

FigureDump MakeBlankFigure(std::uint16_t toy_id, std::uint16_t variant, std::uint32_t uid) {
  FigureDump dump{};
  for (std::size_t i = 0; i < 4; ++i) {
    dump[i] = static_cast<std::uint8_t>(uid >> (8 * i));
  }
  dump[4] = static_cast<std::uint8_t>(dump[0] ^ dump[1] ^ dump[2] ^ dump[3]);
  dump[5] = 0x81;
  dump[6] = 0x01;
  dump[7] = 0x0F;
  WriteLe16(dump, kToyIdOffset, toy_id);
  WriteLe16(dump, kVariantOffset, variant);
  WriteLe16(dump, kHeaderCrcOffset, Crc16Ccitt(dump.data(), kHeaderCrcOffset));
  WriteAccessBytes(dump, 0, {0x0F, 0x0F, 0x0F, 0x69});
  for (std::size_t sector = 1; sector < kSectorCount; ++sector) {
    WriteAccessBytes(dump, sector, {0x7F, 0x0F, 0x08, 0x69});
  }
  return dump;
}

FigureDump MakeBlankFigure(std::uint16_t toy_id, std::uint16_t variant) {
  std::random_device device;
  std::uint32_t uid = 0;
  for (int i = 0; i < 4; ++i) {
    uid |= static_cast<std::uint32_t>(device() & 0xFF) << (8 * i);
  }
  return MakeBlankFigure(toy_id, variant, uid);
}

}  // namespace brightkins::portal
