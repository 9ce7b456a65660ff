/*
 * Holds one process-wide gain in an atomic and scales 16-bit samples by it, reading it once per
 * call.
 */
#include "rex/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace rex::audio {
namespace {

std::atomic<float>& Gain() {
  static std::atomic<float> gain{1.0f};
  return gain;
}

}  // namespace

void SetOutputGain(float gain) {
  // std::clamp would let NaN through, so NaN becomes silence.
  Gain().store(std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f));
}

float GetOutputGain() {
  return Gain().load();
}

void ApplyOutputGain(std::int16_t* samples, std::size_t count) {
  const float gain = GetOutputGain();
  if (gain >= 1.0f) {
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Gain is below 1 here, so the product fits: -32768 at 0.5 gives -16384.
    samples[i] = static_cast<std::int16_t>(std::lround(static_cast<float>(samples[i]) * gain));
  }
}

}  // namespace rex::audio
