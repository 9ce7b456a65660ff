#pragma once

// The portal menu on a real window, presenter and drawer with the game's
// fonts, for tests that keep what it draws as a picture. The menu is
// registered; the portal is the test's to install.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "portal/brightkin_catalog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "simulated_clock.h"
#include "temp_dir.h"

namespace dawn::test {

class MenuScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Frame();
  // The language and the software portal with the first game's figures.
  void InstallSoftwarePortal(bool german);
  // A figure file of the catalogue entry placed into the slot.
  void Place(int slot, const brightkins::portal::BrightkinInfo& figure);
  // Keeps the last frame as test-artifacts/portal_menu/<name>.png.
  void Save(const std::string& name);

  TempDir temp_;
  SimulatedClock clock_;
  rex::ui::WindowedAppContext context_;
  std::unique_ptr<rex::ui::Window> window_;
  std::unique_ptr<rex::ui::Presenter> presenter_;
  std::unique_ptr<rex::ui::ImmediateDrawer> immediate_;
  std::unique_ptr<rex::ui::ImGuiDrawer> drawer_;
};

}  // namespace dawn::test
