#pragma once

// The title music's samples between decoder and file: folding a decoded frame
// to stereo, bringing a track to the mix rate, mixing tracks, and the 16-bit
// stereo PCM WAV file of the mix (normalised, faded in and out over 10 ms).
// Samples are interleaved stereo floats: left, right, left, right, ...

#include <cstdint>
#include <vector>

namespace brightkins {

// Appends samples frames of the planar channels as stereo: one channel to
// both sides, 5.1 with the centre and the surrounds at 0.707 (no low
// frequencies), other counts pairwise (even channels left, odd right, an odd
// last channel left out), none as silence.
void FoldToStereo(const float* const* planes, int channels, int samples, std::vector<float>& out);

// The track at to_rate by linear interpolation.
std::vector<float> Resample(const std::vector<float>& track, int from_rate, int to_rate);

// Adds volume x track to the mix; the shorter of the two repeats over the
// longer one.
void MixInto(std::vector<float>& mix, const std::vector<float>& track, float volume);

// The whole WAV file of the mix at rate: peak at 0.89 of full scale (gain at
// most 4), faded in and out over rate / 100 frames.
std::vector<std::uint8_t> TitleMusicWavBytes(const std::vector<float>& mix, int rate);

}  // namespace brightkins
