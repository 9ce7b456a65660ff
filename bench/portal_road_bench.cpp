// The game's portal road: one command round trip through the handler (write a
// query, read its reply) and one block write with its save-back to the figure
// file. A real USB portal answers in about 1 ms per report.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>

#include "portal/figure_file.h"
#include "portal_rex/portal_rex.h"
#include "rex/logging.h"

namespace {

using Packet = std::array<std::uint8_t, 32>;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char folder_template[] = "/tmp/portal_road_bench.XXXXXX";
    return std::filesystem::path(mkdtemp(folder_template));
  }();
  return folder;
}

// An installed software portal, activated by the game, with a figure file in slot 0.
void SetUpRoad() {
  static const bool ready = [] {
    rex::SetLogLevel(spdlog::level::warn);
    rex::cvar::SetFlagByName("portal_audio", "off");
    brightkins::InstallPortal(Folder() / "Figures");
    const std::filesystem::path file = Folder() / "figure.dump";
    brightkins::portal::SaveFigureFile(file, brightkins::portal::MakeBlankFigure(1, 0, 1));
    brightkins::PlaceFigureFile(0, file);
    brightkins::WritePortalPacket(Packet{0x0B, 0x14, 'A', 0x01});
    Packet reply{};
    std::uint32_t count = 0;
    std::uint16_t delivered = 0;
    brightkins::ReadPortalPacket(reply, &count, &delivered);
    brightkins::ReadPortalPacket(reply, &count, &delivered);
    return true;
  }();
  benchmark::DoNotOptimize(ready);
}

// The game's write, then its two reads (the reply, then the empty one after it).
void RoundTrip(const Packet& command) {
  brightkins::WritePortalPacket(command);
  Packet reply{};
  std::uint32_t count = 0;
  std::uint16_t delivered = 0;
  brightkins::ReadPortalPacket(reply, &count, &delivered);
  brightkins::ReadPortalPacket(reply, &count, &delivered);
  benchmark::DoNotOptimize(reply);
}

void BM_QueryRoundTrip(benchmark::State& state) {
  SetUpRoad();
  std::uint8_t block = 0;
  for (auto _ : state) {
    RoundTrip(Packet{0x0B, 0x14, 'Q', 0x10, block});
    block = static_cast<std::uint8_t>((block + 1) % 64);
  }
}
BENCHMARK(BM_QueryRoundTrip)->Unit(benchmark::kNanosecond);

void BM_BlockWriteWithSaveBack(benchmark::State& state) {
  SetUpRoad();
  std::uint8_t value = 0;
  for (auto _ : state) {
    RoundTrip(Packet{0x0B, 0x14, 'W', 0x00, 20, value++});
  }
}
BENCHMARK(BM_BlockWriteWithSaveBack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
