#pragma once

#include <cstdint>
#include <vector>

namespace brightkins {

// A decoded picture: R G B A per pixel, rows top to bottom. Handed between
// modules as a shared pointer to a const picture, so it never changes once made.
struct FigureImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace brightkins
