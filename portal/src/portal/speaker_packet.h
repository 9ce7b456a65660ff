#pragma once

// The portal speaker's packets: the game's speaker packets (0x0B 0x17 and
// ADPCM codes) decoded to samples, and the 64-byte packets a real portal's
// speaker takes (32 signed 16-bit samples, low byte first, in time order).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "portal/g721_decoder.h"

namespace brightkins::portal {

using SpeakerPacket = std::array<std::uint8_t, 64>;
inline constexpr std::size_t kSamplesPerSpeakerPacket = 32;

// A packet being filled and the count of samples already in it (0 to 31
// between calls).
struct SpeakerPackerState {
  SpeakerPacket packet{};
  std::size_t count = 0;
};

using SpeakerPacketCallback = std::function<void(const SpeakerPacket&)>;

// Appends the samples to the packet being filled and calls on_packet with each
// packet as soon as it holds 32 samples. Nothing is flushed early: samples that
// do not fill a packet wait for the next call. An empty callback throws
// std::bad_function_call once a packet is full.
void PackSpeakerSamples(SpeakerPackerState& state, std::span<const std::int16_t> samples,
                        const SpeakerPacketCallback& on_packet);

// A game packet carrying speaker audio: at least 3 bytes, starting 0x0B 0x17.
bool IsSpeakerAudioPacket(std::span<const std::uint8_t> packet);

// For a speaker audio packet: empties `samples` (keeping its room) and fills it
// with two samples per byte after the two header bytes, low nibble first, and
// returns true. Any other packet leaves everything as it was and returns false.
bool DecodeSpeakerAudioPacket(std::span<const std::uint8_t> packet, G721Decoder& decoder,
                              std::vector<std::int16_t>& samples);

}  // namespace brightkins::portal
