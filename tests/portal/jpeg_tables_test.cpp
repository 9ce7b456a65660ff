// JPEG files whose Huffman tables the picture decoder cannot hold are refused
// with a log line before it builds them; sound ones still load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "log_capture.h"
#include "portal/jpeg_tables.h"
#include "portal/picture_files.h"
#include "temp_dir.h"

namespace brightkins {
namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// A sound 8 x 8 JPEG: one table segment holding the four standard tables.
std::vector<std::uint8_t> SoundJpeg() {
  std::vector<std::uint8_t> rgb(8 * 8 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<std::uint8_t>(i * 37);
  }
  std::vector<std::uint8_t> jpeg;
  EXPECT_NE(stbi_write_jpg_to_func(Append, &jpeg, 8, 8, 3, rgb.data(), 90), 0);
  return jpeg;
}

// Where the first table's 16 code counts start: after FF C4, the segment's
// length and the table's class and number byte.
std::size_t FirstCounts(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
      return i + 5;
    }
  }
  ADD_FAILURE() << "no table segment";
  return 0;
}

using Change = void (*)(std::vector<std::uint8_t>&, std::size_t counts);

TEST(JpegHuffmanTables, TablesTheDecoderCannotHoldAreRefused) {
  const struct {
    const char* name;
    Change change;
    const char* problem;
  } cases[] = {
      // 2 x 255 codes, of 15 and 16 bits, where there is room for them.
      {"more than 256 codes",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) {
         std::fill_n(jpeg.begin() + static_cast<std::ptrdiff_t>(counts), 14, 0);
         jpeg[counts + 14] = 255;
         jpeg[counts + 15] = 255;
       },
       "a Huffman table holds 510 codes, more than 256"},
      {"three codes of one bit",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) { jpeg[counts] = 3; },
       "a Huffman table has more codes of 1 bits than there is room for"},
      // The segment ends inside its first table's counts.
      {"a table past its segment",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) {
         jpeg[counts - 3] = 0;
         jpeg[counts - 2] = 10;
       },
       "a Huffman table runs past its segment"},
      // Found by the fuzzer: the first table is defined as DC table 2, so the
      // scan's DC table 0 is none.
      {"a scan using a table never defined",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) { jpeg[counts - 1] = 0x02; },
       "a scan uses a Huffman table the file does not define before it"},
      // Found by the fuzzer: fill bytes before the start marker.
      {"fill bytes first",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) {
         jpeg[counts] = 3;
         jpeg.insert(jpeg.begin(), 4, 0xFF);
       },
       "a Huffman table has more codes of 1 bits than there is room for"},
      // Found by the fuzzer: the file ends inside the table segment.
      {"a segment past the file's end",
       [](std::vector<std::uint8_t>& jpeg, std::size_t counts) { jpeg.resize(counts + 8); },
       "a Huffman table segment runs past the end of the file"},
  };
  const std::vector<std::uint8_t> sound = SoundJpeg();
  for (const auto& [name, change, problem] : cases) {
    std::vector<std::uint8_t> jpeg = sound;
    change(jpeg, FirstCounts(jpeg));
    EXPECT_EQ(portal::JpegHuffmanTableProblem(jpeg), problem) << name;

    dawn::test::LogCapture log;
    std::uint32_t width = 5;
    std::uint32_t height = 5;
    std::vector<std::uint8_t> pixels(4);
    EXPECT_FALSE(portal::DecodeImageRgba(jpeg, width, height, pixels)) << name;
    EXPECT_EQ(width, 0u);
    EXPECT_TRUE(pixels.empty());
    EXPECT_TRUE(log.Has(std::string("Pictures: a picture refused: ") + problem)) << log.Text();
  }
}

TEST(JpegHuffmanTables, SoundJpegsAndOtherFormatsPass) {
  const std::vector<std::uint8_t> jpeg = SoundJpeg();
  EXPECT_EQ(portal::JpegHuffmanTableProblem(jpeg), std::nullopt);
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0, 3, 0, 255, 255};
  EXPECT_EQ(portal::JpegHuffmanTableProblem(png), std::nullopt) << "not a JPEG";
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  EXPECT_TRUE(portal::DecodeImageRgba(jpeg, width, height, pixels));
  EXPECT_EQ(width, 8u);
  EXPECT_EQ(height, 8u);
}

// The crafted file as a figure picture: the log names it.
// Found by the fuzzer: after a scan, fill bytes before a stuffed zero are
// coded data to the decoder, and the table segment after them is read.
TEST(JpegHuffmanTables, ATableAfterStuffedFillBytesIsChecked) {
  const std::vector<std::uint8_t> sound = SoundJpeg();
  std::vector<std::uint8_t> jpeg(sound.begin(), sound.end() - 2);  // without the end marker
  const std::vector<std::uint8_t> tail = {
      0xFF, 0xFF, 0xFF, 0x00, 0x12, 0xFF, 0xC4, 0x00, 0x14, 0x00, 3, 0, 0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0xFF, 0xD9};
  jpeg.insert(jpeg.end(), tail.begin(), tail.end());
  EXPECT_EQ(portal::JpegHuffmanTableProblem(jpeg),
            "a Huffman table has more codes of 1 bits than there is room for");
}

TEST(JpegHuffmanTables, ARefusedFigurePictureIsNamed) {
  dawn::test::TempDir dir;
  std::vector<std::uint8_t> jpeg = SoundJpeg();
  jpeg[FirstCounts(jpeg)] = 3;
  const std::filesystem::path file = dir / "1-0.png";
  dawn::test::WriteFileBytes(file, std::string(jpeg.begin(), jpeg.end()));
  dawn::test::LogCapture log;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  EXPECT_FALSE(portal::LoadImageRgba(file, width, height, pixels));
  EXPECT_TRUE(log.Has("Pictures: " + file.string() + " refused: a Huffman table")) << log.Text();
}

}  // namespace
}  // namespace brightkins
