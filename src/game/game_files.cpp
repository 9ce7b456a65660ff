#include "game/game_files.h"

#include <fstream>
#include <iterator>

namespace dawnrecomp {
namespace {

std::optional<std::uint32_t> ReadBigEndian(std::span<const std::uint8_t> data, std::uint64_t offset,
                                           std::uint64_t width) {
  if (offset > data.size() || width > data.size() - offset) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) {
    value = (value << 8) | data[offset + i];
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

std::optional<std::uint32_t> ReadBigEndian32(std::span<const std::uint8_t> data,
                                             std::uint64_t offset) {
  return ReadBigEndian(data, offset, 4);
}

std::optional<std::uint16_t> ReadBigEndian16(std::span<const std::uint8_t> data,
                                             std::uint64_t offset) {
  const auto value = ReadBigEndian(data, offset, 2);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*value);
}

}  // namespace dawnrecomp
