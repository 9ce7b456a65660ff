#pragma once

// What the game saw of its pads: the title records the state it polled for
// each player every frame, so tests can check the game's view and not only the
// drivers'. A change of a player's pad is also logged at debug level.

#include <cstdint>
#include <vector>

#include "rex/input/input_types.h"

namespace dawn::title {

struct PolledPad {
  std::uint64_t frame = 0;
  std::uint32_t player = 0;
  bool connected = false;
  rex::input::PadState state;  // zero when not connected
};

// The frames kept: about half a minute of the 60 Hz frame loop.
inline constexpr std::size_t kPolledFramesKept = 2048;

// Oldest first; safe from any thread.
std::vector<PolledPad> PolledPads();
void ClearPolledPads();

// The frame loop's record of one player's poll.
void RecordPolledPad(const PolledPad& pad);

}  // namespace dawn::title
