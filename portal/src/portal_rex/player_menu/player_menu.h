#pragma once

// The player menu: which controller, and the keyboard, plays as player 1,
// player 2 or not at all, over the running game (which gets no input while it
// is open). Opened with the bind bind_player_menu (F9), the combination of
// player_menu_buttons, or its settings row. UI thread, except where noted.

#include "portal_rex/settings/settings_model.h"

namespace rex::ui {
class ImGuiDrawer;
class WindowedAppContext;
}  // namespace rex::ui

namespace brightkins {

// Keeps both pointers, installs the combination's handler (it posts the
// opening to the UI thread; called on the polling thread) and registers the
// bind, which closes an open player menu or opens one.
void RegisterPlayerMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context);
// Deletes the open player menu, if any.
void ShutdownPlayerMenu();
// The settings row that opens the player menu.
Setting PlayerMenuSetting();

}  // namespace brightkins
