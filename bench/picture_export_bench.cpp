// The launcher's picture export of the whole demo catalogue: the program run
// as the launcher starts it (export_pictures, headless, the demo game and one
// figure of the user), timed from start to its own end, against the 180 s after
// which its watchdog gives up.
//
// Most of the run is the export's fixed pauses, which wait for the game
// content to load: 10 s before the first pass, 2 s after every pass; the
// figure passes end after five empty answers once pictures came (the demo
// covers only part of the catalogue, so the missing list never empties), the
// hat passes after three. That alone is at least 30 s, so the run cannot come
// under 10 % of the watchdog's limit however fast the work is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "demo_game.h"
#include "figure_fixtures.h"
#include "scratch_path.h"
#include "temp_dir.h"
#include "verdict.h"

namespace {

constexpr double kWatchdogSeconds = 180;
constexpr double kFixedPauseSeconds = 10 + 6 * 2 + 4 * 2;

double g_export_seconds = 0;
int g_exit_code = -1;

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
    const dawn::test::ChildResult result =
        dawn::test::RunChild(DAWNRECOMP_EXE,
                             {"dawnrecomp", "--game_data_root=" + (dir / "game").string(),
                              "--title_scene=play", "--title_paced=false", "--portal_audio=off",
                              "--config_file=" + (dir / "dawnrecomp.toml").string(),
                              "--export_pictures=" + (dir / "export").string()},
                             {.working_dir = dir,
                              .env = {{"SDL_VIDEODRIVER", "dummy"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      {"HOME", (dir / "home").string()},
                                      {"XDG_DATA_HOME", (dir / "data").string()},
                                      {"XDG_CONFIG_HOME", (dir / "config").string()}},
                              .timeout_seconds = 240});
    g_export_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_exit_code = result.exit_code;
    state.SetIterationTime(g_export_seconds);
  }
  state.counters["exit_code"] = g_exit_code;
}
BENCHMARK(BM_PictureExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "export run %.1f s (exit code %d) of the watchdog's %.0f s; the fixed pauses "
      "alone are at least %.0f s (%.1f %%)\n",
      g_export_seconds, g_exit_code, kWatchdogSeconds, kFixedPauseSeconds,
      100 * kFixedPauseSeconds / kWatchdogSeconds);
  const double share = g_exit_code == 0 ? 100 * g_export_seconds / kWatchdogSeconds : 100;
  dawn::bench::PrintVerdict("picture_export", "export run's share of the 180 s watchdog", share,
                            "%", dawn::bench::Goal::kAtMost, 10.0);
  benchmark::Shutdown();
  return 0;
}
