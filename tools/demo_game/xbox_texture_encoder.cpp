/*
 * Compresses an RGBA picture into DXT blocks laid out as the console stores them.
 * EncodeXboxTexture walks the picture in 4 by 4 blocks, reads each with ReadBlock, encodes colour
 * and, for the formats that have it, a separate alpha half, then places the result by a tiled or
 * linear offset with its bytes swapped in pairs. Block size, pitch and tiling come from the game's
 * own texture functions, so encoder and reader agree on the layout.
 */
#include "xbox_texture_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "game/xbox_texture.h"

namespace dawn::demo {
namespace {

using Pixel = std::array<int, 4>;
using BlockPixels = std::array<Pixel, 16>;

// Rounds to the nearest step instead of cutting off, so 128 in red becomes 16 of 31. From565
// rounds likewise and turns that 16 into 132.
std::uint16_t To565(const Pixel& pixel) {
  const int red = (pixel[0] * 31 + 127) / 255;
  const int green = (pixel[1] * 63 + 127) / 255;
  const int blue = (pixel[2] * 31 + 127) / 255;
  return static_cast<std::uint16_t>((red << 11) | (green << 5) | blue);
}

Pixel From565(std::uint16_t colour) {
  return Pixel{static_cast<int>(((colour >> 11) * 255 + 15) / 31),
               static_cast<int>((((colour >> 5) & 63) * 255 + 31) / 63),
               static_cast<int>(((colour & 31) * 255 + 15) / 31), 255};
}

// Weighted mean of the three colours, rounded down; the result is opaque whatever the inputs'
// alpha. Weights 2 and 1 on 255 and 0 give 170.
Pixel Blend(const Pixel& first, const Pixel& second, int first_weight, int second_weight) {
  Pixel mixed{};
  for (int c = 0; c < 3; ++c) {
    mixed[c] =
        (first[c] * first_weight + second[c] * second_weight) / (first_weight + second_weight);
  }
  mixed[3] = 255;
  return mixed;
}

// Squared distance over red, green and blue; alpha is left out.
int ColourDistance(const Pixel& a, const Pixel& b) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    sum += (a[c] - b[c]) * (a[c] - b[c]);
  }
  return sum;
}

// x and y are the block's top left pixel and lie inside the picture, which must not be empty, as
// the last column is width - 1. In a picture 21 wide, the block at x 20 reads column 20 four times
// per row.
BlockPixels ReadBlock(const brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  BlockPixels block{};
  for (std::uint32_t i = 0; i < 16; ++i) {
    // Pixels past the picture's edge repeat its last row and column.
    const std::uint32_t px = std::min(x + i % 4, picture.width - 1);
    const std::uint32_t py = std::min(y + i / 4, picture.height - 1);
    const std::uint8_t* source =
        picture.pixels.data() + (static_cast<std::size_t>(py) * picture.width + px) * 4;
    block[i] = Pixel{source[0], source[1], source[2], source[3]};
  }
  return block;
}

void PutLittleEndian16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// A colour half: the end colours are the two pixels furthest apart among those
// taken part.
void EncodeColours(const BlockPixels& block, bool punch_through, std::uint8_t* out) {
  // In punch-through mode, pixels with alpha below 128 become transparent and must not influence
  // the end colours.
  auto counts = [&](const Pixel& pixel) { return !(punch_through && pixel[3] < 128); };
  Pixel high{0, 0, 0, 255};
  Pixel low{0, 0, 0, 255};
  int widest = -1;
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Starting at i pairs a pixel with itself, so a block with one counted pixel still gets its
    // colour for both ends. If none counts, both ends stay black.
    for (std::size_t j = i; j < block.size(); ++j) {
      if (counts(block[i]) && counts(block[j]) && ColourDistance(block[i], block[j]) > widest) {
        widest = ColourDistance(block[i], block[j]);
        high = block[i];
        low = block[j];
      }
    }
  }
  std::uint16_t c0 = To565(high);
  std::uint16_t c1 = To565(low);
  bool transparent_present = false;
  for (const Pixel& pixel : block) {
    transparent_present = transparent_present || (punch_through && pixel[3] < 128);
  }
  // Four colours need c0 > c1 in DXT1; the three-colour mode needs c0 <= c1.
  const bool three_colours = transparent_present || (punch_through && c0 == c1);
  // The order of the two colours selects the mode in DXT1, so they are swapped where needed. This
  // must precede the palette and the indices, which refer to the final order.
  if (three_colours ? c0 > c1 : c0 < c1) {
    std::swap(c0, c1);
  }
  std::array<Pixel, 4> palette;
  // The palette is built from the reduced colours, so pixels are matched against what a decoder
  // will produce. For a black and white block the greys are 255, 0, 170 and 85, and a grey of 90
  // takes index 3.
  palette[0] = From565(c0);
  palette[1] = From565(c1);
  if (three_colours) {
    palette[2] = Blend(palette[0], palette[1], 1, 1);
    palette[3] = Pixel{0, 0, 0, 0};
  } else {
    palette[2] = Blend(palette[0], palette[1], 2, 1);
    palette[3] = Blend(palette[0], palette[1], 1, 2);
  }
  // With three colours, entry 3 is the transparent one and is kept out of the search, so an opaque
  // pixel cannot pick it.
  const int choices = three_colours ? 3 : 4;
  std::uint32_t indices = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    // A transparent pixel skips the search and keeps index 3.
    std::uint32_t best = 3;
    if (!(punch_through && block[i][3] < 128)) {
      int best_distance = std::numeric_limits<int>::max();
      for (int entry = 0; entry < choices; ++entry) {
        const int distance = ColourDistance(block[i], palette[entry]);
        if (distance < best_distance) {
          best_distance = distance;
          best = static_cast<std::uint32_t>(entry);
        }
      }
    }
    // Two bits per pixel, the first pixel in the lowest bits.
    indices |= best << (2 * i);
  }
  PutLittleEndian16(out, c0);
  PutLittleEndian16(out + 2, c1);
  PutLittleEndian16(out + 4, static_cast<std::uint16_t>(indices & 0xFFFF));
  PutLittleEndian16(out + 6, static_cast<std::uint16_t>(indices >> 16));
}

// Reduces alpha to 16 levels with rounding, so 128 becomes 8, and packs two pixels into a byte
// with the earlier one in the low half.
void EncodeExplicitAlpha(const BlockPixels& block, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < 16; i += 2) {
    const int low = (block[i][3] * 15 + 127) / 255;
    const int high = (block[i + 1][3] * 15 + 127) / 255;
    out[i / 2] = static_cast<std::uint8_t>(low | (high << 4));
  }
}

void EncodeInterpolatedAlpha(const BlockPixels& block, std::uint8_t* out) {
  // The starting values are the reverse extremes, so the first pixel replaces both. The larger
  // alpha goes first, because a0 > a1 selects the mode with eight values.
  int a0 = 0;
  int a1 = 255;
  for (const Pixel& pixel : block) {
    a0 = std::max(a0, pixel[3]);
    a1 = std::min(a1, pixel[3]);
  }
  std::array<int, 8> table{a0, a1};
  for (int step = 1; step < 7; ++step) {
    // Six steps from a0 down towards a1, rounded down. For 255 and 0 the first step, entry 2, is 6
    // * 255 / 7 = 218.
    table[step + 1] = ((7 - step) * a0 + step * a1) / 7;
  }
  std::uint64_t indices = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    std::uint64_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    // With a0 == a1 every entry is the same value and index 0 is taken.
    for (int entry = 0; entry < (a0 > a1 ? 8 : 1); ++entry) {
      const int distance = std::abs(block[i][3] - table[entry]);
      if (distance < best_distance) {
        best_distance = distance;
        best = static_cast<std::uint64_t>(entry);
      }
    }
    indices |= best << (3 * i);
  }
  out[0] = static_cast<std::uint8_t>(a0);
  out[1] = static_cast<std::uint8_t>(a1);
  // Sixteen indices of three bits make 48 bits, written lowest byte first into the six bytes after
  // the two end values.
  for (int i = 0; i < 6; ++i) {
    out[2 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeXboxTexture(const brightkins::FigureImage& picture,
                                            std::int32_t format, bool tiled) {
  const auto width = static_cast<std::int32_t>(picture.width);
  const auto height = static_cast<std::int32_t>(picture.height);
  const std::size_t block_bytes = dawnrecomp::XboxBlockBytes(format);
  const std::uint32_t pitch = dawnrecomp::XboxPitchBlocks(width);
  // Without a size for these arguments the vector is empty and is returned as such, before any
  // block is read. Bytes that no block covers, such as padding up to the pitch, stay zero.
  std::vector<std::uint8_t> data(
      dawnrecomp::XboxTextureDataSize(width, height, format, tiled).value_or(0), 0);
  if (data.empty()) {
    return data;
  }
  const std::uint32_t log2_block_bytes = block_bytes == 8 ? 3 : 4;
  // Comparing the block's start with the picture's size takes in partly filled blocks: a width of
  // 21 gives six columns of blocks.
  for (std::uint32_t by = 0; by * 4 < picture.height; ++by) {
    for (std::uint32_t bx = 0; bx * 4 < picture.width; ++bx) {
      const BlockPixels block = ReadBlock(picture, bx * 4, by * 4);
      std::array<std::uint8_t, 16> encoded{};
      if (format == dawnrecomp::kXboxDxt1) {
        EncodeColours(block, true, encoded.data());
      } else {
        if (format == dawnrecomp::kXboxDxt23) {
          EncodeExplicitAlpha(block, encoded.data());
        } else {
          EncodeInterpolatedAlpha(block, encoded.data());
        }
        // The colour half follows the eight alpha bytes. Punch-through is off, since transparency
        // is already held in the alpha half.
        EncodeColours(block, false, encoded.data() + 8);
      }
      const std::uint64_t offset =
          tiled ? dawnrecomp::XboxTiledBlockOffset(bx, by, pitch, log2_block_bytes)
                : (static_cast<std::uint64_t>(by) * pitch + bx) * block_bytes;
      // The console keeps each 16-bit word big-endian.
      for (std::size_t i = 0; i < block_bytes; i += 2) {
        // Swapping each pair turns the little-endian bytes 34 12 into 12 34. The swap runs over
        // the whole block, so the alpha and index bytes change places too.
        data[offset + i] = encoded[i + 1];
        data[offset + i + 1] = encoded[i];
      }
    }
  }
  return data;
}

}  // namespace dawn::demo
