// One frame of the open portal menu on its largest page (every game of the
// demo catalogue shown, the tab with the most cards selected), beside an empty
// ImGui frame of the same drawer: the menu's own share of a frame's CPU time.
// Target: at most 0.25 ms per frame, 1.5% of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/services.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"
#include "time_reporter.h"
#include "verdict.h"

namespace {

void BM_EmptyImGuiFrame(benchmark::State& state) {
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr);
  for (auto _ : state) {
    drawer.BuildFrame();
  }
}
BENCHMARK(BM_EmptyImGuiFrame)->Unit(benchmark::kMicrosecond);

// The menu of player 2 (nothing lifted, so it shows at once) on the tab with
// the most cards, past its fade-in.
void BM_PortalMenuFrame(benchmark::State& state) {
  const std::filesystem::path figures =
      std::filesystem::temp_directory_path() / "dawn_portal_menu_frame_bench";
  std::filesystem::create_directories(figures);
  rex::cvar::SetFlagByName("portal_audio", "off");
  rex::cvar::SetFlagByName("portal_figures_dir", figures.string());
  rex::cvar::SetFlagByName("portal_menu_games", "");
  rex::cvar::SetFlagByName("portal_menu_hidden_categories", "");
  rex::ui::WindowedAppContext context;
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr);
  brightkins::InstallPortal(figures);
  brightkins::RegisterPortalMenu(&drawer, &context, nullptr);
  brightkins::OpenMenu(0, 1, true, false);
  brightkins::PortalMenuDialog* menu = brightkins::MenuState().current_menu;
  if (menu == nullptr) {
    state.SkipWithError("the menu did not open");
    return;
  }
  std::size_t most = 0;
  for (std::size_t tab = 0; tab < menu->pages.tabs.size(); ++tab) {
    std::size_t cards = 0;
    for (const auto& category : menu->pages.tabs[tab].categories) {
      cards = std::max(cards, category.size());
    }
    if (cards > most) {
      most = cards;
      menu->tab = tab;
    }
  }
  state.counters["cards"] = static_cast<double>(most);
  for (auto _ : state) {
    drawer.BuildFrame();
  }
  brightkins::ShutdownPortalMenu();
  std::filesystem::remove_all(figures);
}
BENCHMARK(BM_PortalMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  dawn::bench::InitializeRepeated(&argc, &argv);
  dawn::bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using Clock = dawn::bench::TimeReporter::Clock;
  const double empty_ms = reporter.Time("BM_EmptyImGuiFrame", Clock::kProcessor) / 1e3;
  const double menu_ms = reporter.Time("BM_PortalMenuFrame", Clock::kProcessor) / 1e3;
  std::printf("empty ImGui frame %.3f ms, portal menu frame %.3f ms\n", empty_ms, menu_ms);
  dawn::bench::PrintVerdict("portal_menu_frame", "CPU time per menu frame", "empty ImGui frame",
                            menu_ms, "ms", dawn::bench::Goal::kAtMost, 0.25);
  benchmark::Shutdown();
  return 0;
}
