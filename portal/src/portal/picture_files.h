#pragma once

// Pictures in and out of the program: RGBA pictures (the pixels of a
// FigureImage: R G B A per pixel, rows top down, no padding) written as PNG files
// and picture files read back as RGBA. No shared state; safe from any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace brightkins::portal {

// The largest width and height LoadImageRgba takes.
inline constexpr std::uint32_t kMaxPictureSide = 4096;

// Writes width x height RGBA pixels as a PNG file, alpha kept. The file is
// written through ReplaceFileAtomically (file_replace.h), so a reader sees the old file or
// the whole new one; a failed save leaves no temporary file and does not touch
// target. False for a null pointer, a side below 1, or a picture
// too big to encode, or when the file cannot be written; why (when given)
// then tells the reason, the system's for a failed write.
bool SavePng(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
             const std::uint8_t* rgba, std::string* why = nullptr);

// Reads a PNG, JPEG, BMP or GIF file (a GIF's first frame) as RGBA. On success
// pixels holds width x height x 4 bytes; on failure (no such file, not a
// picture, a broken or truncated one, a side outside 1 to kMaxPictureSide)
// width and height are 0, pixels is empty and the result is false. A JPEG
// whose Huffman tables the decoder could not hold is refused with a log line.
bool LoadImageRgba(const std::filesystem::path& source, std::uint32_t& width, std::uint32_t& height,
                   std::vector<std::uint8_t>& pixels);

// LoadImageRgba for a file's bytes already in memory.
bool DecodeImageRgba(std::span<const std::uint8_t> bytes, std::uint32_t& width,
                     std::uint32_t& height, std::vector<std::uint8_t>& pixels);

}  // namespace brightkins::portal
