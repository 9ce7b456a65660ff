#include "game/xbox_texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kBlockPixels = 4;

struct BlockGrid {
  std::uint32_t across = 0;
  std::uint32_t down = 0;
  std::uint32_t pitch = 0;
  std::uint32_t block_bytes = 0;
  std::uint32_t log2_block_bytes = 0;
};

std::optional<BlockGrid> GridOf(std::int32_t width, std::int32_t height, std::int32_t format) {
  const std::size_t block_bytes = XboxBlockBytes(format);
  if (width < 1 || height < 1 || block_bytes == 0) {
    return std::nullopt;
  }
  BlockGrid grid;
  grid.across = (static_cast<std::uint32_t>(width) + kBlockPixels - 1) / kBlockPixels;
  grid.down = (static_cast<std::uint32_t>(height) + kBlockPixels - 1) / kBlockPixels;
  grid.pitch = XboxPitchBlocks(width);
  grid.block_bytes = static_cast<std::uint32_t>(block_bytes);
  grid.log2_block_bytes = block_bytes == 8 ? 3 : 4;
  return grid;
}

std::uint64_t BlockOffset(const BlockGrid& grid, std::uint32_t bx, std::uint32_t by, bool tiled) {
  if (tiled) {
    return XboxTiledBlockOffset(bx, by, grid.pitch, grid.log2_block_bytes);
  }
  return (static_cast<std::uint64_t>(by) * grid.pitch + bx) * grid.block_bytes;
}

std::uint64_t BlockCount(const BlockGrid& grid) {
  return static_cast<std::uint64_t>(grid.across) * grid.down;
}

std::uint64_t FurthestBlockEnd(const BlockGrid& grid, bool tiled) {
  if (!tiled) {
    return BlockOffset(grid, grid.across - 1, grid.down - 1, false) + grid.block_bytes;
  }
  std::uint64_t end = 0;
  for (std::uint32_t by = 0; by < grid.down; ++by) {
    for (std::uint32_t bx = 0; bx < grid.across; ++bx) {
      end = std::max(end, BlockOffset(grid, bx, by, true) + grid.block_bytes);
    }
  }
  return end;
}

// A pixel as one word whose bytes lie in memory as R G B A.
static_assert(std::endian::native == std::endian::little);
using Pixel = std::uint32_t;

// The colour channels of a pixel spread into three 21-bit lanes of one word, so
// that sums and products of a few channels are taken for all three at once.
constexpr int kLaneBits = 21;
constexpr std::uint64_t kLaneBytes = 0xFFULL | (0xFFULL << kLaneBits) | (0xFFULL << 2 * kLaneBits);

// A 5- or 6-bit channel widened to 8 bits, (v * 255 + max / 2) / max, in its lane.
template <std::uint32_t kMax, int kLane>
constexpr std::array<std::uint64_t, kMax + 1> WideningTable() {
  std::array<std::uint64_t, kMax + 1> table{};
  for (std::uint32_t v = 0; v <= kMax; ++v) {
    table[v] = static_cast<std::uint64_t>((v * 255 + kMax / 2) / kMax) << (kLane * kLaneBits);
  }
  return table;
}
constexpr auto kRedLane = WideningTable<31, 0>();
constexpr auto kGreenLane = WideningTable<63, 1>();
constexpr auto kBlueLane = WideningTable<31, 2>();

// An RGB 5:6:5 colour widened, in lanes.
constexpr std::uint64_t WidenedLanes(std::uint32_t colour) {
  return kRedLane[colour >> 11] | kGreenLane[(colour >> 5) & 63] | kBlueLane[colour & 31];
}

// Back from the lanes' low bytes to an opaque pixel.
constexpr Pixel Gather(std::uint64_t lanes) {
  lanes &= kLaneBytes;
  return static_cast<Pixel>((lanes & 0xFF) | ((lanes >> (kLaneBits - 8)) & 0xFF00) |
                            ((lanes >> (2 * kLaneBits - 16)) & 0xFF0000) | 0xFF000000U);
}

// x / 3 for every x up to 765 is (x * 683) >> 11, which stays inside a lane.
constexpr std::uint64_t ThirdOfLanes(std::uint64_t lanes) {
  return (lanes * 683) >> 11;
}

// Eight bytes as one little-endian value (the host's order).
std::uint64_t Load64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Eight stored bytes with the two bytes of each 16-bit word swapped, as one
// little-endian value.
std::uint64_t LoadSwapped64(const std::uint8_t* stored) {
  const std::uint64_t value = Load64(stored);
  return ((value & 0x00FF00FF00FF00FFULL) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFULL);
}

// The helpers a block's decoding calls are always inlined: the block's colours
// then stay in registers instead of a round trip through the stack.

// A block's four colours and its sixteen 2-bit colour indices.
struct ColourBlock {
  std::array<Pixel, 4> colours;
  std::uint32_t indices = 0;
};

// An 8-byte colour block given as one little-endian value. With alpha kept
// apart, the colours carry alpha 0 and the caller adds each pixel's alpha.
[[gnu::always_inline]] inline ColourBlock Bc1Colours(std::uint64_t block, bool three_colour_mode,
                                                     bool alpha_apart) {
  const auto c0 = static_cast<std::uint32_t>(block & 0xFFFF);
  const auto c1 = static_cast<std::uint32_t>((block >> 16) & 0xFFFF);
  ColourBlock result;
  result.indices = static_cast<std::uint32_t>(block >> 32);
  const std::uint64_t first_lanes = WidenedLanes(c0);
  const std::uint64_t second_lanes = WidenedLanes(c1);
  const Pixel first = Gather(first_lanes);
  const Pixel second = Gather(second_lanes);
  // Both sets, then a choice by mask: the mode changes from block to block.
  const Pixel three_colours = three_colour_mode && c0 <= c1 ? ~Pixel{0} : 0;
  const Pixel mean = Gather((first_lanes + second_lanes) >> 1);
  const Pixel nearer_first = Gather(ThirdOfLanes(2 * first_lanes + second_lanes));
  const Pixel nearer_second = Gather(ThirdOfLanes(first_lanes + 2 * second_lanes));
  const Pixel opaque = alpha_apart ? 0x00FFFFFFU : ~Pixel{0};
  result.colours[0] = first & opaque;
  result.colours[1] = second & opaque;
  result.colours[2] = ((mean & three_colours) | (nearer_first & ~three_colours)) & opaque;
  result.colours[3] = nearer_second & ~three_colours & opaque;
  return result;
}

[[gnu::always_inline]] inline std::array<Pixel, 8> AlphaTable(std::uint32_t a0, std::uint32_t a1) {
  std::array<Pixel, 8> table{};
  table[0] = a0;
  table[1] = a1;
  if (a0 > a1) {
    for (std::uint32_t step = 1; step < 7; ++step) {
      table[step + 1] = ((7 - step) * a0 + step * a1) / 7;
    }
  } else {
    for (std::uint32_t step = 1; step < 5; ++step) {
      table[step + 1] = ((5 - step) * a0 + step * a1) / 5;
    }
    table[6] = 0;
    table[7] = 255;
  }
  for (Pixel& alpha : table) {
    alpha <<= 24;
  }
  return table;
}

[[gnu::always_inline]] inline void StorePixel(std::uint8_t* at, Pixel pixel) {
  std::memcpy(at, &pixel, sizeof pixel);
}

// Writes the block's 16 pixels, row by row, to origin and the three rows
// row_bytes apart below it.
[[gnu::always_inline]] inline void StoreColours(const ColourBlock& block, std::uint8_t* origin,
                                                std::size_t row_bytes) {
#pragma GCC unroll 16
  for (std::uint32_t i = 0; i < 16; ++i) {
    StorePixel(origin + (i / 4) * row_bytes + (i % 4) * 4,
               block.colours[(block.indices >> (2 * i)) & 3]);
  }
}

// Writes a stored block's 16 pixels, row by row, to origin and the three rows
// row_bytes apart below it.
template <std::int32_t kFormat>
void DecodeStoredBlock(const std::uint8_t* stored, std::uint8_t* origin, std::size_t row_bytes) {
  if constexpr (kFormat == kXboxDxt1) {
    StoreColours(Bc1Colours(LoadSwapped64(stored), true, false), origin, row_bytes);
  } else if constexpr (kFormat == kXboxDxt23) {
    const ColourBlock block = Bc1Colours(LoadSwapped64(stored + 8), false, true);
    const std::uint64_t alpha = LoadSwapped64(stored);
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 16; ++i) {
      const auto explicit_alpha = static_cast<Pixel>((alpha >> (4 * i)) & 0x0F) * 17;
      StorePixel(origin + (i / 4) * row_bytes + (i % 4) * 4,
                 block.colours[(block.indices >> (2 * i)) & 3] | (explicit_alpha << 24));
    }
  } else {
    const ColourBlock block = Bc1Colours(LoadSwapped64(stored + 8), false, true);
    const std::uint64_t alpha = LoadSwapped64(stored);
    const std::array<Pixel, 8> table = AlphaTable(static_cast<std::uint32_t>(alpha & 0xFF),
                                                  static_cast<std::uint32_t>((alpha >> 8) & 0xFF));
    const std::uint64_t alpha_indices = alpha >> 16;
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 16; ++i) {
      StorePixel(
          origin + (i / 4) * row_bytes + (i % 4) * 4,
          block.colours[(block.indices >> (2 * i)) & 3] | table[(alpha_indices >> (3 * i)) & 7]);
    }
  }
}

// Writes the block's pixels with (x, y) as the top-left one; a block on the
// picture's right or bottom edge goes through a small buffer and loses the
// pixels outside.
template <typename Decode>
void StoreBlockAt(Decode decode, brightkins::FigureImage& picture, std::uint32_t x,
                  std::uint32_t y) {
  std::uint8_t* const origin =
      picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  if (x + kBlockPixels <= picture.width && y + kBlockPixels <= picture.height) {
    decode(origin, row_bytes);
    return;
  }
  std::array<std::uint8_t, 64> buffer;
  decode(buffer.data(), 16);
  const std::uint32_t columns = std::min(kBlockPixels, picture.width - x);
  const std::uint32_t rows = std::min(kBlockPixels, picture.height - y);
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::memcpy(origin + row * row_bytes, buffer.data() + row * 16, columns * 4);
  }
}

// A square of 32 x 32 blocks: in the tiled layout each lies in one run of bytes
// of its own, and inside it a block's place depends on the block's position
// within the square alone.
constexpr std::uint32_t kMacroBlocks = 32;

// The place of each block of a square within the square's bytes, row by row.
std::array<std::uint32_t, kMacroBlocks * kMacroBlocks> TiledPlaces(std::uint32_t log2_block_bytes) {
  std::array<std::uint32_t, kMacroBlocks * kMacroBlocks> places{};
  for (std::uint32_t y = 0; y < kMacroBlocks; ++y) {
    for (std::uint32_t x = 0; x < kMacroBlocks; ++x) {
      places[y * kMacroBlocks + x] =
          static_cast<std::uint32_t>(XboxTiledBlockOffset(x, y, kMacroBlocks, log2_block_bytes));
    }
  }
  return places;
}

// Decodes block after block, the tiled layout square by square so that a
// square's bytes stay in the cache; false as soon as a block lies outside.
template <std::int32_t kFormat>
void DecodeBlockAt(const std::uint8_t* stored, brightkins::FigureImage& picture, std::uint32_t x,
                   std::uint32_t y) {
  StoreBlockAt(
      [stored](std::uint8_t* origin, std::size_t row_bytes) {
        DecodeStoredBlock<kFormat>(stored, origin, row_bytes);
      },
      picture, x, y);
}

template <std::int32_t kFormat>
bool DecodeBlocks(const std::uint8_t* data, std::size_t size, const BlockGrid& grid, bool tiled,
                  brightkins::FigureImage& picture) {
  const auto inside = [&](std::uint64_t offset) { return offset + grid.block_bytes <= size; };
  if (!tiled) {
    for (std::uint32_t by = 0; by < grid.down; ++by) {
      const std::uint64_t row = static_cast<std::uint64_t>(by) * grid.pitch * grid.block_bytes;
      for (std::uint32_t bx = 0; bx < grid.across; ++bx) {
        const std::uint64_t offset = row + static_cast<std::uint64_t>(bx) * grid.block_bytes;
        if (!inside(offset)) {
          return false;
        }
        DecodeBlockAt<kFormat>(data + offset, picture, bx * kBlockPixels, by * kBlockPixels);
      }
    }
    return true;
  }
  static const auto kPlaces = TiledPlaces(kFormat == kXboxDxt1 ? 3 : 4);
  for (std::uint32_t top = 0; top < grid.down; top += kMacroBlocks) {
    for (std::uint32_t left = 0; left < grid.across; left += kMacroBlocks) {
      const std::uint64_t square =
          XboxTiledBlockOffset(left, top, grid.pitch, grid.log2_block_bytes);
      const std::uint32_t rows = std::min(kMacroBlocks, grid.down - top);
      const std::uint32_t columns = std::min(kMacroBlocks, grid.across - left);
      for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
          const std::uint64_t offset = square + kPlaces[y * kMacroBlocks + x];
          if (!inside(offset)) {
            return false;
          }
          DecodeBlockAt<kFormat>(data + offset, picture, (left + x) * kBlockPixels,
                                 (top + y) * kBlockPixels);
        }
      }
    }
  }
  return true;
}

}  // namespace

std::size_t XboxBlockBytes(std::int32_t format) {
  switch (format) {
    case kXboxDxt1:
      return 8;
    case kXboxDxt23:
    case kXboxDxt45:
      return 16;
    default:
      return 0;
  }
}

std::uint32_t XboxPitchBlocks(std::int32_t width) {
  const std::uint32_t across = (static_cast<std::uint32_t>(std::max(width, 0)) + 3) / 4;
  return (across + 31) / 32 * 32;
}

std::uint64_t XboxTiledBlockOffset(std::uint32_t x, std::uint32_t y, std::uint32_t pitch_blocks,
                                   std::uint32_t log2_block_bytes) {
  const std::uint64_t b = log2_block_bytes;
  const std::uint64_t macro = (static_cast<std::uint64_t>(x >> 5) +
                               static_cast<std::uint64_t>(y >> 5) * (pitch_blocks >> 5))
                              << (b + 7);
  const std::uint64_t micro = static_cast<std::uint64_t>((x & 7) + ((y & 6) << 2)) << b;
  const std::uint64_t offset = macro + ((micro & ~std::uint64_t{15}) << 1) + (micro & 15) +
                               (static_cast<std::uint64_t>(y & 8) << (b + 3)) +
                               (static_cast<std::uint64_t>(y & 1) << 4);
  return ((offset & ~std::uint64_t{511}) << 3) + ((offset & 448) << 2) + (offset & 63) +
         (static_cast<std::uint64_t>(y & 16) << 7) +
         (static_cast<std::uint64_t>((((y & 8) >> 2) + (x >> 3)) & 3) << 6);
}

std::optional<std::uint64_t> XboxTextureDataSize(std::int32_t width, std::int32_t height,
                                                 std::int32_t format, bool tiled) {
  const std::optional<BlockGrid> grid = GridOf(width, height, format);
  if (!grid) {
    return std::nullopt;
  }
  return FurthestBlockEnd(*grid, tiled);
}

std::optional<brightkins::FigureImage> DecodeXboxTexture(const std::uint8_t* data, std::size_t size,
                                                         std::int32_t width, std::int32_t height,
                                                         std::int32_t format, bool tiled) {
  const std::optional<BlockGrid> grid = GridOf(width, height, format);
  // Every block has bytes of its own, so data too short for the block count
  // is refused before the picture is allocated: the picture never takes more
  // than eight times the data's size.
  if (!grid || BlockCount(*grid) * grid->block_bytes > size) {
    return std::nullopt;
  }
  brightkins::FigureImage picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
  bool whole = false;
  switch (format) {
    case kXboxDxt1:
      whole = DecodeBlocks<kXboxDxt1>(data, size, *grid, tiled, picture);
      break;
    case kXboxDxt23:
      whole = DecodeBlocks<kXboxDxt23>(data, size, *grid, tiled, picture);
      break;
    default:
      whole = DecodeBlocks<kXboxDxt45>(data, size, *grid, tiled, picture);
      break;
  }
  if (!whole) {
    return std::nullopt;
  }
  return picture;
}

void DecodeBc1Block(const std::uint8_t* block, bool three_colour_mode,
                    brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  const ColourBlock colours = Bc1Colours(Load64(block), three_colour_mode, false);
  StoreBlockAt([&colours](std::uint8_t* origin,
                          std::size_t row_bytes) { StoreColours(colours, origin, row_bytes); },
               picture, x, y);
}

}  // namespace dawnrecomp
