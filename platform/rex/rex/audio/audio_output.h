#pragma once

// The game's audio volume. The title's audio output multiplies every sample by
// it; it takes effect on the next buffer.

#include <cstddef>
#include <cstdint>

namespace rex::audio {

// Clamped to 0..1; from any thread.
void SetOutputGain(float gain);
float GetOutputGain();

// Applies the gain to 16-bit samples in place (the title's output path).
void ApplyOutputGain(std::int16_t* samples, std::size_t count);

}  // namespace rex::audio
