#pragma once

// The settings menu on a drawer without a window and a UI-thread context whose
// queues the test runs; the frame-rate display's key is a counting spy.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"
#include "temp_dir.h"

namespace dawn::test {

class SettingsMenuTest : public ::testing::Test {
 protected:
  SettingsMenuTest();
  ~SettingsMenuTest() override;

  // Registers the menu with these pages and the fixture's settings file.
  void Register(std::vector<brightkins::SettingsPage> pages);
  // One turn of the UI thread: posted tasks, one drawn frame, deferred tasks.
  void Turn();
  // A key pressed for one frame, then let go for one.
  void Tap(ImGuiNamedKey key);
  void Hold(ImGuiNamedKey key, bool down);
  // Sets a flag as a test's starting point. Every flag is put back after each test.
  void Preset(const std::string& flag, const std::string& value);

  std::filesystem::path settings_file() const { return dir_ / "dawnrecomp.toml"; }
  int fps_flips() const { return fps_flips_; }

  TempDir dir_;
  LogCapture log_;
  rex::ui::ImGuiDrawer drawer_{nullptr, nullptr, nullptr};
  rex::ui::WindowedAppContext context_;

 private:
  static int fps_flips_;
  std::vector<std::pair<std::string, std::string>> restore_;
};

}  // namespace dawn::test
