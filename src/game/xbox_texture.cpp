#include "game/xbox_texture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kBlockPixels = 4;

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};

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

Rgba Widen565(std::uint16_t colour) {
  const std::uint32_t red = colour >> 11;
  const std::uint32_t green = (colour >> 5) & 63;
  const std::uint32_t blue = colour & 31;
  return Rgba{static_cast<std::uint8_t>((red * 255 + 15) / 31),
              static_cast<std::uint8_t>((green * 255 + 31) / 63),
              static_cast<std::uint8_t>((blue * 255 + 15) / 31), 255};
}

Rgba Mix(const Rgba& first, const Rgba& second, std::uint32_t first_weight,
         std::uint32_t second_weight) {
  const std::uint32_t total = first_weight + second_weight;
  auto channel = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((a * first_weight + b * second_weight) / total);
  };
  return Rgba{channel(first.r, second.r), channel(first.g, second.g), channel(first.b, second.b),
              255};
}

std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Calls write(pixel index, pixel address) for each of the block's pixels that
// lies inside the picture.
template <typename Write>
void ForEachPixelInside(brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y,
                        Write write) {
  if (x + kBlockPixels <= picture.width && y + kBlockPixels <= picture.height) {
    // A whole block: fixed bounds the compiler can unroll.
    for (std::uint32_t row = 0; row < kBlockPixels; ++row) {
      std::uint8_t* line =
          picture.pixels.data() + (static_cast<std::size_t>(y + row) * picture.width + x) * 4;
      for (std::uint32_t column = 0; column < kBlockPixels; ++column) {
        write(row * kBlockPixels + column, line + column * 4);
      }
    }
    return;
  }
  for (std::uint32_t row = 0; row < kBlockPixels && y + row < picture.height; ++row) {
    std::uint8_t* line =
        picture.pixels.data() + (static_cast<std::size_t>(y + row) * picture.width + x) * 4;
    for (std::uint32_t column = 0; column < kBlockPixels && x + column < picture.width; ++column) {
      write(row * kBlockPixels + column, line + column * 4);
    }
  }
}

void ApplyExplicitAlpha(const std::uint8_t* alpha_half, brightkins::FigureImage& picture,
                        std::uint32_t x, std::uint32_t y) {
  ForEachPixelInside(picture, x, y, [alpha_half](std::uint32_t i, std::uint8_t* pixel) {
    const std::uint8_t packed = alpha_half[i / 2];
    const std::uint8_t nibble = (i % 2 == 0) ? (packed & 0x0F) : (packed >> 4);
    pixel[3] = static_cast<std::uint8_t>(nibble * 17);
  });
}

std::array<std::uint8_t, 8> AlphaTable(std::uint32_t a0, std::uint32_t a1) {
  std::array<std::uint8_t, 8> table{};
  table[0] = static_cast<std::uint8_t>(a0);
  table[1] = static_cast<std::uint8_t>(a1);
  if (a0 > a1) {
    for (std::uint32_t step = 1; step < 7; ++step) {
      table[step + 1] = static_cast<std::uint8_t>(((7 - step) * a0 + step * a1) / 7);
    }
  } else {
    for (std::uint32_t step = 1; step < 5; ++step) {
      table[step + 1] = static_cast<std::uint8_t>(((5 - step) * a0 + step * a1) / 5);
    }
    table[6] = 0;
    table[7] = 255;
  }
  return table;
}

void ApplyInterpolatedAlpha(const std::uint8_t* alpha_half, brightkins::FigureImage& picture,
                            std::uint32_t x, std::uint32_t y) {
  const std::array<std::uint8_t, 8> table = AlphaTable(alpha_half[0], alpha_half[1]);
  std::uint64_t indices = 0;
  for (int i = 5; i >= 0; --i) {
    indices = (indices << 8) | alpha_half[2 + i];
  }
  ForEachPixelInside(picture, x, y, [&table, indices](std::uint32_t i, std::uint8_t* pixel) {
    pixel[3] = table[(indices >> (3 * i)) & 7];
  });
}

void DecodeBlock(const std::uint8_t* stored, const BlockGrid& grid, std::int32_t format,
                 brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  std::array<std::uint8_t, 16> block{};
  for (std::uint32_t i = 0; i < grid.block_bytes; i += 2) {
    block[i] = stored[i + 1];
    block[i + 1] = stored[i];
  }
  if (format == kXboxDxt1) {
    DecodeBc1Block(block.data(), true, picture, x, y);
    return;
  }
  DecodeBc1Block(block.data() + 8, false, picture, x, y);
  if (format == kXboxDxt23) {
    ApplyExplicitAlpha(block.data(), picture, x, y);
  } else {
    ApplyInterpolatedAlpha(block.data(), picture, x, y);
  }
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
  // Checked before the output is allocated, so dimensions that the data cannot
  // back never cost their full picture in memory. Every block has bytes of its
  // own, so the block count alone rules out most such sizes before the walk
  // over the tiled addresses.
  if (!grid || BlockCount(*grid) * grid->block_bytes > size ||
      FurthestBlockEnd(*grid, tiled) > size) {
    return std::nullopt;
  }
  brightkins::FigureImage picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
  for (std::uint32_t by = 0; by < grid->down; ++by) {
    for (std::uint32_t bx = 0; bx < grid->across; ++bx) {
      const std::uint64_t offset = BlockOffset(*grid, bx, by, tiled);
      DecodeBlock(data + offset, *grid, format, picture, bx * kBlockPixels, by * kBlockPixels);
    }
  }
  return picture;
}

void DecodeBc1Block(const std::uint8_t* block, bool three_colour_mode,
                    brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  const std::uint16_t c0 = LittleEndian16(block);
  const std::uint16_t c1 = LittleEndian16(block + 2);
  const std::uint32_t indices = LittleEndian32(block + 4);
  std::array<Rgba, 4> colours;
  colours[0] = Widen565(c0);
  colours[1] = Widen565(c1);
  if (three_colour_mode && c0 <= c1) {
    colours[2] = Mix(colours[0], colours[1], 1, 1);
    colours[3] = Rgba{0, 0, 0, 0};
  } else {
    colours[2] = Mix(colours[0], colours[1], 2, 1);
    colours[3] = Mix(colours[0], colours[1], 1, 2);
  }
  ForEachPixelInside(picture, x, y, [&colours, indices](std::uint32_t i, std::uint8_t* pixel) {
    const Rgba& colour = colours[(indices >> (2 * i)) & 3];
    std::memcpy(pixel, &colour, 4);
  });
}

}  // namespace dawnrecomp
