#pragma once

// Xbox 360 GPU textures in the block formats DXT1, DXT2/3 and DXT4/5, stored in
// the console's byte order (every 16-bit word big-endian) in its tiled or its
// linear layout, turned into plain R G B A rows.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "portal/figure_image.h"

namespace dawnrecomp {

// The format numbers kept with a packed texture: the fetch constant's format
// minus 18.
enum XboxTextureFormat : std::int32_t {
  kXboxDxt1 = 0,
  kXboxDxt23 = 1,
  kXboxDxt45 = 2,
};

// Bytes per 4 x 4 block: 8 for DXT1, 16 for the two formats with alpha; 0 for
// any other format number.
std::size_t XboxBlockBytes(std::int32_t format);

// The row pitch in blocks: blocks across rounded up to a multiple of 32. Both
// layouts use it.
std::uint32_t XboxPitchBlocks(std::int32_t width);

// The byte offset of block (x, y) in the tiled layout, for a pitch in blocks and
// log2 of the block size (3 or 4).
std::uint64_t XboxTiledBlockOffset(std::uint32_t x, std::uint32_t y, std::uint32_t pitch_blocks,
                                   std::uint32_t log2_block_bytes);

// The number of data bytes a texture needs so that every one of its blocks
// lies inside: one past the end of its furthest block. Nothing for sizes below
// one pixel or an unknown format.
std::optional<std::uint64_t> XboxTextureDataSize(std::int32_t width, std::int32_t height,
                                                 std::int32_t format, bool tiled);

// Which code decodes: the fastest this processor runs (SSSE3 where it has it)
// or the portable code. Both give the same bytes.
enum class XboxTextureDecoder { kFastest, kPortable };

// Decodes a whole texture. Nothing when a size is below one pixel, the format
// is unknown, or any block lies outside the data: a texture is never decoded in
// part. Pixels that no block reaches stay 0.
std::optional<brightkins::FigureImage> DecodeXboxTexture(
    const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
    std::int32_t format, bool tiled, XboxTextureDecoder decoder = XboxTextureDecoder::kFastest);

// Decodes one 8-byte colour block, already in little-endian order, writing all
// four bytes of its 16 pixels with (x, y) as the top-left one; pixels outside
// the picture are skipped. With three_colour_mode allowed, c0 <= c1 selects
// three colours and transparent black.
void DecodeBc1Block(const std::uint8_t* block, bool three_colour_mode,
                    brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y);

}  // namespace dawnrecomp
