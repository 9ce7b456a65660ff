#pragma once

// The portal menu on a headless ImGui drawer, a UI-thread context the test
// drives, the software portal of the real portal front, and a clock the test
// moves. Each test runs in a process of its own, so the menu's module state
// starts fresh.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/software_portal.h"
#include "portal_rex/portal_menu/dialog.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"
#include "simulated_clock.h"
#include "temp_dir.h"

namespace dawn::test {

// What the portal menu keeps across dialogs (slot owners, providers, the look,
// the picture cache, the item worker), forgotten so that each test starts as the program does.
void ForgetPortalMenuMemory();

void SetFlag(std::string_view name, std::string_view value);

// A catalogue entry by name; fails the test when there is none.
const brightkins::portal::BrightkinInfo& CatalogueFigure(std::string_view name);

// Where the figure list lays out its parts on a 1280 x 720 display, at the UI
// scale the menu takes there (720 / 1080).
struct MenuListLayout {
  static float S(float v) { return v * 720.0f / 1080.0f; }

  explicit MenuListLayout(bool chips);
  // A popup of size centred in the grid's area: its top-left corner.
  ImVec2 PopupMin(ImVec2 size) const;

  ImVec2 column_min, column_max;   // the detail column
  float left, top, right, bottom;  // the card grid's area
};

class PortalMenuFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One turn of the UI thread: posted tasks, a frame, deferred tasks.
  void Frame();
  void Advance(std::int64_t milliseconds) {
    clock_.Advance(std::chrono::milliseconds(milliseconds));
  }
  std::int64_t NowMs() const { return clock_.Now() / 1'000'000; }

  brightkins::portal::SoftwarePortal& Portal() const;
  // Reads the activation's reply, so that status reports follow.
  void ActivatePortal() const;
  // The slot's two status bits in the next status report.
  int NextStatusOf(int slot) const;
  // A figure file of the catalogue entry under the figures folder.
  std::filesystem::path WriteFigureFile(const brightkins::portal::BrightkinInfo& figure,
                                        const std::filesystem::path& relative) const;
  brightkins::PortalMenuDialog* Menu() const;
  // A key event for the next frame.
  void PressKey(ImGuiNamedKey key, bool down);

  TempDir temp_;
  std::filesystem::path figures_;
  // Every flag's value before the test, put back after it.
  std::vector<std::pair<std::string, std::string>> flags_before_;
  SimulatedClock clock_;
  rex::ui::WindowedAppContext context_;
  rex::ui::ImGuiDrawer drawer_{nullptr, nullptr, nullptr};
};

}  // namespace dawn::test
