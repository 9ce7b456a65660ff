// PNG files pass between the WIC forms and the Linux build's reader and writer
// (stb, run as a child process) with every pixel kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "portal/path_names.h"
#include "portal/picture_files.h"
#include "temp_dir.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;

// Four bytes a pixel, in the order red, green, blue, alpha. Equality covers the sides too, since
// 7x5 and 5x7 pictures have equally many bytes.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Picture&) const = default;
};

// Every channel changes from pixel to pixel; alpha runs through 0 and 255, so a
// writer that drops or premultiplies alpha shows.
Picture Pattern(std::uint32_t width, std::uint32_t height) {
  Picture picture{width, height, {}};
  const std::uint32_t count = width * height;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The casts keep the low eight bits, and unsigned wrap-around is intended. In the 7x5 pattern
    // pixel 1 is 42, 239, 4, 7; at pixel 23 the second channel is 250 - 253, which wraps to 253.
    picture.rgba.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    picture.rgba.push_back(static_cast<std::uint8_t>(250 - i * 11));
    picture.rgba.push_back(static_cast<std::uint8_t>(i * i + 3));
    // Spreads alpha from 0 at the first pixel to 255 at the last. A single pixel would divide by
    // zero, so it gets 40.
    picture.rgba.push_back(static_cast<std::uint8_t>(count > 1 ? i * 255 / (count - 1) : 40));
  }
  return picture;
}

// Builds the raw form that the peer's encode command reads; FromRaw is its inverse.
std::string RawBytes(const Picture& picture) {
  std::string bytes;
  for (const std::uint32_t value : {picture.width, picture.height}) {
    // Low byte first: a width of 7 becomes 07 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>(value >> shift));
    }
  }
  bytes.append(picture.rgba.begin(), picture.rgba.end());
  return bytes;
}

Picture FromRaw(const std::string& bytes) {
  Picture picture;
  // Too short for the two sides: the 0x0 picture returned equals none of the tested ones, so the
  // comparison fails instead of reading past the end.
  if (bytes.size() < 8) {
    return picture;
  }
  auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      // Without the cast, a char of 0x80 or more could be sign-extended and overwrite the higher
      // bytes.
      value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  picture.width = word(0);
  picture.height = word(4);
  // Takes all remaining bytes without checking them against the sides, so missing or surplus
  // pixels show up as inequality.
  picture.rgba.assign(bytes.begin() + 8, bytes.end());
  return picture;
}

// The peer offers its reader and writer under the same function names as the WIC forms, so it has
// to be a program of its own and exchange files.
dawn::test::ChildResult RunPeer(const char* command, const fs::path& from, const fs::path& to) {
  return dawn::test::RunChild(STB_PICTURE_PEER,
                              {"stb_picture_peer", command, PathToUtf8(from), PathToUtf8(to)});
}

class PictureInteropTest : public testing::TestWithParam<Picture> {
 protected:
  dawn::test::TempDir dir_;
};

TEST_P(PictureInteropTest, WicWrittenPngReadsBackThroughTheLinuxReader) {
  const Picture& picture = GetParam();
  const fs::path png = dir_ / "wic.png";
  ASSERT_TRUE(SavePng(png, static_cast<std::int32_t>(picture.width),
                      static_cast<std::int32_t>(picture.height), picture.rgba.data()));
  const auto peer = RunPeer("decode", png, dir_ / "wic.raw");
  // Stops here with the peer's error text; otherwise a failed decode would only show as a puzzling
  // picture mismatch.
  ASSERT_EQ(peer.exit_code, 0) << peer.err;
  EXPECT_EQ(FromRaw(dawn::test::ReadFileBytes(dir_ / "wic.raw")), picture);
}

TEST_P(PictureInteropTest, LinuxWrittenPngReadsBackThroughWic) {
  const Picture& picture = GetParam();
  dawn::test::WriteFileBytes(dir_ / "stb.raw", RawBytes(picture));
  // The non-ASCII name has to pass through the peer's command line and then through the WIC
  // loader.
  const fs::path png = dir_ / u8"B\u00e4r \u6674.png";
  const auto peer = RunPeer("encode", dir_ / "stb.raw", png);
  ASSERT_EQ(peer.exit_code, 0) << peer.err;
  Picture loaded;
  ASSERT_TRUE(LoadImageRgba(png, loaded.width, loaded.height, loaded.rgba));
  EXPECT_EQ(loaded, picture);
}

// The single pixel is partly transparent, so premultiplying would change it (10 * 40 / 255 is
// about 2). The others cover an odd width, a single column and a wide, low picture.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureInteropTest,
                         testing::Values(Picture{1, 1, {10, 20, 30, 40}}, Pattern(7, 5),
                                         Pattern(1, 9), Pattern(64, 3)));

}  // namespace
}  // namespace brightkins::portal
