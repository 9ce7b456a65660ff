// Any game packet through the speaker path: framing, decoding, packing.
// A speaker packet gives two samples per code byte, the same bytes decode the
// same after a reset, and the packer hands out one packet per 32 samples.

#include <cstdlib>

#include "portal/g721_decoder.h"
#include "portal/speaker_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brightkins::portal;
  const std::span<const std::uint8_t> packet(data, size);
  G721Decoder decoder;
  std::vector<std::int16_t> samples;
  if (!DecodeSpeakerAudioPacket(packet, decoder, samples)) {
    if (IsSpeakerAudioPacket(packet) || !samples.empty()) {
      std::abort();
    }
    return 0;
  }
  if (samples.size() != 2 * (size - 2)) {
    std::abort();
  }
  std::vector<std::int16_t> again;
  decoder.Reset();
  DecodeSpeakerAudioPacket(packet, decoder, again);
  if (again != samples) {
    std::abort();
  }
  SpeakerPackerState packer;
  std::size_t packets = 0;
  PackSpeakerSamples(packer, samples, [&packets](const SpeakerPacket&) { ++packets; });
  if (packets != samples.size() / 32 || packer.count != samples.size() % 32) {
    std::abort();
  }
  return 0;
}
