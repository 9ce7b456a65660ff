#pragma once

// The "Achievement unlocked" toast the SDK shows for every unlock. It runs on
// the achievements' module clock (SetAchievementsUiClock); everything but its
// Enqueue runs on the UI thread.

#include <memory>

#include "rex/runtime.h"
#include "rex/ui/achievement_notification_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"

namespace brightkins {

// The toast, hidden until the SDK adds it after an Enqueue; it shows each
// queued unlock for 5.3 s, oldest first, and hides itself when none is left.
// Null when any argument is null. The caller owns it.
std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(
    rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
    rex::Runtime* runtime);

}  // namespace brightkins
