// Untiling and decoding a tiled 1024 x 1024 texture of each block format, beside
// memcpy of the same number of bytes (the decoded picture's 4 MiB) in the same
// run; the end of the run prints each decoder's throughput as a share of memcpy's.
// The former decoder, which walked the tiled layout in output order pixel by
// pixel, reached 0.05x memcpy's throughput here for DXT1 and 0.03x for
// DXT4/5; the target for both is 0.15x. The portable decoder, which runs
// where the processor lacks SSSE3, is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/xbox_texture.h"
#include "throughput_reporter.h"
#include "verdict.h"
#include "xbox_texture_encoder.h"

namespace {

constexpr std::int32_t kSide = 1024;
constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 4;

// Soft shapes with noise, so every block has colours and alpha of its own.
brightkins::FigureImage Picture() {
  brightkins::FigureImage picture{kSide, kSide, std::vector<std::uint8_t>(kPictureBytes)};
  std::mt19937 engine(11);
  for (std::size_t y = 0; y < kSide; ++y) {
    for (std::size_t x = 0; x < kSide; ++x) {
      std::uint8_t* pixel = picture.pixels.data() + (y * kSide + x) * 4;
      pixel[0] = static_cast<std::uint8_t>(x / 4 + engine() % 16);
      pixel[1] = static_cast<std::uint8_t>(y / 4 + engine() % 16);
      pixel[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      pixel[3] = static_cast<std::uint8_t>((x + y) / 8);
    }
  }
  return picture;
}

const std::vector<std::uint8_t>& Encoded(std::int32_t format) {
  static std::map<std::int32_t, std::vector<std::uint8_t>> encoded;
  auto found = encoded.find(format);
  if (found == encoded.end()) {
    found = encoded.emplace(format, dawn::demo::EncodeXboxTexture(Picture(), format, true)).first;
  }
  return found->second;
}

// Arguments: the format, then 0 for the fastest decoder or 1 for the portable one.
void BM_Decode(benchmark::State& state) {
  const auto format = static_cast<std::int32_t>(state.range(0));
  const auto decoder = state.range(1) == 0 ? dawnrecomp::XboxTextureDecoder::kFastest
                                           : dawnrecomp::XboxTextureDecoder::kPortable;
  const std::vector<std::uint8_t>& data = Encoded(format);
  for (auto _ : state) {
    auto picture = dawnrecomp::DecodeXboxTexture(data.data(), data.size(), kSide, kSide, format,
                                                 true, decoder);
    benchmark::DoNotOptimize(picture);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> source(kPictureBytes, 0x5A);
  for (auto _ : state) {
    // A fresh destination each time, as the decoder allocates its picture.
    std::vector<std::uint8_t> destination(kPictureBytes);
    std::memcpy(destination.data(), source.data(), kPictureBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)
    ->ArgsProduct({{dawnrecomp::kXboxDxt1, dawnrecomp::kXboxDxt23, dawnrecomp::kXboxDxt45}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  dawn::bench::ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using dawn::bench::Goal;
  using dawn::bench::PrintVerdict;
  const double dxt1 =
      reporter.PrintRatio("DXT1 tiled 1024x1024", "BM_Decode/0/0", "BM_Memcpy", "memcpy");
  reporter.PrintRatio("DXT2/3 tiled 1024x1024", "BM_Decode/1/0", "BM_Memcpy", "memcpy");
  const double dxt45 =
      reporter.PrintRatio("DXT4/5 tiled 1024x1024", "BM_Decode/2/0", "BM_Memcpy", "memcpy");
  reporter.PrintRatio("DXT1 portable decoder", "BM_Decode/0/1", "BM_Memcpy", "memcpy");
  reporter.PrintRatio("DXT4/5 portable decoder", "BM_Decode/2/1", "BM_Memcpy", "memcpy");
  PrintVerdict("xbox_texture", "DXT1 decode", "memcpy", dxt1, "x", Goal::kAtLeast, 0.15);
  PrintVerdict("xbox_texture", "DXT4/5 decode", "memcpy", dxt45, "x", Goal::kAtLeast, 0.15);
  benchmark::Shutdown();
  return 0;
}
