// Building the font atlas again, as a change of the menus' UI scale does: the
// demo game's title and body fonts at the scale steps a window from 720 to 2160
// lines gives. Such a rebuild runs only in the frame after the scale changed;
// the time here is what that frame pays. The peer is ImGui's own build of an
// atlas of the same fonts: the TrueType files the game fonts fall back on, at
// the same sizes, with the same characters. The end of the run prints our time
// as a multiple of the peer's at each size. Ours also converts the game's
// glyphs: it adds each as a custom rectangle, packed with the rest, and
// resamples it into the atlas after ImGui's build; at most four times the
// peer's build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_game.h"
#include "game/game_fonts.h"
#include "portal_rex/menu_look/menu_fallback_fonts.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/ui/imgui_drawer.h"
#include "time_reporter.h"
#include "verdict.h"

namespace {

void BM_RebuildMenuFonts(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "dawn_menu_fonts_bench";
  std::string error;
  if (!dawn::demo::WriteDemoGame(folder, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  brightkins::SetGameFonts(dawnrecomp::LoadGameFonts(folder));
  rex::ui::ImGuiDrawerCallbacks callbacks;
  callbacks.configure_fonts = [](ImFontAtlas* atlas) { brightkins::AddPortalMenuFonts(atlas); };
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr, callbacks);
  const float scale = static_cast<float>(state.range(0)) / 1080;
  for (auto _ : state) {
    brightkins::SetUiScale(scale);
    drawer.RebuildFonts();
  }
  brightkins::SetUiScale(1);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RebuildMenuFonts)
    ->Arg(720)
    ->Arg(1080)
    ->Arg(1440)
    ->Arg(2160)
    ->Unit(benchmark::kMillisecond);

// The menus bake their fonts at quarter steps of the scale, 72 and 44 pixels
// at 1, with Latin-1 and the general punctuation from each fallback file.
void BM_ImGuiAtlasBuild(benchmark::State& state) {
  static constexpr ImWchar kMenuRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};
  const brightkins::MenuFallbackFonts files = brightkins::SystemMenuFallbackFonts();
  const float scale = static_cast<float>(state.range(0)) / 1080;
  const float step = std::max(0.25f, std::ceil(scale * 4) / 4);
  ImFontAtlas atlas;
  for (auto _ : state) {
    atlas.Clear();
    atlas.AddFontFromFileTTF(files.title.c_str(), 72 * step, nullptr, kMenuRanges);
    atlas.AddFontFromFileTTF(files.body.c_str(), 44 * step, nullptr, kMenuRanges);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_ImGuiAtlasBuild)
    ->Arg(720)
    ->Arg(1080)
    ->Arg(1440)
    ->Arg(2160)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  dawn::bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const int lines : {720, 1080, 1440, 2160}) {
    const std::string figure = "atlas rebuild, " + std::to_string(lines) + " lines";
    const std::string arg = "/" + std::to_string(lines);
    const double ratio = reporter.Ratio("BM_RebuildMenuFonts" + arg, "BM_ImGuiAtlasBuild" + arg,
                                        dawn::bench::TimeReporter::Clock::kProcessor);
    dawn::bench::PrintVerdict("menu_fonts", figure.c_str(), "ImGui's own atlas build", ratio, "x",
                              dawn::bench::Goal::kAtMost, 4.0);
  }
  benchmark::Shutdown();
  return 0;
}
