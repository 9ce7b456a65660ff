#pragma once

// The title's picture: a plain scene that shows what the title sees, so a
// screenshot tells the state of a run.

#include <array>
#include <cstdint>

#include "rex/gpu/graphics_system.h"

namespace dawn::title {

inline constexpr std::uint32_t kPictureWidth = 640;
inline constexpr std::uint32_t kPictureHeight = 360;

enum class PictureScreen { kMovie, kPlay, kPrompt };

struct PictureSlot {
  bool reading = false;
  bool read = false;
  std::uint16_t toy_id = 0;
  int blocks_read = 0;
};

struct PictureState {
  PictureScreen screen = PictureScreen::kPlay;
  std::uint64_t frame = 0;
  double movie_progress = 0;  // 0 to 1 while a movie plays
  float glow = 0;             // bloom strength the game was given
  std::array<std::uint16_t, 4> pad_buttons{};
  std::array<bool, 4> pad_connected{};
  std::array<PictureSlot, 16> slots{};
};

// Top: one square per portal slot (grey empty, yellow filling while read, a
// colour from the toy id once read). Bottom: one panel per player with a cell
// per button, lit while pressed (dark when the pad is missing). A bar along the
// bottom edge runs with the frame count; a movie shows its progress instead.
rex::system::GuestPicture DrawTitlePicture(const PictureState& state);

}  // namespace dawn::title
