// Building the font atlas again, as a change of the menus' UI scale does: the
// overlay's ImGui font and the demo game's title and body fonts at the scale
// steps a window from 720 to 2160 lines gives. Such a rebuild runs only in the
// frame after the scale changed; the time here is what that frame pays.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "demo_game.h"
#include "game/game_fonts.h"
#include "portal_rex/menu_look.h"
#include "portal_rex/portal_menu_providers.h"
#include "rex/ui/imgui_drawer.h"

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

}  // namespace

BENCHMARK_MAIN();
