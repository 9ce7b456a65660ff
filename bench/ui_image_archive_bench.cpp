// Scanning inflated picture-archive data: well-formed packages one after the
// other, and crafted data in which every candidate's size claims the rest of
// the data. The scan must stay linear in the data's size for both: the end of
// the run prints the throughput on 16 MiB as a share of that on 1 MiB, which
// stays near 1 for a linear scan (a quadratic one would give 1/16).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/ui_image_archive.h"
#include "game/xbox_texture.h"
#include "strm_archive_writer.h"
#include "throughput_reporter.h"
#include "verdict.h"

namespace {

using dawn::demo::TexturePackage;
using dawn::demo::TexturePackageSpec;

std::vector<std::uint8_t> WellFormed(std::size_t bytes) {
  TexturePackageSpec spec;
  spec.name = "toy_bench_hud";
  spec.width = 64;
  spec.height = 64;
  spec.tiled = false;
  spec.data.assign(dawnrecomp::XboxTextureDataSize(64, 64, spec.format, false).value_or(0), 0x5A);
  const std::string package = TexturePackage(spec);
  std::string contents = dawn::demo::ArchiveContents({});
  while (contents.size() < bytes) {
    contents += package;
  }
  return {contents.begin(), contents.end()};
}

// Magic after magic, each claiming the rest of the data, with the markers of
// a package only at the very end.
std::vector<std::uint8_t> Crafted(std::size_t bytes) {
  std::string contents = dawn::demo::ArchiveContents({});
  const std::size_t first = contents.size();
  while (contents.size() < bytes) {
    contents += std::string(4, '\0') + "APKF";
  }
  contents += std::string("\0name\0GMI\0SYHP", 14) + std::string(16, '\0');
  for (std::size_t at = first; at + 8 <= contents.size() - 30; at += 8) {
    const auto size = static_cast<std::uint32_t>(contents.size() - at - 4);
    for (int i = 0; i < 4; ++i) {
      contents[at + i] = static_cast<char>(size >> (24 - 8 * i));
    }
  }
  return {contents.begin(), contents.end()};
}

void Scan(benchmark::State& state, const std::vector<std::uint8_t>& data) {
  const auto accept = [](std::string_view) { return true; };
  for (auto _ : state) {
    benchmark::DoNotOptimize(dawnrecomp::ScanArchivePackages(data, accept, "bench.str"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_ScanWellFormed(benchmark::State& state) {
  Scan(state, WellFormed(static_cast<std::size_t>(state.range(0))));
}

void BM_ScanCrafted(benchmark::State& state) {
  Scan(state, Crafted(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(BM_ScanWellFormed)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanCrafted)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  dawn::bench::ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"WellFormed", "Crafted"}) {
    const std::string run = std::string("BM_Scan") + kind;
    const std::string label = std::string(kind) + ", 16 MiB beside 1 MiB";
    const double share =
        reporter.PrintRatio(label.c_str(), run + "/16777216", run + "/1048576", "the 1 MiB scan");
    const std::string figure = std::string(kind) + " 16 MiB throughput share of 1 MiB";
    dawn::bench::PrintVerdict("ui_image_archive", figure.c_str(), "the 1 MiB scan", share, "x",
                              dawn::bench::Goal::kAtLeast, 0.5);
  }
  benchmark::Shutdown();
  return 0;
}
