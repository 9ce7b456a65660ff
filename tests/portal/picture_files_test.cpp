/*
 * Checks saving pictures as PNG and loading them back as RGBA bytes. Good pictures go through both
 * calls and must return unchanged. Bad ones are either cut from a saved file or put together by
 * hand from PNG chunks. Two rules recur: a failed load clears width, height and pixels, and a
 * failed save leaves neither a picture nor its ".part" file behind.
 */
#include "portal/picture_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using dawn::test::ReadFileBytes;
using dawn::test::WriteFileBytes;

struct Picture {
  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> rgba;
};

// Every channel differs from pixel to pixel, alpha included (0 and 255 too).
Picture Gradient(std::int32_t width, std::int32_t height) {
  Picture picture{width, height, {}};
  // The casts wrap the colour values at 256. Alpha instead runs evenly from 0 to 255: with 7 x 5
  // the last pixel is 34, and 34 * 255 / 34 is 255. The divisor is the pixel count less one, so a
  // picture needs at least two pixels.
  for (std::int32_t i = 0; i < width * height; ++i) {
    picture.rgba.push_back(static_cast<std::uint8_t>(i * 7));
    picture.rgba.push_back(static_cast<std::uint8_t>(255 - i * 3));
    picture.rgba.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    picture.rgba.push_back(static_cast<std::uint8_t>(i * 255 / (width * height - 1)));
  }
  return picture;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. Subtracting the lowest bit from 0 gives
// a mask of all ones or all zeros, which applies the polynomial without a branch.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits where char is
    // signed.
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the data alone, while the checksum covers the type and the data.
std::string Chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return BigEndian(static_cast<std::uint32_t>(data.size())) + body + BigEndian(Crc32(body));
}

// A PNG whose header claims the given size, with no pixel data behind it.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The five bytes mean 8 bits per channel, RGBA, and default compression, filter and no
  // interlacing. Their length is passed because the zeros would otherwise end the string.
  const std::string header =
      BigEndian(width) + BigEndian(height) + std::string("\x08\x06\0\0\0", 5);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IEND", "");
}

// A small PNG whose pixel data chunk claims to be almost 2 GiB long.
std::string PngWithOversizedChunk() {
  const std::string header = BigEndian(2) + BigEndian(2) + std::string("\x08\x06\0\0\0", 5);
  // Only two bytes follow the IDAT type before the next chunk, so a loader that believed the
  // length would run far past the end of the file.
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + BigEndian(0x7FFFFFF0u) + "IDATx\x9c" +
         Chunk("IEND", "");
}

class PictureFilesTest : public ::testing::Test {
 protected:
  dawn::test::TempDir temp_;
};

TEST_F(PictureFilesTest, RoundTripKeepsEveryChannel) {
  // The single pixel is written out by hand because Gradient would divide by zero for it.
  const Picture pictures[] = {{1, 1, {10, 20, 30, 40}}, Gradient(7, 5), Gradient(1, 9)};
  for (const auto& picture : pictures) {
    const fs::path file = temp_ / "picture.png";
    ASSERT_TRUE(portal::SavePng(file, picture.width, picture.height, picture.rgba.data()));
    EXPECT_EQ(ReadFileBytes(file).substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(portal::LoadImageRgba(file, width, height, pixels));
    EXPECT_EQ(width, static_cast<std::uint32_t>(picture.width));
    EXPECT_EQ(height, static_cast<std::uint32_t>(picture.height));
    EXPECT_EQ(pixels, picture.rgba);
    // Saving goes through a temporary file with this name, which must be gone once the picture is
    // in place.
    EXPECT_FALSE(fs::exists(temp_ / "picture.png.part"));
  }
}

TEST_F(PictureFilesTest, SaveReplacesAnOldFileWhole) {
  const fs::path file = temp_ / "picture.png";
  WriteFileBytes(file, "an old picture");
  const Picture picture = Gradient(3, 3);
  ASSERT_TRUE(portal::SavePng(file, 3, 3, picture.rgba.data()));
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(portal::LoadImageRgba(file, width, height, pixels));
  EXPECT_EQ(pixels, picture.rgba);
}

TEST_F(PictureFilesTest, NothingToSaveTouchesNothing) {
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  const fs::path file = temp_ / "picture.png";
  EXPECT_FALSE(portal::SavePng(file, 0, 1, pixel));
  EXPECT_FALSE(portal::SavePng(file, 1, 0, pixel));
  EXPECT_FALSE(portal::SavePng(file, -1, 1, pixel));
  EXPECT_FALSE(portal::SavePng(file, 1, 1, nullptr));
  // The buffer holds one pixel, so a size like this has to be refused before any pixel is read.
  EXPECT_FALSE(portal::SavePng(file, 0x7FFFFFFF, 0x7FFFFFFF, pixel));  // too big to encode
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(PictureFilesTest, SaveIntoAMissingFolderLeavesNothing) {
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  std::string why;
  // The reason for the failure is returned through the last argument, which the other calls leave
  // out.
  EXPECT_FALSE(portal::SavePng(temp_ / "missing" / "picture.png", 1, 1, pixel, &why));
  EXPECT_TRUE(fs::is_empty(temp_.path()));
#ifdef _WIN32
  // The system's own words for a missing folder differ between Windows and wine.
  EXPECT_TRUE(why.ends_with(")") && why.find("beside it (") != std::string::npos &&
              !why.ends_with("()"))
      << why;
#else
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
#endif
}

// A rename onto a folder fails after the file was written: the temporary goes.
TEST_F(PictureFilesTest, FailedRenameRemovesTheTemporaryFile) {
  fs::create_directories(temp_ / "picture.png" / "inside");
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(portal::SavePng(temp_ / "picture.png", 1, 1, pixel));
  EXPECT_FALSE(fs::exists(temp_ / "picture.png.part"));
  // The folder that stood in the way must survive with its contents.
  EXPECT_TRUE(fs::is_directory(temp_ / "picture.png" / "inside"));
}

TEST_F(PictureFilesTest, SidesUpTo4096Load) {
  // One buffer serves all three pictures: 4097 pixels in a row and 4097 rows of one pixel need the
  // same number of bytes.
  const std::vector<std::uint8_t> row(4097 * 4, 0x80);
  ASSERT_TRUE(portal::SavePng(temp_ / "wide.png", 4096, 1, row.data()));
  // The limit of 4096 belongs to loading. Saving 4097 works, which is how the files to be refused
  // are made.
  ASSERT_TRUE(portal::SavePng(temp_ / "wider.png", 4097, 1, row.data()));
  ASSERT_TRUE(portal::SavePng(temp_ / "taller.png", 1, 4097, row.data()));
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(portal::LoadImageRgba(temp_ / "wide.png", width, height, pixels));
  EXPECT_EQ(width, 4096u);
  EXPECT_EQ(pixels.size(), 4096u * 4);
  for (const char* name : {"wider.png", "taller.png"}) {
    // The outputs still hold the wide picture when the first of these loads fails, so that failure
    // has to clear them.
    EXPECT_FALSE(portal::LoadImageRgba(temp_ / name, width, height, pixels)) << name;
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_TRUE(pixels.empty());
  }
}

// Files that are no good picture: a clear false, cleared outputs, no crash.
TEST_F(PictureFilesTest, BadFilesAreRefused) {
  const Picture picture = Gradient(16, 16);
  ASSERT_TRUE(portal::SavePng(temp_ / "good.png", 16, 16, picture.rgba.data()));
  const std::string good = ReadFileBytes(temp_ / "good.png");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.png", "this is not a picture at all"},
      {"empty.png", ""},
      {"signature-only.png", good.substr(0, 8)},
      {"truncated.png", good.substr(0, good.size() / 2)},
      {"no-pixel-data.png", PngHeaderOnly(16, 16)},
      {"huge-header.png", PngHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF)},
      {"over-limit.png", PngHeaderOnly(5000, 1)},
      {"zero-width.png", PngHeaderOnly(0, 16)},
      {"oversized-chunk.png", PngWithOversizedChunk()},
  };
  for (const auto& [name, bytes] : cases) {
    WriteFileBytes(temp_ / name, bytes);
    // The outputs start with values that no refused file should leave behind, so a load that fails
    // without clearing them is noticed.
    std::uint32_t width = 7;
    std::uint32_t height = 7;
    std::vector<std::uint8_t> pixels(12, 1);
    EXPECT_FALSE(portal::LoadImageRgba(temp_ / name, width, height, pixels)) << name;
    EXPECT_EQ(width, 0u) << name;
    EXPECT_EQ(height, 0u) << name;
    EXPECT_TRUE(pixels.empty()) << name;
  }
}

TEST_F(PictureFilesTest, MissingFileOrFolderClearsTheOutputs) {
  // A folder exists but cannot be read as a picture, so it has to fail the same way as a missing
  // file.
  for (const fs::path& source : {temp_ / "missing.png", temp_.path()}) {
    std::uint32_t width = 3;
    std::uint32_t height = 3;
    std::vector<std::uint8_t> pixels(36, 9);
    EXPECT_FALSE(portal::LoadImageRgba(source, width, height, pixels)) << source;
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_TRUE(pixels.empty());
  }
}

}  // namespace
}  // namespace brightkins
