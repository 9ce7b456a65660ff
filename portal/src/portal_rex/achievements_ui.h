#pragma once

// The game's achievements on screen: the "Achievement unlocked" toast the SDK
// shows for every unlock, and the full-screen list of every achievement (F7,
// or the Game page's row), the unlocked ones first, newest first.
//
// One process-wide module state, set once by InitAchievementsUi. Everything
// but the toast's Enqueue runs on the UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "portal_rex/settings_model.h"
#include "rex/runtime.h"
#include "rex/system/achievement_manager.h"
#include "rex/ui/achievement_notification_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace brightkins {

using AchievementManagerGetter = std::function<rex::system::AchievementManager*()>;

// Stores the pointers and the getter (null while the SDK has no kernel state)
// and marks the module ready. A null pointer only keeps the list from opening.
void InitAchievementsUi(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                        rex::ui::WindowedAppContext* app_context, rex::Runtime* runtime,
                        AchievementManagerGetter manager);

// The toast, hidden until the SDK adds it after an Enqueue; it shows each
// queued unlock for 5.3 s, oldest first, and hides itself when none is left.
// Null when any argument is null. The caller owns it.
std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(
    rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
    rex::Runtime* runtime);

// Opens the list, or closes it when one exists. Does nothing before
// InitAchievementsUi, without an achievement manager, or while another menu
// holds the input.
void ToggleAchievementsMenu();

// Marks the module stopped and destroys an open list (giving the input back).
// Safe when nothing was set up.
void StopAchievementsUi();
// Stops the module and forgets what InitAchievementsUi stored, as before it
// ran: not ready and not stopped (the end of a test; the program starts the
// module once).
void ResetAchievementsUi();

// What the launcher's achievement export tells the one who started it, on the
// export's thread. Any member may be empty.
struct AchievementExportReport {
  std::function<void(const std::filesystem::path& file)> file_written;
  std::function<void(const std::filesystem::path& file, std::string_view why)> file_failed;
  // Once, when the export is over: the list written, or given up.
  std::function<void()> ended;
};

// For the launcher: "achievements.txt" in folder (a title line, then one line
// per achievement in the title's order) with the raw picture "ach-<image
// id>.png" of each achievement image beside it. Runs on a detached thread
// that waits (at most about 120 s) until the module is ready and the title
// lists its achievements; a stop ends the wait. Every file is replaced in one
// step, the list after its pictures. Returns at once.
void StartAchievementCache(std::filesystem::path folder, AchievementExportReport report = {});

// The Game page's row that toggles the list.
Setting AchievementsSetting();

}  // namespace brightkins
