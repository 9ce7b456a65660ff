// Listing and reading a figures folder of 5,000 figure files in nested folders,
// beside `find -name '*.dump'` plus reading the same files, in the same run. The
// folder is written once under the temporary folder, read with a warm page
// cache and removed at the end; the end of the run prints our time as a
// multiple of the peer's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/figure_dump.h"
#include "portal/figure_file.h"
#include "portal/figure_file_io.h"
#include "portal/figure_lists.h"
#include "scratch_path.h"
#include "time_reporter.h"
#include "verdict.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFileCount = 5000;

// Six series folders with four sub-folders each, plus files at the top; figures
// cycle through the catalogue so that every file has a name to look up.
void WriteFigureFiles(const fs::path& root) {
  const auto catalog = brightkins::portal::BrightkinCatalog();
  const std::array<const char*, 7> groups = {"",           "Dawnrise",  "Tallhold",  "Mixmorph",
                                             "Cagewarden", "Wheelborn", "Dreamforge"};
  for (int i = 0; i < kFileCount; ++i) {
    const auto& record = catalog[static_cast<std::size_t>(i) % catalog.size()];
    auto dir = root / groups[static_cast<std::size_t>(i) % groups.size()];
    if (i % groups.size() != 0) {
      dir /= "box " + std::to_string(i % 4);
    }
    fs::create_directories(dir);
    const auto dump = brightkins::portal::MakeBlankFigure(record.toy_id, record.variant,
                                                          static_cast<std::uint32_t>(i));
    brightkins::portal::SaveFigureFile(dir / ("figure " + std::to_string(i) + ".dump"), dump);
  }
}

const fs::path* g_folder = nullptr;

const fs::path& Folder() {
  return *g_folder;
}

// One listing; false when it missed a file.
bool ListOnce() {
  const auto entries = brightkins::portal::ListFigureDumps(Folder());
  benchmark::DoNotOptimize(entries.data());
  return entries.size() == kFileCount;
}

// The listing's own walk and reads alone, without naming, grouping and sorting
// the entries: how much of the listing's time is the system's.
bool WalkAndReadOnce() {
  int read_files = 0;
  brightkins::portal::DumpBlocks dumps;
  brightkins::portal::file_io::WalkFigureFiles(
      Folder(), dumps, [&](brightkins::portal::file_io::WalkedFigureFile& file) {
        read_files += file.dump ? 1 : 0;
      });
  return read_files == kFileCount;
}

// The peer: find lists the files, then each listed file is read whole.
bool FindAndReadOnce() {
  const std::string command = "find '" + Folder().string() + "' -name '*.dump'";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> paths;
  std::array<char, 4096> line{};
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string path(line.data());
    path.pop_back();
    paths.push_back(std::move(path));
  }
  pclose(pipe);
  std::array<char, 1024> bytes{};
  std::size_t read_files = 0;
  for (const auto& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    read_files += read(fd, bytes.data(), bytes.size()) == 1024 ? 1 : 0;
    close(fd);
  }
  benchmark::DoNotOptimize(bytes.data());
  return read_files == kFileCount;
}

template <bool (*kOnce)(), const char* kMissed>
void BM_Run(benchmark::State& state) {
  for (auto _ : state) {
    if (!kOnce()) {
      state.SkipWithError(kMissed);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFileCount);
}

constexpr char kListMissed[] = "the list is not complete";
constexpr char kWalkMissed[] = "the walk did not read every file";
constexpr char kFindMissed[] = "find did not list every file";

double SecondsOf(bool (*once)(), bool& complete) {
  const auto start = std::chrono::steady_clock::now();
  complete = once() && complete;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The verdict's figure: a listing and the peer's run one right after the other,
// in turns which goes first, and the ratio of each pair kept. The machine's
// speed moves within a second by a tenth and more; a pair meets one moment, so
// the median of the pairs' ratios follows the code, where the ratio of the two
// benchmarks' medians moves with the moments each happened to meet.
std::vector<double> g_pair_ratios;

void BM_ListingBesideFind(benchmark::State& state) {
  bool complete = true;
  for (auto _ : state) {
    const bool peer_first = g_pair_ratios.size() % 2 == 0;
    const double first = SecondsOf(peer_first ? FindAndReadOnce : ListOnce, complete);
    const double second = SecondsOf(peer_first ? ListOnce : FindAndReadOnce, complete);
    g_pair_ratios.push_back(peer_first ? second / first : first / second);
  }
  if (!complete) {
    g_pair_ratios.clear();
    state.SkipWithError("a run missed a file");
  }
}

}  // namespace

// Many short repetitions, shuffled, for the table's times.
constexpr int kShortRepetitions = 27;
constexpr double kShortRepetitionSeconds = 0.05;
constexpr int kPairs = 151;

BENCHMARK(BM_Run<FindAndReadOnce, kFindMissed>)
    ->Name("BM_FindAndRead")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Run<ListOnce, kListMissed>)
    ->Name("BM_ListFigureDumps")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Run<WalkAndReadOnce, kWalkMissed>)
    ->Name("BM_WalkAndRead")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListingBesideFind)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kPairs)
    ->Repetitions(1);

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv, kShortRepetitions, kShortRepetitionSeconds);
  const dawn::bench::ScratchPath folder("dawn-figure-list-bench");
  WriteFigureFiles(folder.path());
  g_folder = &folder.path();
  dawn::bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ratio = dawn::bench::Median(g_pair_ratios);
  std::printf("Listing 5,000 figure files: %.2fx the time of find plus reading them\n", ratio);
  std::printf("Of which the walk and the reads alone: %.2fx\n",
              reporter.Ratio("BM_WalkAndRead/real_time", "BM_FindAndRead/real_time",
                             dawn::bench::TimeReporter::Clock::kReal));
  dawn::bench::PrintVerdict("figure_list", "listing 5,000 figure files", "find + reading them",
                            ratio, "x", dawn::bench::Goal::kAtMost, 1.0);
  benchmark::Shutdown();
  return 0;
}
