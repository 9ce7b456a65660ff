#pragma once

// The portal overview: a full-screen card per entry of what stands on the
// software portal, drawn over the paused game (its frames are held while the
// overview is open); the user takes single entries off without the portal
// menu. At most one exists; it lives on the UI thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "portal_rex/portal_menu/fullscreen_dialog.h"
#include "portal_rex/portal_menu/portal_groups.h"

namespace brightkins {

class PortalOverviewDialog final : public FullScreenDialog {
 public:
  PortalOverviewDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close);
  ~PortalOverviewDialog() override;

  // Takes the entry off the portal; a player's figures or a vehicle close
  // the overview.
  void TakeOff(std::size_t index);

  std::vector<PortalGroup> groups;
  std::size_t selected = 0;

 private:
  void OnClosing() override;
  void HandleInput() override;
  void Draw(ImGuiIO& io) override;
};

// UI thread: opens the overview unless a menu owns the input, the portal
// check, the portal menu or an overview is open, or no software portal is
// active.
void ShowPortalOverview();
// UI thread: closes an open overview for the portal menu, with a log line.
void CloseOverviewForMenu();
PortalOverviewDialog* CurrentPortalOverview();
// The shutdown's step.
void DeleteCurrentPortalOverview();

}  // namespace brightkins
