#include "game/xbox_texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DAWN_XBOX_TEXTURE_SSSE3 1
#include <tmmintrin.h>
#else
#define DAWN_XBOX_TEXTURE_SSSE3 0
#endif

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

// The eight alpha values a DXT4/5 block chooses from.
[[gnu::always_inline]] inline std::array<std::uint32_t, 8> AlphaValues(std::uint32_t a0,
                                                                       std::uint32_t a1) {
  std::array<std::uint32_t, 8> values{};
  values[0] = a0;
  values[1] = a1;
  if (a0 > a1) {
    for (std::uint32_t step = 1; step < 7; ++step) {
      values[step + 1] = ((7 - step) * a0 + step * a1) / 7;
    }
  } else {
    for (std::uint32_t step = 1; step < 5; ++step) {
      values[step + 1] = ((5 - step) * a0 + step * a1) / 5;
    }
    values[6] = 0;
    values[7] = 255;
  }
  return values;
}

[[gnu::always_inline]] inline std::array<std::uint32_t, 8> AlphaValuesOf(std::uint64_t alpha) {
  return AlphaValues(static_cast<std::uint32_t>(alpha & 0xFF),
                     static_cast<std::uint32_t>((alpha >> 8) & 0xFF));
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
[[gnu::always_inline]] inline void DecodeStoredBlock(const std::uint8_t* stored,
                                                     std::uint8_t* origin, std::size_t row_bytes) {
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
    std::array<Pixel, 8> alphas = AlphaValuesOf(alpha);
    for (Pixel& value : alphas) {
      value <<= 24;
    }
    const std::uint64_t alpha_indices = alpha >> 16;
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 16; ++i) {
      StorePixel(
          origin + (i / 4) * row_bytes + (i % 4) * 4,
          block.colours[(block.indices >> (2 * i)) & 3] | alphas[(alpha_indices >> (3 * i)) & 7]);
    }
  }
}

// A run of blocks side by side in the picture: block i is stored at
// base + places[i] and its pixels go to origin + 16 * i and the three rows
// row_bytes apart below.
using RunDecoder = void (*)(const std::uint8_t* base, const std::uint32_t* places,
                            std::uint32_t count, std::uint8_t* origin, std::size_t row_bytes);

template <std::int32_t kFormat>
void DecodeRunPortable(const std::uint8_t* base, const std::uint32_t* places, std::uint32_t count,
                       std::uint8_t* origin, std::size_t row_bytes) {
  for (std::uint32_t i = 0; i < count; ++i) {
    DecodeStoredBlock<kFormat>(base + places[i], origin + 16 * i, row_bytes);
  }
}

#if DAWN_XBOX_TEXTURE_SSSE3
// The same with SSSE3: each row of four pixels is one byte shuffle of the
// block's four colours (and one of its alpha values), the shuffle chosen by
// the row's indices.

using RowMask = std::array<std::uint8_t, 16>;

// For each byte of four 2-bit colour indices, the shuffle that puts colour
// index i's four bytes into pixel i.
constexpr std::array<RowMask, 256> ColourRowMasks() {
  std::array<RowMask, 256> masks{};
  for (std::uint32_t indices = 0; indices < 256; ++indices) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      masks[indices][i] = static_cast<std::uint8_t>(((indices >> (2 * (i / 4))) & 3) * 4 + i % 4);
    }
  }
  return masks;
}
alignas(16) constexpr std::array<RowMask, 256> kColourRowMasks = ColourRowMasks();

// For two 3-bit alpha indices, the shuffle of eight bytes that puts the chosen
// alpha values into the alpha bytes of two pixels and zeros elsewhere.
constexpr std::array<std::uint64_t, 64> AlphaPairMasks() {
  std::array<std::uint64_t, 64> masks{};
  for (std::uint64_t pair = 0; pair < 64; ++pair) {
    for (std::uint64_t byte = 0; byte < 8; ++byte) {
      const std::uint64_t chosen = byte == 3 ? (pair & 7) : byte == 7 ? (pair >> 3) : 0x80;
      masks[pair] |= chosen << (8 * byte);
    }
  }
  return masks;
}
constexpr std::array<std::uint64_t, 64> kAlphaPairMasks = AlphaPairMasks();

// The shuffles that put bytes 4r to 4r + 3 into the alpha bytes of a row.
constexpr std::array<RowMask, 4> AlphaPlaceMasks() {
  std::array<RowMask, 4> masks{};
  for (std::uint32_t row = 0; row < 4; ++row) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      masks[row][i] = i % 4 == 3 ? static_cast<std::uint8_t>(4 * row + i / 4) : 0x80;
    }
  }
  return masks;
}
alignas(16) constexpr std::array<RowMask, 4> kAlphaPlaceMasks = AlphaPlaceMasks();

[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i LoadMask(const RowMask& mask) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(mask.data()));
}

// Sixteen-bit lanes holding the same constant for both colours of a block.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i BothColours(short red, short green,
                                                                        short blue, short alpha) {
  return _mm_setr_epi16(red, green, blue, alpha, red, green, blue, alpha);
}

// A block's four colours as sixteen bytes, from its stored colour bytes: the
// same sums, divisions and choice by mask as Bc1Colours, in sixteen-bit lanes
// (the two end colours' channels, R G B A each).
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i PaletteOf(const std::uint8_t* stored,
                                                                      bool three_colours,
                                                                      short alpha) {
  constexpr char kZero = static_cast<char>(0x80);
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored));
  // Each lane a colour word, swapped into the host's order; blue's lane
  // holds the word's low byte as its high byte, so one multiply per lane
  // moves every channel down.
  const __m128i words = _mm_shuffle_epi8(
      bytes, _mm_setr_epi8(1, 0, 1, 0, kZero, 1, kZero, kZero, 3, 2, 3, 2, kZero, 3, kZero, kZero));
  const __m128i channels = _mm_and_si128(_mm_mulhi_epu16(words, BothColours(32, 2048, 256, 0)),
                                         BothColours(31, 63, 31, 0));
  // (v * 255 + max / 2) / max: the division is a multiply by 2^19 / max.
  const __m128i scaled =
      _mm_add_epi16(_mm_mullo_epi16(channels, _mm_set1_epi16(255)), BothColours(15, 31, 15, 0));
  const __m128i ends =
      _mm_or_si128(_mm_srli_epi16(_mm_mulhi_epu16(scaled, BothColours(16913, 8323, 16913, 0)), 3),
                   BothColours(0, 0, 0, alpha));
  const __m128i sums = _mm_add_epi16(ends, _mm_shuffle_epi32(ends, 0x4E));
  // x / 3 for every x up to 765 is (x * 0xAAAB) >> 17.
  const __m128i thirds = _mm_srli_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(sums, ends), _mm_set1_epi16(static_cast<short>(0xAAAB))), 1);
  const __m128i mean_and_black =
      _mm_and_si128(_mm_srli_epi16(sums, 1), _mm_setr_epi32(-1, -1, 0, 0));
  const __m128i mode = _mm_set1_epi32(three_colours ? -1 : 0);
  const __m128i between =
      _mm_or_si128(_mm_and_si128(mode, mean_and_black), _mm_andnot_si128(mode, thirds));
  return _mm_packus_epi16(ends, between);
}

[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i ColourRow(__m128i palette,
                                                                      std::uint32_t indices,
                                                                      std::uint32_t row) {
  return _mm_shuffle_epi8(palette, LoadMask(kColourRowMasks[(indices >> (8 * row)) & 0xFF]));
}

[[gnu::target("ssse3"), gnu::always_inline]] inline void StoreRow(std::uint8_t* at, __m128i row) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), row);
}

// Sixteen 4-bit alpha values, nibble i for pixel i, widened to bytes times 17.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i ExplicitAlphaBytes(
    std::uint64_t alpha) {
  const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(alpha));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(packed, low_nibbles);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(packed, 4), low_nibbles);
  const __m128i nibbles = _mm_unpacklo_epi8(low, high);
  return _mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 4));
}

// The eight alpha values as the low eight bytes: both tables, then a choice
// by mask. x / 7 up to 1785 is (x * 9363) >> 16, x / 5 up to 1275 is
// (x * 13108) >> 16.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i AlphaValueBytes(std::uint64_t alpha) {
  const __m128i a0 = _mm_set1_epi16(static_cast<short>(alpha & 0xFF));
  const __m128i a1 = _mm_set1_epi16(static_cast<short>((alpha >> 8) & 0xFF));
  const auto weighted = [&](__m128i first, __m128i second) {
    return _mm_add_epi16(_mm_mullo_epi16(a0, first), _mm_mullo_epi16(a1, second));
  };
  const __m128i sevenths = _mm_mulhi_epu16(
      weighted(_mm_setr_epi16(7, 0, 6, 5, 4, 3, 2, 1), _mm_setr_epi16(0, 7, 1, 2, 3, 4, 5, 6)),
      _mm_set1_epi16(9363));
  const __m128i fifths = _mm_or_si128(
      _mm_mulhi_epu16(
          weighted(_mm_setr_epi16(5, 0, 4, 3, 2, 1, 0, 0), _mm_setr_epi16(0, 5, 1, 2, 3, 4, 0, 0)),
          _mm_set1_epi16(13108)),
      _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, 255));
  const __m128i seven_steps = _mm_cmpgt_epi16(a0, a1);
  const __m128i values =
      _mm_or_si128(_mm_and_si128(seven_steps, sevenths), _mm_andnot_si128(seven_steps, fifths));
  return _mm_packus_epi16(values, values);
}

// Row r's four 3-bit alpha indices chosen from the eight values.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i InterpolatedAlphaRow(
    __m128i values, std::uint64_t alpha_indices, std::uint32_t row) {
  const auto indices = static_cast<std::uint32_t>((alpha_indices >> (12 * row)) & 0xFFF);
  const __m128i mask = _mm_set_epi64x(static_cast<long long>(kAlphaPairMasks[indices >> 6]),
                                      static_cast<long long>(kAlphaPairMasks[indices & 63]));
  return _mm_shuffle_epi8(values, mask);
}

template <std::int32_t kFormat>
[[gnu::target("ssse3")]] void DecodeRunSsse3(const std::uint8_t* base, const std::uint32_t* places,
                                             std::uint32_t count, std::uint8_t* origin,
                                             std::size_t row_bytes) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* stored = base + places[i];
    std::uint8_t* at = origin + 16 * i;
    if constexpr (kFormat == kXboxDxt1) {
      const std::uint64_t colours = LoadSwapped64(stored);
      const __m128i palette =
          PaletteOf(stored, (colours & 0xFFFF) <= ((colours >> 16) & 0xFFFF), 255);
      const auto indices = static_cast<std::uint32_t>(colours >> 32);
#pragma GCC unroll 4
      for (std::uint32_t row = 0; row < 4; ++row) {
        StoreRow(at + row * row_bytes, ColourRow(palette, indices, row));
      }
    } else {
      const __m128i palette = PaletteOf(stored + 8, false, 0);
      const auto indices = static_cast<std::uint32_t>(LoadSwapped64(stored + 8) >> 32);
      const std::uint64_t alpha = LoadSwapped64(stored);
      if constexpr (kFormat == kXboxDxt23) {
        const __m128i explicit_alpha = ExplicitAlphaBytes(alpha);
#pragma GCC unroll 4
        for (std::uint32_t row = 0; row < 4; ++row) {
          StoreRow(at + row * row_bytes,
                   _mm_or_si128(ColourRow(palette, indices, row),
                                _mm_shuffle_epi8(explicit_alpha, LoadMask(kAlphaPlaceMasks[row]))));
        }
      } else {
        const __m128i values = AlphaValueBytes(alpha);
#pragma GCC unroll 4
        for (std::uint32_t row = 0; row < 4; ++row) {
          StoreRow(at + row * row_bytes,
                   _mm_or_si128(ColourRow(palette, indices, row),
                                InterpolatedAlphaRow(values, alpha >> 16, row)));
        }
      }
    }
  }
}

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

template <std::int32_t kFormat>
RunDecoder RunDecoderFor(XboxTextureDecoder decoder) {
#if DAWN_XBOX_TEXTURE_SSSE3
  if (decoder == XboxTextureDecoder::kFastest && HasSsse3()) {
    return DecodeRunSsse3<kFormat>;
  }
#else
  static_cast<void>(decoder);
#endif
  return DecodeRunPortable<kFormat>;
}

RunDecoder RunDecoderFor(std::int32_t format, XboxTextureDecoder decoder) {
  switch (format) {
    case kXboxDxt1:
      return RunDecoderFor<kXboxDxt1>(decoder);
    case kXboxDxt23:
      return RunDecoderFor<kXboxDxt23>(decoder);
    default:
      return RunDecoderFor<kXboxDxt45>(decoder);
  }
}

// The visible part of a block decoded into a 16-byte-per-row buffer, copied to
// the picture with (x, y) as its top-left pixel.
void CopyVisible(const std::array<std::uint8_t, 64>& buffer, brightkins::FigureImage& picture,
                 std::uint32_t x, std::uint32_t y) {
  std::uint8_t* const origin =
      picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  const std::uint32_t columns = std::min(kBlockPixels, picture.width - x);
  const std::uint32_t rows = std::min(kBlockPixels, picture.height - y);
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::memcpy(origin + row * row_bytes, buffer.data() + row * 16, columns * 4);
  }
}

// Decodes a run of blocks with (x, y) as the first one's top-left pixel; a
// block on the picture's right or bottom edge goes through a small buffer and
// loses the pixels outside.
void DecodeRunAt(RunDecoder decode, const std::uint8_t* base, const std::uint32_t* places,
                 std::uint32_t count, brightkins::FigureImage& picture, std::uint32_t x,
                 std::uint32_t y) {
  const std::uint32_t whole =
      y + kBlockPixels <= picture.height ? std::min(count, (picture.width - x) / kBlockPixels) : 0;
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  decode(base, places, whole, picture.pixels.data() + y * row_bytes + x * std::size_t{4},
         row_bytes);
  for (std::uint32_t i = whole; i < count; ++i) {
    std::array<std::uint8_t, 64> buffer;
    decode(base, places + i, 1, buffer.data(), 16);
    CopyVisible(buffer, picture, x + i * kBlockPixels, y);
  }
}

// A square of 32 x 32 blocks: in the tiled layout each lies in one run of bytes
// of its own, and inside it a block's place depends on the block's position
// within the square alone.
constexpr std::uint32_t kMacroBlocks = 32;
using SquarePlaces = std::array<std::uint32_t, kMacroBlocks * kMacroBlocks>;

// The place of each block of a square within the square's bytes, row by row.
SquarePlaces TiledPlaces(std::uint32_t log2_block_bytes) {
  SquarePlaces places{};
  for (std::uint32_t y = 0; y < kMacroBlocks; ++y) {
    for (std::uint32_t x = 0; x < kMacroBlocks; ++x) {
      places[y * kMacroBlocks + x] =
          static_cast<std::uint32_t>(XboxTiledBlockOffset(x, y, kMacroBlocks, log2_block_bytes));
    }
  }
  return places;
}

// In the linear layout a row of a square lies in one run; its places.
std::array<std::uint32_t, kMacroBlocks> LinearPlaces(std::uint32_t block_bytes) {
  std::array<std::uint32_t, kMacroBlocks> places{};
  for (std::uint32_t x = 0; x < kMacroBlocks; ++x) {
    places[x] = x * block_bytes;
  }
  return places;
}

const std::uint32_t* PlacesOf(const BlockGrid& grid, bool tiled) {
  static const SquarePlaces kTiled8 = TiledPlaces(3);
  static const SquarePlaces kTiled16 = TiledPlaces(4);
  static const auto kLinear8 = LinearPlaces(8);
  static const auto kLinear16 = LinearPlaces(16);
  if (tiled) {
    return grid.block_bytes == 8 ? kTiled8.data() : kTiled16.data();
  }
  return grid.block_bytes == 8 ? kLinear8.data() : kLinear16.data();
}

// Decodes the blocks square by square, each square row by row, so that a
// square's bytes stay in the cache; false when a block lies outside the data,
// found before its run is decoded.
bool DecodeBlocks(const std::uint8_t* data, std::size_t size, const BlockGrid& grid, bool tiled,
                  RunDecoder decode, brightkins::FigureImage& picture) {
  const std::uint32_t* const places = PlacesOf(grid, tiled);
  for (std::uint32_t top = 0; top < grid.down; top += kMacroBlocks) {
    for (std::uint32_t left = 0; left < grid.across; left += kMacroBlocks) {
      const std::uint32_t rows = std::min(kMacroBlocks, grid.down - top);
      const std::uint32_t columns = std::min(kMacroBlocks, grid.across - left);
      const std::uint64_t square =
          tiled ? XboxTiledBlockOffset(left, top, grid.pitch, grid.log2_block_bytes) : 0;
      for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint64_t run = tiled ? square : BlockOffset(grid, left, top + y, false);
        const std::uint32_t* const run_places = tiled ? places + y * kMacroBlocks : places;
        const std::uint32_t furthest = *std::max_element(run_places, run_places + columns);
        if (run + furthest + grid.block_bytes > size) {
          return false;
        }
        DecodeRunAt(decode, data + run, run_places, columns, picture, left * kBlockPixels,
                    (top + y) * kBlockPixels);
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
                                                         std::int32_t format, bool tiled,
                                                         XboxTextureDecoder decoder) {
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
  if (!DecodeBlocks(data, size, *grid, tiled, RunDecoderFor(format, decoder), picture)) {
    return std::nullopt;
  }
  return picture;
}

void DecodeBc1Block(const std::uint8_t* block, bool three_colour_mode,
                    brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  const ColourBlock colours = Bc1Colours(Load64(block), three_colour_mode, false);
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  if (x + kBlockPixels <= picture.width && y + kBlockPixels <= picture.height) {
    StoreColours(colours, picture.pixels.data() + y * row_bytes + x * std::size_t{4}, row_bytes);
    return;
  }
  std::array<std::uint8_t, 64> buffer;
  StoreColours(colours, buffer.data(), 16);
  CopyVisible(buffer, picture, x, y);
}

}  // namespace dawnrecomp
