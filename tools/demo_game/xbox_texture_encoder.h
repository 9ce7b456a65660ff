#pragma once

// Stores R G B A pictures as Xbox 360 GPU textures in DXT1, DXT2/3 or DXT4/5,
// with every 16-bit word big-endian, in the tiled or the linear layout. The
// demo game's pictures and the decoder's tests are made with it.

#include <cstdint>
#include <vector>

#include "portal/figure_image.h"

namespace dawn::demo {

// The texture's data, sized to hold its furthest block. Each block takes its
// two pixels furthest apart as end colours and the nearest palette entry per
// pixel, so a block of at most two colours that 5:6:5 holds comes back exact. DXT1 blocks with
// pixels of alpha below 128 use the three-colour mode, those pixels becoming transparent black.
std::vector<std::uint8_t> EncodeXboxTexture(const brightkins::FigureImage& picture,
                                            std::int32_t format, bool tiled);

}  // namespace dawn::demo
