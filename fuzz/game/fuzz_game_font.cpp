// A glyph table and a texture: two big-endian bytes give the glyph table's
// length, the glyph table follows, the rest is the texture file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/game_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::span<const std::uint8_t> input(data + 2, size - 2);
  const std::size_t table_size = std::min<std::size_t>((data[0] << 8) | data[1], input.size());
  dawnrecomp::ParseGameFont(input.first(table_size), input.subspan(table_size));
  return 0;
}
