#include "portal/speaker_packet.h"

namespace brightkins::portal {

void PackSpeakerSamples(SpeakerPackerState& state, std::span<const std::int16_t> samples,
                        const SpeakerPacketCallback& on_packet) {
  for (const std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    state.packet[2 * state.count] = static_cast<std::uint8_t>(bits & 0xFF);
    state.packet[2 * state.count + 1] = static_cast<std::uint8_t>(bits >> 8);
    if (++state.count == kSamplesPerSpeakerPacket) {
      state.count = 0;
      on_packet(state.packet);
    }
  }
}

bool IsSpeakerAudioPacket(std::span<const std::uint8_t> packet) {
  return packet.size() >= 3 && packet[0] == 0x0B && packet[1] == 0x17;
}

bool DecodeSpeakerAudioPacket(std::span<const std::uint8_t> packet, G721Decoder& decoder,
                              std::vector<std::int16_t>& samples) {
  if (!IsSpeakerAudioPacket(packet)) {
    return false;
  }
  samples.clear();
  decoder.DecodeBytes(packet.subspan(2), samples);
  return true;
}

}  // namespace brightkins::portal
