#pragma once

#include "rex/ui/imgui_drawer.h"

namespace rex::system {
struct AchievementEvent;
class AchievementManager;
}  // namespace rex::system

namespace rex::ui {

class WindowedAppContext;

// The dialog that shows achievement unlocks. The frame calls Enqueue for every
// unlock (on whatever thread raised it) and then, on the UI thread, AddDialog.
class AchievementNotificationDialog : public ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  virtual void Enqueue(const system::AchievementEvent& event) = 0;
};

// Registers the manager's notification callback for the dialog: every unlock
// event reaches Enqueue on the raising thread, then a task posted to the UI
// thread adds the dialog to its drawer. The dialog must outlive the manager's
// events and the posted tasks (the frame destroys the runtime first and runs no
// task after its message loop).
void RouteAchievementNotifications(system::AchievementManager& manager,
                                   AchievementNotificationDialog& dialog,
                                   WindowedAppContext& context);

}  // namespace rex::ui
