/*
 * Makes fully transparent test pictures and finds a pixel's four bytes in them, with the rows
 * stored one after another without padding.
 */
#pragma once

// Helpers of the picture tests: drawn test pictures.

#include <cstdint>
#include <vector>

#include "portal/figure_image.h"

namespace dawn::test {

inline brightkins::FigureImage BlankPicture(std::uint32_t width, std::uint32_t height) {
  return brightkins::FigureImage{width, height,
                                 std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
}

// Does not check the range. In a picture 300 wide, pixel (200, 1) starts at byte (300 + 200) * 4 =
// 2000.
inline std::uint8_t* PixelAt(brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  return picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
}

inline const std::uint8_t* PixelAt(const brightkins::FigureImage& picture, std::uint32_t x,
                                   std::uint32_t y) {
  return picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
}

}  // namespace dawn::test
