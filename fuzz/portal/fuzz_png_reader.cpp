// Picture file bytes from anywhere: the reader either refuses them with cleared
// outputs or hands back exactly width x height RGBA pixels within the limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "portal/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<std::uint8_t> pixels(4, 0);
  const bool loaded =
      brightkins::portal::DecodeImageRgba(std::span(data, size), width, height, pixels);
  if (loaded) {
    if (width < 1 || height < 1 || width > brightkins::portal::kMaxPictureSide ||
        height > brightkins::portal::kMaxPictureSide ||
        pixels.size() != std::size_t{width} * height * 4) {
      std::abort();
    }
  } else if (width != 0 || height != 0 || !pixels.empty()) {
    std::abort();
  }
  return 0;
}
