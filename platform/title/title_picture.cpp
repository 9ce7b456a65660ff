/*
 * Paints a PictureState into a new RGBA picture with nothing but filled rectangles.
 * DrawTitlePicture lays down the background first, then the slots and pads unless a movie plays,
 * and the progress bar last, so later shapes cover earlier ones. Drawing goes through
 * Canvas::Fill, which does the clipping, so the draw functions need no bounds checks of their own.
 */
#include "title_picture.h"

#include <algorithm>

namespace dawn::title {
namespace {

struct Colour {
  std::uint8_t r, g, b;
};

class Canvas {
 public:
  explicit Canvas(rex::system::GuestPicture& picture) : picture_(picture) {}

  // Clips to the picture on all four sides; a rectangle wholly outside, or with no width or
  // height, draws nothing. Pixels are four bytes in row order, so column 10 of row 2 starts at (2
  // * 640 + 10) * 4 = 5160.
  void Fill(int x, int y, int width, int height, Colour colour) {
    const int x_end = std::min<int>(x + width, static_cast<int>(picture_.width));
    const int y_end = std::min<int>(y + height, static_cast<int>(picture_.height));
    for (int row = std::max(y, 0); row < y_end; ++row) {
      for (int column = std::max(x, 0); column < x_end; ++column) {
        std::uint8_t* pixel = &picture_.rgba[(static_cast<std::size_t>(row) * picture_.width +
                                              static_cast<std::size_t>(column)) *
                                             4];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
        pixel[3] = 0xFF;
      }
    }
  }

 private:
  rex::system::GuestPicture& picture_;
};

constexpr int kButtonBits = 16;

Colour Background(const PictureState& state) {
  // Clamping first keeps the glow between 0 and 60, so the largest sum below, 60 + 60, fits a
  // byte. A glow of 0.5 adds 30.
  const auto glow = static_cast<std::uint8_t>(std::clamp(state.glow, 0.0f, 1.0f) * 60);
  switch (state.screen) {
    case PictureScreen::kMovie:
      return {10, 12, static_cast<std::uint8_t>(40 + glow)};
    case PictureScreen::kPrompt:
      return {static_cast<std::uint8_t>(60 + glow), 20, 70};
    case PictureScreen::kPlay:
      break;
  }
  return {20, static_cast<std::uint8_t>(60 + glow), 30};
}

// Each channel lands between 80 and 255, which keeps toys brighter than the grey of an empty slot.
// Toy 1 gives 117, 171, 133; ids 176 apart share a colour.
Colour ToyColour(std::uint16_t toy_id) {
  return {static_cast<std::uint8_t>(80 + (toy_id * 37) % 176),
          static_cast<std::uint8_t>(80 + (toy_id * 91) % 176),
          static_cast<std::uint8_t>(80 + (toy_id * 53) % 176)};
}

void DrawSlots(Canvas& canvas, const PictureState& state) {
  constexpr int kSize = 32;
  constexpr int kGap = 6;
  for (int slot = 0; slot < 16; ++slot) {
    const PictureSlot& info = state.slots[slot];
    const int x = 12 + slot * (kSize + kGap);
    canvas.Fill(x, 16, kSize, kSize, {50, 50, 50});
    if (info.read) {
      canvas.Fill(x, 16, kSize, kSize, ToyColour(info.toy_id));
    } else if (info.reading) {
      // Grows upwards from the bottom edge, one pixel per two blocks: 10 blocks fill 5 rows from y
      // 43, and 64 would fill the whole 32.
      canvas.Fill(x, 16 + kSize - info.blocks_read / 2, kSize, info.blocks_read / 2,
                  {230, 200, 40});
    }
  }
}

void DrawPads(Canvas& canvas, const PictureState& state) {
  constexpr int kPanelWidth = 148;
  constexpr int kCell = 16;
  for (int player = 0; player < 4; ++player) {
    const int x = 12 + player * (kPanelWidth + 10);
    const Colour panel = state.pad_connected[player] ? Colour{70, 70, 90} : Colour{25, 25, 30};
    canvas.Fill(x, 240, kPanelWidth, 80, panel);
    for (int bit = 0; bit < kButtonBits; ++bit) {
      if (state.pad_buttons[player] & (1u << bit)) {
        // Eight cells to a row, low bits first: bit 9 sits in the second column of the second row,
        // at x + 23, y 274.
        canvas.Fill(x + 6 + (bit % 8) * (kCell + 1), 250 + (bit / 8) * (kCell + 8), kCell, kCell,
                    {240, 240, 240});
      }
    }
  }
}

void DrawProgress(Canvas& canvas, const PictureState& state) {
  const int width = static_cast<int>(kPictureWidth);
  // Outside movies the bar starts over every 120 frames. Multiplying before the integer division
  // keeps the steps fine: frame 30 gives 30 * 640 / 120 = 160 pixels.
  const int filled = state.screen == PictureScreen::kMovie
                         ? static_cast<int>(state.movie_progress * width)
                         : static_cast<int>(state.frame % 120) * width / 120;
  canvas.Fill(0, static_cast<int>(kPictureHeight) - 8, filled, 8, {200, 200, 200});
}

}  // namespace

rex::system::GuestPicture DrawTitlePicture(const PictureState& state) {
  rex::system::GuestPicture picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.rgba.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4);
  Canvas canvas(picture);
  // Covers the whole buffer, which also makes every pixel opaque.
  canvas.Fill(0, 0, static_cast<int>(kPictureWidth), static_cast<int>(kPictureHeight),
              Background(state));
  if (state.screen != PictureScreen::kMovie) {
    DrawSlots(canvas, state);
    DrawPads(canvas, state);
  }
  DrawProgress(canvas, state);
  return picture;
}

}  // namespace dawn::title
