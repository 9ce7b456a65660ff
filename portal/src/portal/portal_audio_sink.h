#pragma once

// Where a software portal sends the speaker sound the game streams to it.

#include <cstdint>
#include <span>

namespace brightkins::portal {

class PortalAudioSink {
 public:
  virtual ~PortalAudioSink() = default;
  // Plays signed 16-bit mono samples at 8,000 Hz.
  virtual void Submit(std::span<const std::int16_t> samples) = 0;
};

}  // namespace brightkins::portal
