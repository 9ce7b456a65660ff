// The portal front as the game drives it: one command round trip through the
// handler (write a query, read its reply), and one block write with its
// save-back to the figure file. A real USB portal answers in about 1 ms per report, so a round trip
// should cost at most a hundredth of that. The block write's cost on the game's
// thread should stay under 20 us at the 99th percentile, set beside a save of
// the figure file on that thread (what a block write cost before the writer
// thread), and the written image should be in the file within 50 ms. The
// writer thread runs beside the game's, as in the program: scripts/bench gives
// this bench two cores, so that the writer's work and its disk's completions
// are not counted on the game's thread.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "portal/figure_file.h"
#include "portal_rex/front/portal_rex.h"
#include "rex/logging.h"
#include "scratch_path.h"
#include "time_reporter.h"
#include "verdict.h"

namespace {

using Packet = std::array<std::uint8_t, 32>;
using Clock = std::chrono::steady_clock;
using dawn::bench::Goal;
using dawn::bench::PrintVerdict;

constexpr int kSaveBackBlock = 20;

const std::filesystem::path* g_folder = nullptr;

std::filesystem::path FigureFile() {
  return *g_folder / "figure.dump";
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

// An installed software portal, activated by the game, with a figure file in slot 0.
void SetUpRoad() {
  static const bool ready = [] {
    rex::SetLogLevel(spdlog::level::warn);
    rex::cvar::SetFlagByName("portal_audio", "off");
    brightkins::InstallPortal(*g_folder / "Figures");
    brightkins::portal::SaveFigureFile(FigureFile(), brightkins::portal::MakeBlankFigure(1, 0, 1));
    brightkins::PlaceFigureFile(0, FigureFile());
    RoundTrip(Packet{0x0B, 0x14, 'A', 0x01});
    return true;
  }();
  benchmark::DoNotOptimize(ready);
}

Packet BlockWrite(std::uint8_t value) {
  return Packet{0x0B, 0x14, 'W', 0x00, kSaveBackBlock, value};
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
    RoundTrip(BlockWrite(value++));
  }
  brightkins::FlushFigureWrites();
}
BENCHMARK(BM_BlockWriteWithSaveBack)->Unit(benchmark::kMicrosecond);

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[index];
}

// Block writes at about the game's pace, each timed on the game's thread.
std::vector<double> GameThreadWriteTimes(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    RoundTrip(BlockWrite(static_cast<std::uint8_t>(i)));
    times.push_back(Microseconds(Clock::now() - start));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  brightkins::FlushFigureWrites();
  return times;
}

// The former road: the whole figure file saved on the game's thread.
std::vector<double> SynchronousSaveTimes(int count) {
  const brightkins::portal::FigureDump image = brightkins::portal::MakeBlankFigure(1, 0, 2);
  const std::filesystem::path file = *g_folder / "synchronous.dump";
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    brightkins::portal::SaveFigureFile(file, image);
    times.push_back(Microseconds(Clock::now() - start));
  }
  return times;
}

// From a block write to its bytes being in the figure file, watched by reading
// the file every 100 us.
std::vector<double> TimesToDisk(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto mark = static_cast<std::uint8_t>(0x80 + i);
    const Clock::time_point start = Clock::now();
    RoundTrip(BlockWrite(mark));
    for (;;) {
      const auto image = brightkins::portal::LoadFigureFile(FigureFile());
      if (image && (*image)[16 * kSaveBackBlock] == mark) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    times.push_back(Microseconds(Clock::now() - start));
  }
  return times;
}

// The median of the rounds' 99th percentiles: one burst of the machine's other
// work lifts one round's tail, not the verdict.
double MedianRoundP99(const std::vector<std::vector<double>>& rounds) {
  std::vector<double> tails;
  for (const auto& round : rounds) {
    tails.push_back(Percentile(round, 0.99));
  }
  return dawn::bench::Median(tails);
}

void ReportSaveBack() {
  SetUpRoad();
  std::vector<std::vector<double>> rounds;
  std::vector<double> game;
  for (int round = 0; round < dawn::bench::kRepetitions; ++round) {
    rounds.push_back(GameThreadWriteTimes(1000));
    game.insert(game.end(), rounds.back().begin(), rounds.back().end());
  }
  const std::vector<double> synchronous = SynchronousSaveTimes(200);
  const std::vector<double> to_disk = TimesToDisk(50);
  const double game_p99 = MedianRoundP99(rounds);
  const double synchronous_p99 = Percentile(synchronous, 0.99);
  std::printf(
      "Block write on the game's thread: p50 %.1f us, p99 %.1f us (median of %zu rounds), max "
      "%.1f us\n",
      Percentile(game, 0.5), game_p99, rounds.size(), Percentile(game, 1.0));
  std::printf("Saving the file on the game's thread instead: p50 %.1f us, p99 %.1f us (%.1fx)\n",
              Percentile(synchronous, 0.5), synchronous_p99, synchronous_p99 / game_p99);
  std::printf("From the block write to the file: p50 %.2f ms, max %.2f ms\n",
              Percentile(to_disk, 0.5) / 1000, Percentile(to_disk, 1.0) / 1000);
  PrintVerdict("portal_rex", "block write on game thread p99", "saving on the game's thread",
               game_p99, "us", Goal::kAtMost, 20.0);
  PrintVerdict("portal_rex", "block write to file max", "none", Percentile(to_disk, 1.0) / 1000,
               "ms", Goal::kAtMost, 50.0);
}

}  // namespace

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  const dawn::bench::ScratchPath folder("dawn-portal-rex-bench");
  std::filesystem::create_directories(folder.path());
  g_folder = &folder.path();
  dawn::bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double round_trip_us =
      reporter.Time("BM_QueryRoundTrip", dawn::bench::TimeReporter::Clock::kProcessor) / 1000;
  std::printf("Query round trip: %.3f us, %.4fx a real portal's 1 ms report\n", round_trip_us,
              round_trip_us / 1000);
  PrintVerdict("portal_rex", "query round trip", "a real portal's 1 ms report",
               round_trip_us * 1000, "ns", Goal::kAtMost, 150.0);
  ReportSaveBack();
  brightkins::FinishFigureWrites();
  benchmark::Shutdown();
  return 0;
}
