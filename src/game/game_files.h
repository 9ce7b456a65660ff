#pragma once

// Reading the game's own files: whole-file reads and big-endian numbers taken
// only where they lie inside the bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace dawnrecomp {

// The whole file, or no value when it cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// The number at offset, or no value when any of its bytes lies outside the data.
// Offsets are 64-bit so that file-supplied sums cannot wrap past a check.
std::optional<std::uint32_t> ReadBigEndian32(std::span<const std::uint8_t> data,
                                             std::uint64_t offset);
std::optional<std::uint16_t> ReadBigEndian16(std::span<const std::uint8_t> data,
                                             std::uint64_t offset);

}  // namespace dawnrecomp
