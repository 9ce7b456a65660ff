#pragma once

// The portal check: when the game complains that too many Brightkins or toys
// stand on the portal, a full-screen list of what stands there, with the
// entries that cause the trouble tagged; the player marks entries and takes
// the marked ones off in one step. The game keeps running behind it but gets
// no controller input. At most one exists; it lives on the UI thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "portal_rex/portal_menu/fullscreen_dialog.h"
#include "portal_rex/portal_menu/portal_groups.h"

namespace brightkins {

class PortalCheckDialog final : public FullScreenDialog {
 public:
  // Reason 1: too many Brightkins; 2: too many toys; any other: a problem.
  PortalCheckDialog(rex::ui::ImGuiDrawer* drawer, std::uint32_t reason,
                    std::function<void()> on_close);
  ~PortalCheckDialog() override;

  // An entry row flips its mark; the last row takes the marked entries off
  // and closes.
  void Choose(std::size_t index);

  std::uint32_t reason = 0;
  std::vector<PortalGroup> groups;
  std::size_t selected = 0;

 private:
  void HandleInput() override;
  void Draw(ImGuiIO& io) override;
};

// Any thread: post the opening (any reason) or the closing to the UI thread;
// nothing before the portal menu's registration.
void ShowPortalCheck(std::uint32_t reason);
void ClosePortalCheck();

// UI thread: the open check (null when none); the shutdown's deletion.
PortalCheckDialog* CurrentPortalCheck();
void DeleteCurrentPortalCheck();

}  // namespace brightkins
