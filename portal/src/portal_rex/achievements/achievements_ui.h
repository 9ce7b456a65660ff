#pragma once

// The game's achievements on screen: the "Achievement unlocked" toast the SDK
// shows for every unlock, and the full-screen list of every achievement (F7,
// or the Game page's row), the unlocked ones first, newest first. Here: the
// list, and the module state it shares with the toast (achievement_toast.h)
// and the launcher's export (achievement_export.h).
//
// One process-wide module state, set once by InitAchievementsUi. Everything
// but the toast's Enqueue runs on the UI thread.

#include <cstdint>
#include <functional>

#include "portal_rex/settings/settings_model.h"
#include "rex/runtime.h"
#include "rex/system/achievement_manager.h"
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

// The Game page's row that toggles the list.
Setting AchievementsSetting();

// Nanoseconds of the monotonic clock the toast and the list run on; an empty
// clock restores the steady clock. Tests only.
void SetAchievementsUiClock(std::function<std::int64_t()> clock);

}  // namespace brightkins
