/*
 * Takes samples from planar decoder output to the bytes of a finished WAV file. Decoded frames are
 * folded to interleaved stereo, Resample brings a track to another rate, and MixInto adds tracks
 * up without limiting their level. TitleMusicWavBytes then derives one gain from the peak of the
 * whole mix, so it belongs after the last track. Nothing is kept between calls; the vectors carry
 * all the state.
 */
#include "portal_rex/title_music/title_music_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "portal_rex/title_music/title_music_container.h"

namespace brightkins {
namespace {

constexpr float kSurroundWeight = 0.707f;
constexpr float kPeakLevel = 0.89f;
constexpr float kMaxGain = 4.0f;
constexpr float kSmallestPeak = 0.000001f;

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(tag[i]));
  }
}

// Both ends clamp to the same size, so -1.0 becomes -32767 and -32768 is never produced.
std::int16_t ToPcm(float value) {
  if (value > 1.0f) {
    return 32767;
  }
  return static_cast<std::int16_t>(std::lround(std::max(value, -1.0f) * 32767.0f));
}

// A peak of 1.78 gives a gain of 0.5; a peak of 0.1 would give 8.9 and is held at 4. The small
// starting peak keeps an empty or silent mix from dividing by zero.
float Gain(const std::vector<float>& mix) {
  float peak = kSmallestPeak;
  for (const float value : mix) {
    peak = std::max(peak, std::fabs(value));
  }
  return std::min(kPeakLevel / peak, kMaxGain);
}

}  // namespace

void FoldToStereo(const float* const* planes, int channels, int samples, std::vector<float>& out) {
  for (int i = 0; i < samples; ++i) {
    float left = 0.0f;
    float right = 0.0f;
    if (channels == 1) {
      left = right = planes[0][i];
    } else if (channels == 6) {
      // Full-scale planes can add up to 2.414 on a side. That is allowed here, since the level is
      // brought down when the file is written.
      left = planes[0][i] + kSurroundWeight * (planes[2][i] + planes[4][i]);
      right = planes[1][i] + kSurroundWeight * (planes[2][i] + planes[5][i]);
    } else {
      for (int pair = 0; pair + 1 < channels; pair += 2) {
        left += planes[pair][i];
        right += planes[pair + 1][i];
      }
    }
    out.push_back(left);
    out.push_back(right);
  }
}

std::vector<float> Resample(const std::vector<float>& track, int from_rate, int to_rate) {
  const std::size_t old_frames = track.size() / 2;
  if (old_frames == 0 || from_rate <= 0 || to_rate <= 0) {
    return {};
  }
  const double ratio = static_cast<double>(from_rate) / to_rate;
  const auto new_frames = static_cast<std::size_t>(static_cast<double>(old_frames) / ratio);
  const std::size_t last = old_frames - 1;
  std::vector<float> resampled;
  resampled.reserve(new_frames * 2);
  for (std::size_t j = 0; j < new_frames; ++j) {
    const double position = static_cast<double>(j) * ratio;
    const std::size_t i0 = std::min(static_cast<std::size_t>(position), last);
    // Past the last frame there is no neighbour, so that frame is held: 100 frames doubled in rate
    // end at position 99.5, where both indices are 99.
    const std::size_t i1 = std::min(i0 + 1, last);
    const auto fraction = static_cast<float>(position - static_cast<double>(i0));
    for (std::size_t channel = 0; channel < 2; ++channel) {
      resampled.push_back(track[i0 * 2 + channel] * (1.0f - fraction) +
                          track[i1 * 2 + channel] * fraction);
    }
  }
  return resampled;
}

void MixInto(std::vector<float>& mix, const std::vector<float>& track, float volume) {
  if (track.empty()) {
    return;
  }
  if (track.size() > mix.size()) {
    std::vector<float> longer(track.size(), 0.0f);
    for (std::size_t c = 0; !mix.empty() && c < longer.size(); ++c) {
      // Both sizes are even, so wrapping around keeps left on left and right on right.
      longer[c] = mix[c % mix.size()];
    }
    mix = std::move(longer);
  }
  for (std::size_t c = 0; c < mix.size(); ++c) {
    mix[c] += volume * track[c % track.size()];
  }
}

std::vector<std::uint8_t> TitleMusicWavBytes(const std::vector<float>& mix, int rate) {
  const float gain = Gain(mix);
  const std::size_t fade = static_cast<std::size_t>(std::max(rate, 0) / 100);
  const std::size_t frames = mix.size() / 2;
  const auto data_size = static_cast<std::uint32_t>(frames * 4);
  const auto sample_rate = static_cast<std::uint32_t>(rate);
  std::vector<std::uint8_t> wav;
  wav.reserve(44 + data_size);
  PutTag(wav, "RIFF");
  // The RIFF size leaves out its own 8 bytes, hence 36 of the 44 header bytes.
  PutLe32(wav, data_size + 36);
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  PutLe32(wav, 16);
  PutLe16(wav, 1);
  PutLe16(wav, 2);
  PutLe32(wav, sample_rate);
  PutLe32(wav, sample_rate * 4);
  PutLe16(wav, 4);
  PutLe16(wav, 16);
  PutTag(wav, "data");
  PutLe32(wav, data_size);
  for (std::size_t i = 0; i < frames; ++i) {
    float g = gain;
    if (i < fade) {
      g *= static_cast<float>(i) / static_cast<float>(fade);
    }
    // At 48000 Hz the fade is 480 frames and the last frame plays at 1/480 of the gain. With a
    // fade of 0 neither branch runs, so nothing divides by zero.
    if (frames - i < fade) {
      g *= static_cast<float>(frames - i) / static_cast<float>(fade);
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
      PutLe16(wav, static_cast<std::uint16_t>(ToPcm(mix[i * 2 + channel] * g)));
    }
  }
  return wav;
}

}  // namespace brightkins
