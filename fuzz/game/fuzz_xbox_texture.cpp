// Outside bytes as a texture: the first six bytes choose width, height (up to
// 8192 each, as the fetch constant allows), format and layout; the rest is data.
// The fastest decoder must give the portable one's answer, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/xbox_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  const std::int32_t width = ((data[0] | (data[1] << 8)) & 0x1FFF) + 1;
  const std::int32_t height = ((data[2] | (data[3] << 8)) & 0x1FFF) + 1;
  const std::int32_t format = data[4] % 4;  // one unknown format too
  const bool tiled = (data[5] & 1) != 0;
  const auto fastest =
      dawnrecomp::DecodeXboxTexture(data + 6, size - 6, width, height, format, tiled);
  const auto portable = dawnrecomp::DecodeXboxTexture(
      data + 6, size - 6, width, height, format, tiled, dawnrecomp::XboxTextureDecoder::kPortable);
  if (fastest.has_value() != portable.has_value() ||
      (fastest && fastest->pixels != portable->pixels)) {
    std::abort();
  }
  return 0;
}
