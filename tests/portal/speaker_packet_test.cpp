/*
 * Checks both directions of speaker audio: game packets decoded into samples, and samples packed
 * into 64-byte packets. Decoding fills a buffer that the caller then submits to a sink, and the
 * decoder carries its state from packet to packet. Packing keeps an incomplete packet in a state
 * object between calls and invokes a callback for each full one.
 */
#include "portal/speaker_packet.h"

#include <gtest/gtest.h>

#include <numeric>

#include "portal/portal_audio_sink.h"
#include "portal_rex/front/sdl_audio_sink.h"
#include "speaker_test_support.h"

namespace brightkins::portal {
namespace {

std::vector<std::uint8_t> SpeakerPacketOf(std::size_t body_size) {
  std::vector<std::uint8_t> packet = {0x0B, 0x17};
  for (std::size_t i = 0; i < body_size; ++i) {
    // The cast keeps the low eight bits, so the pattern wraps: at i = 5 the value 268 becomes 12.
    packet.push_back(static_cast<std::uint8_t>(0x31 * i + 0x17));
  }
  return packet;
}

class RecordingSink : public PortalAudioSink {
 public:
  void Submit(std::span<const std::int16_t> samples) override {
    // Copies the samples, because the span points into a buffer that belongs to the caller.
    blocks.emplace_back(samples.begin(), samples.end());
  }
  std::vector<std::vector<std::int16_t>> blocks;
};

// What the portal handler does with a game packet: speaker audio is decoded
// into its buffer and handed on whole; anything else is not audio.
TEST(SpeakerAudioPacket, DecodesIntoTheSinkWithTwoSamplesPerCodeByte) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> packet;
    bool audio;
    std::size_t samples;
  };
  // Each body byte holds two four-bit codes, so 30 body bytes give 60 samples. A packet needs the
  // 0x0B, 0x17 header and at least one body byte to count as audio.
  const std::vector<Case> cases = {
      {"header only", {0x0B, 0x17}, false, 0},
      {"shortest", SpeakerPacketOf(1), true, 2},
      {"odd body", SpeakerPacketOf(7), true, 14},
      {"the game's 32 bytes", SpeakerPacketOf(30), true, 60},
      {"oversized", SpeakerPacketOf(101), true, 202},
      {"a command", {0x0B, 0x14, 'M', 0, 0}, false, 0},
      {"another report", {0x0C, 0x17, 0x21}, false, 0},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    G721Decoder decoder;
    // Old contents show whether the buffer is replaced by accepted audio and left alone by a
    // refused packet.
    std::vector<std::int16_t> buffer = {1, 2, 3};
    RecordingSink sink;
    const bool audio = DecodeSpeakerAudioPacket(test_case.packet, decoder, buffer);
    EXPECT_EQ(audio, test_case.audio);
    if (audio) {
      sink.Submit(buffer);
      ASSERT_EQ(sink.blocks.size(), 1U);
      EXPECT_EQ(sink.blocks[0].size(), test_case.samples);
      // Decoding changes the decoder's state, so the expected samples need a fresh decoder instead
      // of the one just used.
      G721Decoder reference;
      std::vector<std::int16_t> expected;
      reference.DecodeBytes(std::span(test_case.packet).subspan(2), expected);
      EXPECT_EQ(sink.blocks[0], expected);
    } else {
      EXPECT_EQ(buffer, (std::vector<std::int16_t>{1, 2, 3}));
    }
  }
}

// The PC sink takes any block size and passes it on in chunks of at most 64.
TEST(SpeakerAudioPacket, ReachesThePcSinkInChunksOfAtMost64) {
  std::vector<std::vector<std::int16_t>> chunks;
  brightkins::SdlPortalAudioSink sink(std::make_unique<dawn::test::RecordingOutput>(chunks),
                                      [] { return 1.0; });
  G721Decoder decoder;
  std::vector<std::int16_t> buffer;
  for (const std::size_t body : {1, 30, 101}) {
    ASSERT_TRUE(DecodeSpeakerAudioPacket(SpeakerPacketOf(body), decoder, buffer));
    sink.Submit(buffer);
  }
  std::vector<std::size_t> sizes;
  for (const auto& chunk : chunks) {
    sizes.push_back(chunk.size());
  }
  // The bodies give 2, 60 and 202 samples. The last splits into 64, 64, 64 and 10, and chunks are
  // not joined across Submit calls.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 60, 64, 64, 64, 10}));
}

TEST(PackSpeakerSamples, FillsPacketsOf32SamplesLowByteFirst) {
  std::vector<SpeakerPacket> packets;
  const auto collect = [&packets](const SpeakerPacket& packet) { packets.push_back(packet); };
  SpeakerPackerState state;
  std::vector<std::int16_t> samples(33);
  // Sample i holds i - 2, so sample 31 is 29 and sample 32, the one left over, is 30.
  std::iota(samples.begin(), samples.end(), std::int16_t{-2});
  samples[1] = 0x1234;

  PackSpeakerSamples(state, samples, collect);
  ASSERT_EQ(packets.size(), 1U);
  EXPECT_EQ(state.count, 1U);
  // -2 is 0xFFFE in 16 bits, and its low byte comes first.
  EXPECT_EQ(packets[0][0], 0xFE);
  EXPECT_EQ(packets[0][1], 0xFF);
  EXPECT_EQ(packets[0][2], 0x34);
  EXPECT_EQ(packets[0][3], 0x12);
  EXPECT_EQ(packets[0][62], 29);
  EXPECT_EQ(packets[0][63], 0);

  // The kept sample opens the next packet, which 31 more complete.
  PackSpeakerSamples(state, std::vector<std::int16_t>(30, 7), collect);
  EXPECT_EQ(packets.size(), 1U);
  PackSpeakerSamples(state, std::vector<std::int16_t>(1, 7), collect);
  ASSERT_EQ(packets.size(), 2U);
  EXPECT_EQ(state.count, 0U);
  EXPECT_EQ(packets[1][0], 30);
  EXPECT_EQ(packets[1][2], 7);
}

TEST(PackSpeakerSamples, AnEmptyCallbackThrowsOnceAPacketIsFull) {
  SpeakerPackerState state;
  // 31 samples leave the packet one short, so the callback is not reached; the next sample
  // completes it, and calling an empty std::function throws.
  EXPECT_NO_THROW(PackSpeakerSamples(state, std::vector<std::int16_t>(31), nullptr));
  EXPECT_THROW(PackSpeakerSamples(state, std::vector<std::int16_t>(1), nullptr),
               std::bad_function_call);
}

}  // namespace
}  // namespace brightkins::portal
