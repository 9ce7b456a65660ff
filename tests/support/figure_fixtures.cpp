/*
 * Builds figure dumps in memory by setting bytes in 16-byte blocks. A save area is 21 data blocks,
 * and the writers place fields at offsets from its first block. WriteCharacter and WriteTrap clear
 * the whole area, fill it and end with SealArea, which computes the checksums from the bytes then
 * present. The extension's blocks are among those cleared, so WriteExtension has to come after
 * either of them.
 */
#include "figure_fixtures.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dawn::test {
namespace {

std::size_t FirstBlock(SaveAreaId area) {
  return area == SaveAreaId::kA ? 8 : 36;
}

std::uint8_t* Block(FigureDump& dump, std::size_t block) {
  return dump.data() + 16 * block;
}

void PutLe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// 21 blocks from the first, sector trailers (every fourth block) left out.
std::vector<std::size_t> AreaBlocks(std::size_t first) {
  // Starting at 8 gives 8, 9, 10, 12 and so on up to 34; starting at 36 ends at 62. SealArea joins
  // the blocks in this order, so the order decides which bytes each checksum covers.
  std::vector<std::size_t> blocks;
  for (std::size_t block = first; blocks.size() < 21; ++block) {
    if (block % 4 != 3) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

void ClearArea(FigureDump& dump, SaveAreaId area) {
  for (const auto block : AreaBlocks(FirstBlock(area))) {
    std::fill_n(Block(dump, block), 16, 0);
  }
}

}  // namespace

FigureDump FixtureFigure(std::uint16_t toy_id, std::uint16_t variant) {
  return brightkins::portal::MakeBlankFigure(toy_id, variant, 0x01020304);
}

void SealArea(FigureDump& dump, SaveAreaId area) {
  std::vector<std::uint8_t> bytes;
  for (const auto block : AreaBlocks(FirstBlock(area))) {
    bytes.insert(bytes.end(), Block(dump, block), Block(dump, block) + 16);
  }
  using brightkins::portal::Crc16Ccitt;
  // In the joined bytes, 0 to 15 are the header, 16 to 63 the next three blocks and 64 to 335 the
  // other 17. These two sums go in first because the header's own sum covers them.
  PutLe16(&bytes[10], Crc16Ccitt(bytes.data() + 64, 272));
  PutLe16(&bytes[12], Crc16Ccitt(bytes.data() + 16, 48));
  // The header's sum covers its own two bytes, which must hold 05 00 while it is computed; the
  // result then replaces them.
  bytes[14] = 0x05;
  bytes[15] = 0x00;
  PutLe16(&bytes[14], Crc16Ccitt(bytes.data(), 16));
  std::copy_n(bytes.begin(), 16, Block(dump, FirstBlock(area)));
}

void WriteCharacter(FigureDump& dump, SaveAreaId area, const SavedCharacter& data) {
  ClearArea(dump, area);
  const std::size_t b = FirstBlock(area);
  auto* first = Block(dump, b);
  first[0] = static_cast<std::uint8_t>(data.experience);
  first[1] = static_cast<std::uint8_t>(data.experience >> 8);
  first[2] = static_cast<std::uint8_t>(data.experience >> 16);
  PutLe16(first + 3, data.gold);
  PutLe32(first + 5, data.play_seconds);
  first[9] = data.sequence;
  auto* second = Block(dump, b + 1);
  PutLe16(second, data.upgrades);
  second[3] = data.platforms;
  second[4] = data.hat;
  second[6] = data.add_extension_experience ? 1 : 0;
  for (std::size_t i = 0; i < data.nickname.size() && i < 16; ++i) {
    // Block b + 3 is a sector trailer, so the name goes on in b + 4: unit 7 lands at byte 14 of b
    // + 2, unit 8 at byte 0 of b + 4.
    auto* at = i < 8 ? Block(dump, b + 2) + 2 * i : Block(dump, b + 4) + 2 * (i - 8);
    PutLe16(at, data.nickname[i]);
  }
  auto* date = Block(dump, b + 5);
  date[0] = data.minute;
  date[1] = data.hour;
  date[2] = data.day;
  date[3] = data.month;
  PutLe16(date + 4, data.year);
  PutLe16(date + 10, data.hero_points);
  SealArea(dump, area);
}

void WriteNicknameBytes(FigureDump& dump, SaveAreaId area, const std::string& bytes) {
  const std::size_t b = FirstBlock(area);
  // Only the two name blocks are cleared, so the rest of a character written earlier stays.
  std::fill_n(Block(dump, b + 2), 16, 0);
  std::fill_n(Block(dump, b + 4), 16, 0);
  for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) {
    auto* at = i < 16 ? Block(dump, b + 2) + i : Block(dump, b + 4) + (i - 16);
    *at = static_cast<std::uint8_t>(bytes[i]);
  }
  SealArea(dump, area);
}

void WriteTrap(FigureDump& dump, SaveAreaId area, const SavedTrap& data) {
  ClearArea(dump, area);
  const std::size_t b = FirstBlock(area);
  auto* header = Block(dump, b);
  header[0] = data.variant ? 1 : 0;
  header[1] = 1;
  // A set variant_id wins even when variant is false: with variant_id 5, byte 0 is 0 and byte 7 is
  // 5.
  header[7] = data.variant_id.value_or(data.variant ? data.villain_id : 0);
  header[9] = data.sequence;
  auto* second = Block(dump, b + 1);
  second[0] = data.villain_id;
  second[1] = data.held;
  SealArea(dump, area);
}

void WriteExtension(FigureDump& dump, SaveAreaId area, const SavedExtension& data) {
  const std::size_t e = area == SaveAreaId::kA ? 17 : 45;
  auto* ext = Block(dump, e);
  std::fill_n(ext, 16, 0);
  ext[2] = data.sequence;
  PutLe16(ext + 3, data.experience_16);
  ext[5] = data.hat_5;
  PutLe32(ext + 8, data.experience_32);
  ext[12] = data.hat_12;
  ext[14] = data.hat_14;
  Block(dump, e + 5)[6] = data.value;
}

std::string FileBytes(const FigureDump& dump) {
  return std::string(reinterpret_cast<const char*>(dump.data()), dump.size());
}

}  // namespace dawn::test
