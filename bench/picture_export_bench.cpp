// The launcher's picture export of the whole demo catalogue: the program run
// as the launcher starts it (export_pictures, headless, the demo game and one
// figure of the user, the title paced as the game is), timed from start to its
// own end.
//
// Most of the run is the export's fixed pauses, which wait for the game
// content to load: 10 s before the first pass, 2 s after every pass; how many
// passes run depends on when the answers come. The program logs the pauses it
// slept (at debug level), so the run splits into those and the code's own
// time, which should add at most a second to them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include "child_process.h"
#include "demo_game.h"
#include "figure_fixtures.h"
#include "scratch_path.h"
#include "temp_dir.h"
#include "verdict.h"

namespace {

constexpr double kCodeBarSeconds = 1.0;

double g_export_seconds = 0;
double g_pause_seconds = -1;
int g_exit_code = -1;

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
    g_export_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_exit_code = result.exit_code;
    g_pause_seconds = PauseSecondsLogged(result.err);
    state.SetIterationTime(g_export_seconds);
  }
  state.counters["exit_code"] = g_exit_code;
}
BENCHMARK(BM_PictureExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double code_seconds = g_export_seconds - g_pause_seconds;
  std::printf("export run %.1f s (exit code %d): the pauses %.1f s, the code's own time %.2f s\n",
              g_export_seconds, g_exit_code, g_pause_seconds, code_seconds);
  const bool measured = g_exit_code == 0 && g_pause_seconds >= 0;
  dawn::bench::PrintVerdict("picture_export", "the code's own time in the export run",
                            "the export's pauses", measured ? code_seconds : 1e9, "s",
                            dawn::bench::Goal::kAtMost, kCodeBarSeconds);
  benchmark::Shutdown();
  return 0;
}
