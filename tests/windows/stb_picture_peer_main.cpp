// The Linux build's picture reader and writer (stb), built for Windows as the
// peer of the WIC forms: "decode <picture> <raw>" and "encode <raw> <png>",
// where a raw file is the width and height (32 bits each, little-endian)
// followed by the RGBA pixels.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "portal/picture_files.h"

namespace {

// Each cast keeps the low eight bits of the shifted value: 300 is written as 2C 01 00 00.
void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

// The caller makes sure that four bytes exist from "at" on. Reading goes from the last byte to the
// first, so the low byte ends up lowest.
std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The sides come from the loaded picture and head the raw file, which lets the reader rebuild it
// without being told the size. Returns 1 when loading or writing fails.
int Decode(const std::filesystem::path& picture, const std::filesystem::path& raw) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  if (!brightkins::portal::LoadImageRgba(picture, width, height, pixels)) {
    return 1;
  }
  std::string bytes;
  AppendLittleEndian32(bytes, width);
  AppendLittleEndian32(bytes, height);
  bytes.append(pixels.begin(), pixels.end());
  std::ofstream out(raw, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

int Encode(const std::filesystem::path& raw, const std::filesystem::path& png) {
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Guards the two header reads below. A raw file that could not be opened reads as empty and ends
  // here too.
  if (bytes.size() < 8) {
    return 1;
  }
  const auto width = static_cast<std::int32_t>(LittleEndian32(bytes, 0));
  const auto height = static_cast<std::int32_t>(LittleEndian32(bytes, 4));
  // The size must match exactly: 7x5 needs 8 + 4 * 35 = 148 bytes. This keeps SavePng from reading
  // past the buffer. The sides go back to unsigned so that a large one is not sign-extended, and
  // the leading size_t widens the product.
  if (bytes.size() !=
      8 + std::size_t{4} * static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height)) {
    return 1;
  }
  // Points into bytes, which therefore has to outlive the SavePng call.
  const auto* rgba = reinterpret_cast<const std::uint8_t*>(bytes.data() + 8);
  return brightkins::portal::SavePng(png, width, height, rgba) ? 0 : 1;
}

}  // namespace

// The wide arguments go into the paths directly, so non-ASCII file names arrive unchanged. Exit
// code 1 means that the picture work failed, 2 that the call was wrong.
int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: stb_picture_peer decode|encode <from> <to>\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  if (command == L"decode") {
    return Decode(argv[2], argv[3]);
  }
  if (command == L"encode") {
    return Encode(argv[2], argv[3]);
  }
  return 2;
}
