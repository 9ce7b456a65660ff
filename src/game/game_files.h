#pragma once

// Reading the game's own files: whole-file reads and big-endian numbers taken
// only where they lie inside the bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace dawnrecomp {

// The file's bytes, at most max_bytes of them; no value when it is not a
// regular file (a folder, say) or cannot be opened or read. The buffer grows
// with what was read, never with what the file claims to hold.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(
    const std::filesystem::path& path,
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The number at offset, or no value when any of its bytes lies outside the data.
// Offsets are 64-bit so that file-supplied sums cannot wrap past a check.
std::optional<std::uint32_t> ReadBigEndian32(std::span<const std::uint8_t> data,
                                             std::uint64_t offset);
std::optional<std::uint16_t> ReadBigEndian16(std::span<const std::uint8_t> data,
                                             std::uint64_t offset);

}  // namespace dawnrecomp
