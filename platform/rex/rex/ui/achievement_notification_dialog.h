#pragma once

#include "rex/ui/imgui_drawer.h"

namespace rex::system {
struct AchievementEvent;
}

namespace rex::ui {

// The dialog that shows achievement unlocks. The frame calls Enqueue for every
// unlock (on whatever thread raised it) and then, on the UI thread, AddDialog.
class AchievementNotificationDialog : public ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  virtual void Enqueue(const system::AchievementEvent& event) = 0;
};

}  // namespace rex::ui
