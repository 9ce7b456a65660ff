/*
 * Gives each menu test a known start and puts the flags back afterwards: the constructor records
 * their values and the destructor restores those that differ. In between, a test registers its
 * pages, feeds keys through Hold or Tap and calls Turn, which runs posted tasks, builds one frame
 * and then runs deferred tasks. The menu's state and the flip counter outlive a single test, so
 * both are cleared at the start.
 */
#include "settings_menu_fixture.h"

#include "rex/cvar.h"
#include "rex/ui/binds.h"

namespace dawn::test {

int SettingsMenuTest::fps_flips_ = 0;

SettingsMenuTest::SettingsMenuTest() {
  fps_flips_ = 0;
  rex::ui::RegisterBind("bind_debug_overlay", "F3", "Toggle the frame-rate display",
                        [] { ++fps_flips_; });
  for (const std::string& flag : rex::cvar::ListFlags()) {
    restore_.emplace_back(flag, rex::cvar::GetFlagByName(flag));
  }
  brightkins::settings_menu::MenuState& state = brightkins::settings_menu::State();
  state.saved_values.clear();
  state.changed_values.clear();
  state.values_before.clear();
}

SettingsMenuTest::~SettingsMenuTest() {
  // The menu goes first, so restoring the flags does not happen under an open dialog. The queues
  // are emptied last, while the drawer and the context still exist.
  brightkins::ShutdownSettingsMenu();
  for (const auto& [flag, value] : restore_) {
    if (rex::cvar::GetFlagByName(flag) != value) {
      rex::cvar::SetFlagByName(flag, value);
    }
  }
  context_.ExecutePendingFunctions();
  context_.ExecuteDeferredFunctions();
}

void SettingsMenuTest::Register(std::vector<brightkins::SettingsPage> pages) {
  brightkins::RegisterSettingsMenu(&drawer_, &context_, std::move(pages), settings_file());
}

void SettingsMenuTest::Turn() {
  context_.ExecutePendingFunctions();
  drawer_.BuildFrame();
  context_.ExecuteDeferredFunctions();
}

void SettingsMenuTest::Hold(ImGuiNamedKey key, bool down) {
  // The previous context is put back, so sending a key does not change which one the test has
  // current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(drawer_.context());
  ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, down);
  ImGui::SetCurrentContext(previous);
}

void SettingsMenuTest::Tap(ImGuiNamedKey key) {
  Hold(key, true);
  Turn();
  Hold(key, false);
  Turn();
}

void SettingsMenuTest::Preset(const std::string& flag, const std::string& value) {
  ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)) << flag;
}

}  // namespace dawn::test
