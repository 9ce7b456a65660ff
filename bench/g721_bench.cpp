// Ten minutes of the portal speaker's codes decoded by our decoder and by
// FFmpeg's G.726 decoder in the same run, in the game's 30-byte packets and in
// 4,096-byte ones, where FFmpeg's cost per packet counts for little; the end of
// the run prints our samples per second as a multiple of FFmpeg's for both,
// which should not be below 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "../tests/support/g726_peer.h"
#include "portal/g721_decoder.h"
#include "throughput_reporter.h"
#include "verdict.h"

namespace {

constexpr std::size_t kGamePacket = 30;
constexpr std::size_t kLargePacket = 4096;
constexpr std::size_t kTenMinutesOfCodes = 10 * 60 * 8000 / 2;

const std::vector<std::uint8_t>& TenMinutesOfCodes() {
  static const std::vector<std::uint8_t> codes = [] {
    std::mt19937 random(721);
    std::vector<std::uint8_t> bytes(kTenMinutesOfCodes);
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
  }();
  return codes;
}

// Decodes the ten minutes in packets of state.range(0) bytes, with a fresh
// decoder per run.
template <typename Decoder, typename Decode>
void DecodeTenMinutes(benchmark::State& state, Decode decode) {
  const std::span<const std::uint8_t> codes = TenMinutesOfCodes();
  const auto packet = static_cast<std::size_t>(state.range(0));
  std::vector<std::int16_t> samples;
  for (auto _ : state) {
    Decoder decoder;
    for (std::size_t start = 0; start < codes.size(); start += packet) {
      samples.clear();
      decode(decoder, codes.subspan(start, std::min(packet, codes.size() - start)), samples);
      benchmark::DoNotOptimize(samples.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * codes.size()));
}

void BM_G721DecoderOurs(benchmark::State& state) {
  DecodeTenMinutes<brightkins::portal::G721Decoder>(
      state, [](auto& decoder, auto codes, auto& samples) { decoder.DecodeBytes(codes, samples); });
}

void BM_G721DecoderFfmpeg(benchmark::State& state) {
  DecodeTenMinutes<dawn::test::FfmpegG726Decoder>(
      state, [](auto& decoder, auto codes, auto& samples) { decoder.Decode(codes, samples); });
}

BENCHMARK(BM_G721DecoderOurs)->Arg(kGamePacket)->Arg(kLargePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G721DecoderFfmpeg)->Arg(kGamePacket)->Arg(kLargePacket)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  dawn::bench::ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::size_t packet : {kGamePacket, kLargePacket}) {
    const std::string suffix = "/" + std::to_string(packet);
    const double ours = reporter.BytesPerSecond("BM_G721DecoderOurs" + suffix);
    const double ffmpeg = reporter.BytesPerSecond("BM_G721DecoderFfmpeg" + suffix);
    const double ratio = ours > 0 && ffmpeg > 0 ? ours / ffmpeg : 0.0;
    std::printf(
        "G.721, ten minutes in %zu-byte packets: %.1f M samples/s beside FFmpeg %.1f M "
        "samples/s, %.3fx\n",
        packet, ours / 1e6, ffmpeg / 1e6, ratio);
    const std::string figure = "samples/s, " + std::to_string(packet) + "-byte packets";
    dawn::bench::PrintVerdict("g721", figure.c_str(), "FFmpeg's G.726 decoder", ratio, "x",
                              dawn::bench::Goal::kAtLeast, 1.0);
  }
  benchmark::Shutdown();
  return 0;
}
