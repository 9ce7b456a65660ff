#pragma once

// The settings menu over the game: F4 (bind_settings_menu) or the controller
// combination of settings_menu_buttons opens it. Registered once while the
// application creates its dialogs; UI thread.

#include <filesystem>
#include <vector>

#include "portal/game_content.h"
#include "portal_rex/settings/settings_model.h"

namespace rex::ui {
class ImGuiDrawer;
class WindowedAppContext;
}  // namespace rex::ui

namespace brightkins {

// Takes the application's pages and adds the menu's own (Keyboard after
// Controls, Controller after Keyboard; Game first), leaves out what the
// launcher sets when it started the game, records every row's start value,
// applies the volume and frame-rate display flags, and installs the key bind
// and the combination. context may be null (nothing is posted then).
void RegisterSettingsMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                          std::vector<SettingsPage> pages, std::filesystem::path settings_file);

// The controller picture the menu draws button labels on; the argument is left empty.
void SetControllerPicture(ControllerPicture&& picture);

// Deletes the menu if it is open (at shutdown, before the drawer goes).
void ShutdownSettingsMenu();

}  // namespace brightkins
