/*
 * Reads whole files in bounded steps and takes big-endian numbers out of byte spans, giving no
 * value when a read would leave the data.
 */
#include "game/game_files.h"

#include <algorithm>
#include <fstream>

namespace dawnrecomp {
namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

std::optional<std::uint32_t> ReadBigEndian(std::span<const std::uint8_t> data, std::uint64_t offset,
                                           std::uint64_t width) {
  // The width is compared with what is left after the offset, because offset + width could wrap
  // for a huge offset.
  if (offset > data.size() || width > data.size() - offset) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) {
    // The bytes 0x01 0x02 give 0x0102.
    value = (value << 8) | data[offset + i];
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < max_bytes) {
    const std::size_t chunk = std::min(kReadChunkBytes, max_bytes - bytes.size());
    const std::size_t before = bytes.size();
    // Grown by one chunk and then cut back to what arrived, so the last step leaves no padding. A
    // short read sets the end-of-file flag that ends the loop; reaching max_bytes ends it too, and
    // the result is then the start of the file.
    bytes.resize(before + chunk);
    in.read(reinterpret_cast<char*>(bytes.data() + before), static_cast<std::streamsize>(chunk));
    bytes.resize(before + static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      return std::nullopt;
    }
    if (in.eof()) {
      break;
    }
  }
  return bytes;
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
