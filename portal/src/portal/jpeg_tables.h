#pragma once

// A look at a JPEG file's Huffman tables before the picture decoder builds
// them. The decoder trusts a table's code counts: counts summing past 256, or
// more codes of a length than the code space holds, make it write past its
// tables. Such a file is refused here instead. Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brightkins::portal {

// What is wrong with a Huffman table of the JPEG, or no value when every table
// is sound or the bytes are no JPEG at all (the decoder judges the rest).
std::optional<std::string> JpegHuffmanTableProblem(std::span<const std::uint8_t> bytes);

}  // namespace brightkins::portal
