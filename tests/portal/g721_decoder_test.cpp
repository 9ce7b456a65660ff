#include "portal/g721_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "g726_peer.h"

namespace brightkins::portal {
namespace {

// The game sends 30 code bytes per speaker packet.
constexpr std::size_t kPacketBody = 30;

std::vector<std::int16_t> DecodeWithOurs(std::span<const std::uint8_t> codes) {
  G721Decoder decoder;
  std::vector<std::int16_t> samples;
  for (std::size_t start = 0; start < codes.size(); start += kPacketBody) {
    decoder.DecodeBytes(codes.subspan(start, std::min(kPacketBody, codes.size() - start)), samples);
  }
  return samples;
}

std::vector<std::int16_t> DecodeWithFfmpeg(std::span<const std::uint8_t> codes) {
  dawn::test::FfmpegG726Decoder decoder;
  std::vector<std::int16_t> samples;
  for (std::size_t start = 0; start < codes.size(); start += kPacketBody) {
    decoder.Decode(codes.subspan(start, std::min(kPacketBody, codes.size() - start)), samples);
  }
  return samples;
}

std::vector<std::uint8_t> Repeated(std::uint8_t byte, std::size_t count) {
  return std::vector<std::uint8_t>(count, byte);
}

// Twelve silent codes: enough for the speed control to reach the fast scale
// factor alone (see MatchesFfmpegSampleForSample).
constexpr std::size_t kLeadingSilenceBytes = 6;

// A tone gliding from 100 Hz to 3,400 Hz over two seconds, after a short
// silence, encoded by FFmpeg's encoder.
std::vector<std::uint8_t> SweptTone(double amplitude) {
  std::vector<std::int16_t> samples(16000 + 400, 0);
  double phase = 0;
  for (std::size_t i = 400; i < samples.size(); ++i) {
    const double t = static_cast<double>(i - 400) / 16000.0;
    phase += 2 * std::numbers::pi * (100.0 + 3300.0 * t) / 8000.0;
    samples[i] = static_cast<std::int16_t>(amplitude * std::sin(phase));
  }
  return dawn::test::FfmpegG726Encode(samples);
}

// Random codes of magnitude 0 to 3 with random signs, two per byte.
std::vector<std::uint8_t> RandomSmallCodes(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  const auto code = [&random] {
    const auto magnitude = static_cast<std::uint8_t>(random() % 4);
    return random() % 2 ? magnitude : static_cast<std::uint8_t>(15 - magnitude);
  };
  std::vector<std::uint8_t> codes = Repeated(0x00, kLeadingSilenceBytes);
  for (std::size_t i = 0; i < count; ++i) {
    codes.push_back(static_cast<std::uint8_t>(code() | (code() << 4)));
  }
  return codes;
}

// The stream cut at `offset`, behind the silence a speaker stream starts with.
std::vector<std::uint8_t> From(const std::vector<std::uint8_t>& codes, std::size_t offset) {
  std::vector<std::uint8_t> cut(kLeadingSilenceBytes + codes.size() - offset, 0x00);
  std::copy(codes.begin() + static_cast<std::ptrdiff_t>(offset), codes.end(),
            cut.begin() + kLeadingSilenceBytes);
  return cut;
}

struct PeerCase {
  const char* name;
  std::vector<std::uint8_t> codes;
};

// FFmpeg mixes the fast and slow scale factors with a rounding of its own
// (it keeps the slow factor's fraction and rounds down, where the
// recommendation rounds the product toward zero), so the two agree only while
// the mix is all fast or all slow. These streams keep it so: they start with
// silence (the factors equal while the speed control climbs) and stay quiet
// (a small scale keeps the speed control at the fast factor). On them every
// sample must match.
TEST(G721Decoder, MatchesFfmpegSampleForSample) {
  const std::vector<PeerCase> cases = {
      {"silence, positive zero codes", Repeated(0x00, 4000)},
      {"silence, negative zero codes", Repeated(0xFF, 4000)},
      {"quiet swept tone", SweptTone(60.0)},
      {"small random codes", RandomSmallCodes(1, 40000)},
      {"small random codes, another seed", RandomSmallCodes(7, 40000)},
      {"swept tone from the middle", From(SweptTone(60.0), 1001)},
      {"random codes from the middle", From(RandomSmallCodes(3, 40000), 20001)},
  };
  for (const PeerCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ASSERT_FALSE(test_case.codes.empty());
    const std::vector<std::int16_t> ours = DecodeWithOurs(test_case.codes);
    const std::vector<std::int16_t> peer = DecodeWithFfmpeg(test_case.codes);
    ASSERT_EQ(ours.size(), 2 * test_case.codes.size());
    ASSERT_EQ(peer.size(), ours.size());
    const auto mismatch = std::mismatch(ours.begin(), ours.end(), peer.begin());
    EXPECT_EQ(mismatch.first, ours.end())
        << "first difference at sample " << (mismatch.first - ours.begin()) << ": ours "
        << *mismatch.first << ", FFmpeg " << *mismatch.second;
  }
}

// Where the mix rounds differently the state drifts apart by a unit at a time;
// on a loud tone, which takes the decoder through the mixed scale factors and
// the speed control, the two must still be the same sound.
TEST(G721Decoder, LoudToneStaysCloseToFfmpeg) {
  const std::vector<std::uint8_t> codes = SweptTone(6000.0);
  const std::vector<std::int16_t> ours = DecodeWithOurs(codes);
  const std::vector<std::int16_t> peer = DecodeWithFfmpeg(codes);
  ASSERT_EQ(ours.size(), peer.size());
  double error_energy = 0;
  double signal_energy = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const double error = ours[i] - peer[i];
    error_energy += error * error;
    signal_energy += static_cast<double>(peer[i]) * peer[i];
  }
  EXPECT_LT(std::sqrt(error_energy / signal_energy), 0.02);
}

// A loud stream drives the reconstructed signal past the 16-bit range once it
// is multiplied by 4: the sample is clamped, where FFmpeg's wraps around.
TEST(G721Decoder, ClampsWhereFfmpegWrapsAround) {
  const std::vector<std::uint8_t> codes = Repeated(0x77, 8);
  const std::vector<std::int16_t> ours = DecodeWithOurs(codes);
  const std::vector<std::int16_t> peer = DecodeWithFfmpeg(codes);
  const auto mismatch = std::mismatch(ours.begin(), ours.end(), peer.begin());
  ASSERT_NE(mismatch.first, ours.end());
  EXPECT_GT(mismatch.first - ours.begin(), 4);
  EXPECT_EQ(*mismatch.first, 32767);
  EXPECT_LT(*mismatch.second, 0) << "FFmpeg's sample is the wrapped form of a too-large one";
}

// The first code after a reset, worked by hand: scale 544, no estimate, so the
// sample is 4 times the inverse quantizer's output for that code.
TEST(G721Decoder, FirstSampleOfEachCodeIsFourTimesTheQuantizedDifference) {
  const std::vector<std::pair<std::uint8_t, std::int16_t>> cases = {
      {0, 0}, {1, 8}, {2, 16}, {3, 24}, {7, 88}, {8, -88}, {12, -24}, {14, -8}, {15, 0},
  };
  for (const auto& [code, sample] : cases) {
    G721Decoder decoder;
    EXPECT_EQ(decoder.DecodeCode(code), sample) << "code " << int{code};
  }
}

TEST(G721Decoder, LowNibbleIsDecodedFirst) {
  G721Decoder by_code;
  const std::vector<std::int16_t> expected = {by_code.DecodeCode(1), by_code.DecodeCode(2)};
  G721Decoder by_byte;
  std::vector<std::int16_t> samples;
  const std::uint8_t body[] = {0x21};
  by_byte.DecodeBytes(body, samples);
  EXPECT_EQ(samples, expected);
}

TEST(G721Decoder, DecodeBytesAppendsToWhatIsThere) {
  G721Decoder decoder;
  std::vector<std::int16_t> samples = {123};
  const std::uint8_t body[] = {0x77, 0x07};
  decoder.DecodeBytes(body, samples);
  ASSERT_EQ(samples.size(), 5U);
  EXPECT_EQ(samples[0], 123);
  EXPECT_EQ(samples[1], 88);
}

TEST(G721Decoder, ResetStartsAgainFromTheInitialState) {
  const std::vector<std::uint8_t> codes = RandomSmallCodes(5, 2000);
  G721Decoder decoder;
  std::vector<std::int16_t> first;
  decoder.DecodeBytes(codes, first);

  std::vector<std::int16_t> without_reset;
  decoder.DecodeBytes(std::span(codes).first(200), without_reset);
  decoder.Reset();
  std::vector<std::int16_t> after_reset;
  decoder.DecodeBytes(codes, after_reset);

  EXPECT_EQ(after_reset, first);
  EXPECT_NE(without_reset, std::vector<std::int16_t>(first.begin(), first.begin() + 400))
      << "the predictor's history must change how the same codes decode";
}

}  // namespace
}  // namespace brightkins::portal
