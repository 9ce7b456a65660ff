/*
 * Connects achievement unlocks to their dialog, queuing the event before the dialog is shown so
 * that it already has something to draw.
 */
#include "rex/ui/achievement_notification_dialog.h"

#include "rex/system/achievement_manager.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {

void RouteAchievementNotifications(system::AchievementManager& manager,
                                   AchievementNotificationDialog& dialog,
                                   WindowedAppContext& context) {
  manager.RegisterNotificationCallback([&dialog, &context](const system::AchievementEvent& event) {
    dialog.Enqueue(event);
    // AddDialog ignores a dialog it already holds, so further unlocks just add events.
    context.CallInUIThread([&dialog] {
      if (ImGuiDrawer* drawer = dialog.imgui_drawer()) {
        drawer->AddDialog(&dialog);
      }
    });
  });
}

}  // namespace rex::ui
