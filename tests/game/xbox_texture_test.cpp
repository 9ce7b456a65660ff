/*
 * Checks the decoder for the console's block-compressed textures from three sides. Block addresses
 * are compared with values worked out by hand, single hand-made blocks test the colour and alpha
 * rules of each format, and whole pictures go through EncodeXboxTexture and back through
 * DecodeXboxTexture. The round trips run over a shared table of formats, layouts and sizes, and
 * random data compares the fastest decoder with the portable one. Pictures that the formats can
 * hold exactly must return unchanged, while gradients may differ within fixed limits.
 */
#include "game/xbox_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pictures_test_support.h"
#include "xbox_texture_encoder.h"

namespace dawnrecomp {
namespace {

using brightkins::FigureImage;
using dawn::test::BlankPicture;
using dawn::test::PixelAt;

// Blocks as the console stores them: the bytes of each 16-bit word swapped.
std::vector<std::uint8_t> Swapped(std::vector<std::uint8_t> little_endian) {
  for (std::size_t i = 0; i + 1 < little_endian.size(); i += 2) {
    std::swap(little_endian[i], little_endian[i + 1]);
  }
  return little_endian;
}

// Copies the pixel into an array so that gtest can compare all four channels at once; comparing
// the pointers from PixelAt would compare addresses.
std::array<std::uint8_t, 4> PixelOf(const FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* pixel = PixelAt(picture, x, y);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

using Rgba = std::array<std::uint8_t, 4>;

TEST(XboxTexture, TiledBlockAddressesOfTheConsoleLayout) {
  // The same position gives block 8880 / 16 = 555 here but 4504 / 8 = 563 below: the order of
  // blocks depends on their size, so one offset cannot be scaled to get the other.
  EXPECT_EQ(XboxTiledBlockOffset(5, 9, 64, 4), 8880u);
  EXPECT_EQ(XboxTiledBlockOffset(5, 9, 64, 3), 4504u);
  EXPECT_EQ(XboxTiledBlockOffset(0, 0, 32, 3), 0u);
}

// Worked out by hand from the layout's formula, beyond the first row of 32 x 32
// block tiles and with pitches of two to four tiles: each whole tile above and
// to the left holds 1024 blocks.
TEST(XboxTexture, TiledBlockAddressesPastTheFirstTileRow) {
  struct Case {
    std::uint32_t x, y, pitch, log2_block_bytes;
    std::uint64_t offset;
  } cases[] = {
      {0, 32, 64, 3, 16384},  {33, 32, 64, 3, 24584},    {31, 33, 64, 3, 16888},
      {40, 45, 64, 4, 61648}, {70, 37, 96, 3, 42288},    {64, 64, 96, 3, 65536},
      {95, 63, 96, 4, 98160}, {100, 90, 128, 4, 192128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XboxTiledBlockOffset(c.x, c.y, c.pitch, c.log2_block_bytes), c.offset)
        << c.x << "," << c.y << " pitch " << c.pitch;
  }
}

// Whatever the formula, the tiled layout of a whole grid of tiles is a
// reordering of its blocks: every block has its own place inside the grid's bytes.
TEST(XboxTexture, TiledLayoutPlacesEveryBlockOfAGridOnce) {
  for (const std::uint32_t pitch : {32u, 64u, 96u}) {
    for (const std::uint32_t log2_block_bytes : {3u, 4u}) {
      const std::uint32_t down = 64;
      // One flag per block of the grid. There are as many positions as flags, so if no offset
      // leaves the grid and none repeats, every place is used.
      std::vector<bool> taken(std::size_t{pitch} * down, false);
      for (std::uint32_t y = 0; y < down; ++y) {
        for (std::uint32_t x = 0; x < pitch; ++x) {
          const std::uint64_t offset = XboxTiledBlockOffset(x, y, pitch, log2_block_bytes);
          ASSERT_EQ(offset % (1u << log2_block_bytes), 0u);
          const std::uint64_t block = offset >> log2_block_bytes;
          // Has to come before the lookup below, which would otherwise read past the flags.
          ASSERT_LT(block, taken.size()) << x << "," << y << " pitch " << pitch;
          ASSERT_FALSE(taken[block]) << x << "," << y << " pitch " << pitch;
          taken[block] = true;
        }
      }
    }
  }
}

TEST(XboxTexture, PitchIsBlocksAcrossRoundedToThirtyTwo) {
  // Even a single pixel needs one block, which rounds up to the least pitch of 32. A width of 128
  // is exactly 32 blocks and stays there.
  EXPECT_EQ(XboxPitchBlocks(1), 32u);
  EXPECT_EQ(XboxPitchBlocks(128), 32u);
  EXPECT_EQ(XboxPitchBlocks(130), 64u);  // 33 blocks across
}

TEST(XboxTexture, OneByOneLinearNeedsItsWholeBlock) {
  // The first colour is 0xF800, which in 5:6:5 has all red bits set and no others. All indices are
  // 0, so the pixel takes that colour.
  const std::vector<std::uint8_t> block = Swapped({0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0});
  const auto decoded = DecodeXboxTexture(block.data(), 8, 1, 1, kXboxDxt1, false);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // One visible pixel still needs the whole 8-byte block; 7 bytes are refused, not read in part.
  EXPECT_FALSE(DecodeXboxTexture(block.data(), 7, 1, 1, kXboxDxt1, false).has_value());
}

TEST(XboxTexture, RefusesSizesFormatsAndShortData) {
  const std::vector<std::uint8_t> data(1 << 16, 0);
  struct Case {
    const char* what;
    std::int32_t width, height, format;
    bool tiled;
    std::size_t size;
  };
  // The stated size, not the real buffer, is what varies. At 8192x8192, DXT1 has 2048 * 2048
  // blocks of 8 bytes, about 33.5 million bytes against the 65536 here. At 0x7FFFFFFF, adding 3 to
  // round up to blocks would already overflow a 32-bit int, so the check must not depend on that
  // sum.
  const Case cases[] = {
      {"width 0", 0, 4, kXboxDxt1, false, data.size()},
      {"negative height", 4, -1, kXboxDxt1, false, data.size()},
      {"unknown format", 4, 4, 3, false, data.size()},
      {"tiled data one byte short", 8, 8, kXboxDxt45, true,
       static_cast<std::size_t>(*XboxTextureDataSize(8, 8, kXboxDxt45, true) - 1)},
      {"dimensions far past the data", 8192, 8192, kXboxDxt1, true, data.size()},
      {"huge dimensions", 0x7FFFFFFF, 0x7FFFFFFF, kXboxDxt23, false, data.size()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeXboxTexture(data.data(), c.size, c.width, c.height, c.format, c.tiled))
        << c.what;
  }
}

TEST(XboxTexture, EqualEndColoursSelectThreeColourModeOnlyInDxt1) {
  // c0 = c1 = pure blue; pixel i takes index i % 4.
  const std::vector<std::uint8_t> colour_half = {0x1F, 0x00, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  const std::vector<std::uint8_t> dxt1 = Swapped(colour_half);
  // Equal end colours put DXT1 in its three-colour mode: index 2 is the midpoint, here blue again,
  // and index 3 is transparent black. The byte 0xE4 is 11 10 01 00 in binary, read from the low
  // end as indices 0, 1, 2, 3.
  const auto three = DecodeXboxTexture(dxt1.data(), dxt1.size(), 4, 4, kXboxDxt1, false);
  ASSERT_TRUE(three);
  EXPECT_EQ(PixelOf(*three, 0, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(PixelOf(*three, 2, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(PixelOf(*three, 3, 0), (Rgba{0, 0, 0, 0}));

  std::vector<std::uint8_t> dxt5 = {255, 255, 0, 0, 0, 0, 0, 0};  // opaque alpha
  // In the formats with their own alpha the colour half follows the 8 alpha bytes. It always uses
  // four colours, so the same colour bytes give blue for index 3 as well.
  dxt5.insert(dxt5.end(), colour_half.begin(), colour_half.end());
  dxt5 = Swapped(dxt5);
  const auto four = DecodeXboxTexture(dxt5.data(), dxt5.size(), 4, 4, kXboxDxt45, false);
  ASSERT_TRUE(four);
  for (std::uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(PixelOf(*four, x, 0), (Rgba{0, 0, 255, 255})) << x;
  }
}

TEST(XboxTexture, ExplicitAlphaNibblesScaleBySeventeen) {
  // Pixel 0 nibble 0xF, pixel 1 nibble 0x1, the rest 0.
  std::vector<std::uint8_t> block = {0x1F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // In the first byte, 0x1F, the low nibble belongs to pixel 0 and the high one to pixel 1. A
  // factor of 17 maps 0 to 15 onto 0 to 255 exactly: 15 * 17 = 255.
  block = Swapped(block);
  const auto decoded = DecodeXboxTexture(block.data(), block.size(), 4, 4, kXboxDxt23, false);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(PixelOf(*decoded, 0, 0)[3], 255);
  EXPECT_EQ(PixelOf(*decoded, 1, 0)[3], 17);
  EXPECT_EQ(PixelOf(*decoded, 2, 0)[3], 0);
}

TEST(XboxTexture, InterpolatedAlphaTables) {
  struct Case {
    std::uint8_t a0, a1;
    std::uint64_t index;
    std::uint8_t alpha;
  };
  // With a0 above a1 there are eight levels: index 2 of 255 and 0 is 6 * 255 / 7 = 218, rounded
  // down. Otherwise there are six, plus a fixed 0 at index 6 and 255 at index 7: index 2 of 100
  // and 200 is (4 * 100 + 200) / 5 = 120. Index 1 is a1 in both modes.
  const Case cases[] = {
      {255, 0, 2, 218}, {0, 255, 7, 255}, {0, 255, 6, 0}, {200, 100, 1, 100}, {100, 200, 2, 120}};
  for (const Case& c : cases) {
    // Pixel 0 takes the index; the others index 0.
    std::vector<std::uint8_t> block = {
        c.a0, c.a1, static_cast<std::uint8_t>(c.index), 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
        0,    0};
    // The index sits in the lowest three bits of the third byte, which belong to pixel 0.
    block = Swapped(block);
    // Read as tiled, the first block still lies at offset 0, so the 16 bytes are enough.
    const auto decoded = DecodeXboxTexture(block.data(), block.size(), 4, 4, kXboxDxt45, true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(PixelOf(*decoded, 0, 0)[3], c.alpha) << int(c.a0) << "/" << int(c.a1);
    EXPECT_EQ(PixelOf(*decoded, 1, 0)[3], c.a0);
  }
}

// Two colours per block that 5:6:5 holds exactly, and alpha the format keeps:
// DXT1 either opaque or transparent black, DXT2/3 multiples of 17, DXT4/5 two
// values per block.
FigureImage ExactPicture(std::uint32_t width, std::uint32_t height, std::int32_t format) {
  static constexpr Rgba kColours[] = {{255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255},
                                      {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 0, 255, 255}};
  FigureImage picture = BlankPicture(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The same for all 16 pixels of a block, since x / 4 and y / 4 are whole-number divisions.
      // The x + y parity below then picks one of two neighbouring colours.
      const std::uint32_t block = x / 4 * 7 + y / 4 * 3;
      Rgba pixel = kColours[(block + ((x + y) % 2)) % 6];
      const bool marked = (x * 3 + y) % 5 == 0;
      // Only even blocks get transparent pixels, so both DXT1 modes occur: two colours with
      // transparency and two colours without. The colour must be black too, because DXT1 has no
      // other transparent colour.
      if (format == kXboxDxt1 && marked && block % 2 == 0) {
        pixel = {0, 0, 0, 0};
      } else if (format == kXboxDxt23) {
        pixel[3] = static_cast<std::uint8_t>(17 * ((x + 2 * y) % 16));
      } else if (format == kXboxDxt45 && marked) {
        // All marked pixels of a block get the same value and the others keep 255. At x = 4, y = 3
        // the block number is 7, so alpha is 7 * 37 = 259, less 256, which is 3.
        pixel[3] = static_cast<std::uint8_t>(block * 37 % 256);
      }
      std::copy(pixel.begin(), pixel.end(), PixelAt(picture, x, y));
    }
  }
  return picture;
}

// A smooth ramp in each channel, which two end colours per block can only approximate. Alpha
// starts at 128, so DXT1 treats every pixel as opaque. Red wraps from x = 128 and green from y =
// 86, so callers should stay below that; a wrap would put a hard edge in the ramp.
FigureImage GradientPicture(std::uint32_t width, std::uint32_t height) {
  FigureImage picture = BlankPicture(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = PixelAt(picture, x, y);
      pixel[0] = static_cast<std::uint8_t>(x * 2);
      pixel[1] = static_cast<std::uint8_t>(y * 3);
      pixel[2] = static_cast<std::uint8_t>(255 - x - y);
      pixel[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, 128 + x + y));
    }
  }
  return picture;
}

struct Layout {
  std::int32_t format;
  bool tiled;
};

constexpr Layout kLayouts[] = {{kXboxDxt1, true},  {kXboxDxt23, true},  {kXboxDxt45, true},
                               {kXboxDxt1, false}, {kXboxDxt23, false}, {kXboxDxt45, false}};

struct Size {
  std::uint32_t width, height;
};

// Below one block, cut blocks, past one macro tile across, and several tiles down.
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {4, 4}, {5, 7}, {130, 9}, {64, 160}};

// Names the failing combination in messages, since the tests loop over many of them.
std::string Describe(const Layout& layout, const Size& size) {
  return "format " + std::to_string(layout.format) + (layout.tiled ? " tiled " : " linear ") +
         std::to_string(size.width) + "x" + std::to_string(size.height);
}

constexpr XboxTextureDecoder kDecoders[] = {XboxTextureDecoder::kFastest,
                                            XboxTextureDecoder::kPortable};

TEST(XboxTexture, ExactPicturesComeBackExactInEveryFormatAndLayout) {
  for (const XboxTextureDecoder decoder : kDecoders) {
    for (const Layout& layout : kLayouts) {
      for (const Size& size : kSizes) {
        const FigureImage picture = ExactPicture(size.width, size.height, layout.format);
        // Encoded anew for each layout, because the picture itself depends on the format: each
        // keeps a different set of alpha values exactly.
        const std::vector<std::uint8_t> data =
            dawn::demo::EncodeXboxTexture(picture, layout.format, layout.tiled);
        const auto decoded = DecodeXboxTexture(
            data.data(), data.size(), static_cast<std::int32_t>(size.width),
            static_cast<std::int32_t>(size.height), layout.format, layout.tiled, decoder);
        ASSERT_TRUE(decoded) << Describe(layout, size);
        // The result must have the requested size, not the size rounded up to blocks: 5x7 takes
        // 2x2 blocks but returns 5x7 pixels.
        EXPECT_EQ(decoded->width, size.width);
        EXPECT_EQ(decoded->height, size.height);
        EXPECT_EQ(decoded->pixels, picture.pixels) << Describe(layout, size);
      }
    }
  }
}

// Random blocks reach every colour and alpha mode, end colours equal or not,
// every index; the fastest decoder must give the portable one's bytes.
TEST(XboxTexture, TheFastestDecoderGivesThePortableOnesBytes) {
  // A fixed seed makes a failure repeatable. The engine is shared by the loops, so each
  // combination gets different bytes.
  std::mt19937 engine(21);
  for (const Layout& layout : kLayouts) {
    for (const Size& size : kSizes) {
      const auto width = static_cast<std::int32_t>(size.width);
      const auto height = static_cast<std::int32_t>(size.height);
      // Parentheses make this a vector of that many bytes; braces would make it a list with the
      // size as its one element.
      std::vector<std::uint8_t> data(
          *XboxTextureDataSize(width, height, layout.format, layout.tiled));
      for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(engine());
      }
      // Some blocks' two end colours, and some two end alpha values, equal.
      for (std::size_t block = 0; block + 8 <= data.size(); block += 24) {
        std::copy_n(data.begin() + block, 2, data.begin() + block + 2);
      }
      const auto portable =
          DecodeXboxTexture(data.data(), data.size(), width, height, layout.format, layout.tiled,
                            XboxTextureDecoder::kPortable);
      const auto fastest =
          DecodeXboxTexture(data.data(), data.size(), width, height, layout.format, layout.tiled);
      // Both results are dereferenced next, so both have to exist.
      ASSERT_TRUE(portable && fastest) << Describe(layout, size);
      EXPECT_EQ(fastest->pixels, portable->pixels) << Describe(layout, size);
    }
  }
}

TEST(XboxTexture, GradientsComeBackWithinTheBlockFormatsError) {
  for (const Layout& layout : kLayouts) {
    // Neither side is a multiple of 4: 37 is nine blocks and one pixel, 21 is five blocks and one,
    // so cut blocks at the right and lower edges are included.
    const Size size{37, 21};
    const FigureImage picture = GradientPicture(size.width, size.height);
    const std::vector<std::uint8_t> data =
        dawn::demo::EncodeXboxTexture(picture, layout.format, layout.tiled);
    const auto decoded =
        DecodeXboxTexture(data.data(), data.size(), 37, 21, layout.format, layout.tiled);
    ASSERT_TRUE(decoded) << Describe(layout, size);
    int worst_colour = 0;
    int worst_alpha = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const int error = std::abs(int(decoded->pixels[i]) - int(picture.pixels[i]));
      // Every fourth byte is alpha. The two worst errors are kept apart because their limits
      // differ.
      int& worst = i % 4 == 3 ? worst_alpha : worst_colour;
      worst = std::max(worst, error);
    }
    EXPECT_LE(worst_colour, 12) << Describe(layout, size);
    // DXT1 keeps alpha above half as opaque; the others keep it to a nibble or better.
    EXPECT_LE(worst_alpha, layout.format == kXboxDxt1 ? 127 : 8) << Describe(layout, size);
  }
}

TEST(XboxTexture, LayoutsPlaceBlocksDifferently) {
  // A linear texture read as tiled (or the reverse) must not come back intact.
  const FigureImage picture = ExactPicture(64, 64, kXboxDxt45);
  const std::vector<std::uint8_t> linear =
      dawn::demo::EncodeXboxTexture(picture, kXboxDxt45, false);
  std::vector<std::uint8_t> padded = linear;
  // The decoder refuses data shorter than the layout needs. Matching the tiled size makes sure
  // that the picture is decoded and differs, instead of being refused for its length.
  padded.resize(*XboxTextureDataSize(64, 64, kXboxDxt45, true), 0);
  const auto as_tiled = DecodeXboxTexture(padded.data(), padded.size(), 64, 64, kXboxDxt45, true);
  ASSERT_TRUE(as_tiled);
  EXPECT_NE(as_tiled->pixels, picture.pixels);
}

}  // namespace
}  // namespace dawnrecomp
