#include "portal/save_areas.h"

#include <algorithm>

namespace brightkins::portal {
namespace {

constexpr std::size_t kSequenceByte = 9;
constexpr std::size_t kBodyCrcByte = 10;
constexpr std::size_t kMiddleCrcByte = 12;
constexpr std::size_t kHeaderCrcByte = 14;
constexpr std::size_t kMiddleStart = 16;
constexpr std::size_t kBodyStart = 64;

bool IsSectorTrailer(std::size_t block) {
  return block % 4 == 3;
}

std::uint16_t HeaderCrc(const SaveArea& area) {
  std::array<std::uint8_t, kFigureBlockSize> header{};
  std::copy_n(area.begin(), header.size(), header.begin());
  header[kHeaderCrcByte] = 0x05;
  header[kHeaderCrcByte + 1] = 0x00;
  return Crc16Ccitt(header.data(), header.size());
}

std::uint16_t MiddleCrc(const SaveArea& area) {
  return Crc16Ccitt(area.data() + kMiddleStart, kBodyStart - kMiddleStart);
}

std::uint16_t BodyCrc(const SaveArea& area) {
  return Crc16Ccitt(area.data() + kBodyStart, area.size() - kBodyStart);
}

void WriteLe16(SaveArea& area, std::size_t offset, std::uint16_t value) {
  area[offset] = static_cast<std::uint8_t>(value & 0xFF);
  area[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::array<std::size_t, kSaveAreaBlocks> SaveAreaBlocks(std::size_t first_block) {
  std::array<std::size_t, kSaveAreaBlocks> blocks{};
  std::size_t block = first_block;
  for (auto& entry : blocks) {
    while (IsSectorTrailer(block)) {
      ++block;
    }
    entry = block++;
  }
  return blocks;
}

SaveArea ReadSaveArea(const FigureDump& dump, std::size_t first_block) {
  SaveArea area{};
  auto out = area.begin();
  for (const auto block : SaveAreaBlocks(first_block)) {
    out = std::copy_n(dump.begin() + static_cast<std::ptrdiff_t>(block * kFigureBlockSize),
                      kFigureBlockSize, out);
  }
  return area;
}

void WriteSaveArea(FigureDump& dump, std::size_t first_block, const SaveArea& area) {
  auto in = area.begin();
  for (const auto block : SaveAreaBlocks(first_block)) {
    std::copy_n(in, kFigureBlockSize,
                dump.begin() + static_cast<std::ptrdiff_t>(block * kFigureBlockSize));
    in += kFigureBlockSize;
  }
}

bool PassesHeaderCheck(const SaveArea& area) {
  return ReadLe16(area.data() + kHeaderCrcByte) == HeaderCrc(area);
}

bool PassesFullCheck(const SaveArea& area) {
  return PassesHeaderCheck(area) && ReadLe16(area.data() + kBodyCrcByte) == BodyCrc(area) &&
         ReadLe16(area.data() + kMiddleCrcByte) == MiddleCrc(area);
}

void SealSaveArea(SaveArea& area) {
  WriteLe16(area, kBodyCrcByte, BodyCrc(area));
  WriteLe16(area, kMiddleCrcByte, MiddleCrc(area));
  WriteLe16(area, kHeaderCrcByte, HeaderCrc(area));
}

std::optional<std::size_t> ChooseSaveArea(bool a_passes, const SaveArea& a, bool b_passes,
                                          const SaveArea& b) {
  if (a_passes && b_passes) {
    const auto next = static_cast<std::uint8_t>(a[kSequenceByte] + 1);
    return b[kSequenceByte] == next ? kAreaBFirstBlock : kAreaAFirstBlock;
  }
  if (a_passes) {
    return kAreaAFirstBlock;
  }
  if (b_passes) {
    return kAreaBFirstBlock;
  }
  return std::nullopt;
}

}  // namespace brightkins::portal
