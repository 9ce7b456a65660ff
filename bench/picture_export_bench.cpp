// The launcher's picture export of the whole demo catalogue: the program run
// as the launcher starts it (export_pictures, headless, the demo game and one
// figure of the user, the title paced as the game is), timed from start to its
// own end.
//
// Most of the run is the export's fixed pauses, which wait for the game
// content to load: 10 s before the first pass, 2 s after every pass; how many
// passes run depends on when the answers come. The program logs the pauses it
// slept (at debug level), so the run splits into those and the code's own
// time, which should add at most a second to them. The run is made three times
// and judged by the median. Its threads (the UI's, the title's, the export's
// and its encoder) run side by side in the program: scripts/bench gives this
// bench four cores, as on one the export's thread would wait behind the UI's
// frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_game.h"
#include "figure_fixtures.h"
#include "repeated_runs.h"
#include "scratch_path.h"
#include "temp_dir.h"
#include "verdict.h"

namespace {

constexpr double kCodeBarSeconds = 1.0;
constexpr int kRuns = 3;

struct ExportRun {
  double seconds = 0;
  double pause_seconds = -1;
  int exit_code = -1;
};
std::vector<ExportRun> g_runs;

// The pauses the run's log names; negative without the line.
double PauseSecondsLogged(const std::string& log) {
  std::smatch match;
  const std::regex line(R"(Pictures export: (\d+) ms of pauses)");
  return std::regex_search(log, match, line) ? std::stod(match[1].str()) / 1000 : -1;
}

void BM_PictureExport(benchmark::State& state) {
  const dawn::bench::ScratchPath scratch("dawn-picture-export-bench");
  const std::filesystem::path& dir = scratch.path();
  std::string error;
  if (!dawn::demo::WriteDemoGame(dir / "game", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  dawn::test::WriteFileBytes(dir / "home/Documents/Brightkins/Figures/Hero.dump",
                             dawn::test::FileBytes(dawn::test::FixtureFigure(0x0003, 0x0000)));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const dawn::test::ChildResult result = dawn::test::RunChild(
        DAWNRECOMP_EXE,
        {"dawnrecomp", "--game_data_root=" + (dir / "game").string(), "--title_scene=play",
         "--portal_audio=off", "--config_file=" + (dir / "dawnrecomp.toml").string(),
         "--export_pictures=" + (dir / "export").string(), "--log_level=debug"},
        {.working_dir = dir,
         .env = dawn::test::HeadlessRunEnvironment(dir),
         .timeout_seconds = 240});
    const ExportRun run{
        .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        .pause_seconds = PauseSecondsLogged(result.err),
        .exit_code = result.exit_code};
    g_runs.push_back(run);
    state.SetIterationTime(run.seconds);
    state.counters["exit_code"] = run.exit_code;
  }
}
BENCHMARK(BM_PictureExport)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The code's own time of each run; a failed run or one without the pauses' line
// counts as endless, so that a verdict on it is missed.
std::vector<double> CodeSeconds() {
  std::vector<double> seconds;
  for (const ExportRun& run : g_runs) {
    const bool measured = run.exit_code == 0 && run.pause_seconds >= 0;
    std::printf("export run %.1f s (exit code %d): the pauses %.1f s, the code's own time %.2f s\n",
                run.seconds, run.exit_code, run.pause_seconds, run.seconds - run.pause_seconds);
    seconds.push_back(measured ? run.seconds - run.pause_seconds : 1e9);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double code_seconds = dawn::bench::Median(CodeSeconds());
  dawn::bench::PrintVerdict("picture_export", "the code's own time in the export run",
                            "the export's pauses", std::isnan(code_seconds) ? 1e9 : code_seconds,
                            "s", dawn::bench::Goal::kAtMost, kCodeBarSeconds);
  benchmark::Shutdown();
  return 0;
}
