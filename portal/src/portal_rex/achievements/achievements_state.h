#pragma once

// What the achievements' toast, list and launcher export share: the one
// process-wide module state InitAchievementsUi fills, the clock the toast and
// the list run on, and the full-screen window both draw in. For the
// achievements' own files only.

#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "portal_rex/achievements/achievements_ui.h"

namespace brightkins::achievements_ui {

using Nanoseconds = std::int64_t;

inline constexpr float kFadeSeconds = 0.15f;

struct ModuleState {
  AchievementManagerGetter manager;
  rex::ui::ImGuiDrawer* drawer = nullptr;
  rex::ui::ImmediateDrawer* immediate_drawer = nullptr;
  rex::ui::WindowedAppContext* app_context = nullptr;
  rex::Runtime* runtime = nullptr;
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};
  // Held by the launcher export while it reads the manager or the runtime and
  // by the stop, so the export never touches them once the stop has returned.
  std::mutex export_mutex;
};

ModuleState& State();

// The monotonic clock, or the tests' clock set with SetAchievementsUiClock.
Nanoseconds Now();
float SecondsBetween(Nanoseconds from, Nanoseconds to);

// A window over the whole display that takes neither focus nor navigation.
void BeginFullScreenWindow(const char* name, const ImGuiIO& io, ImGuiWindowFlags flags);

}  // namespace brightkins::achievements_ui
