#pragma once

// XMA2 decoding of a title-music track through FFmpeg's xma2 decoder.

#include <vector>

#include "portal_rex/title_music/title_music.h"

namespace brightkins {

// The track as interleaved stereo floats, without the decoder's 576 frames of
// lead-in and cut to the track's sample count; empty when the decoder cannot
// be set up or produces nothing. Logs how many packets the decoder refused.
std::vector<float> DecodeXma(const XmaTrack& track);

}  // namespace brightkins
