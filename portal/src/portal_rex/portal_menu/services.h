#pragma once

// The portal menu's face to the rest of the program: its registration and
// shutdown, the entry points through which the game-watching code reports
// what the game asks for, and a few services. Entry points marked "any
// thread" only record data under a lock and post their work to the UI thread;
// before the registration (or without an application context) they post
// nothing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "portal/brightkin_catalog.h"

namespace rex::ui {
class ImGuiDrawer;
class ImmediateDrawer;
class ImmediateTexture;
class WindowedAppContext;
}  // namespace rex::ui

namespace brightkins {

// Once, when the application creates its dialogs: stores the three SDK
// objects (never owned), then installs the combinations' handlers, the
// real-figure callback and the key binds F5 and F6.
void RegisterPortalMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                        rex::ui::ImmediateDrawer* immediate_drawer);
// Once, in the application's shutdown: stops the auto-open delays, deletes
// the menu, the portal check, the portal overview and the toast, empties the texture caches; from
// then on nothing is posted. Does nothing for parts never started.
void ShutdownPortalMenu();
void SetPortalMenuSettingsFile(std::filesystem::path&& settings_file);
const std::filesystem::path& PortalMenuSettingsFile();

// Any thread; a player above 3 is ignored.
void AutoOpenPortalMenu(std::uint32_t player);
void AutoOpenPortalMenuForCompanion(std::uint32_t player, std::int32_t element);
// Terrain 1 land, 2 sky, 3 sea; any other gives a request of no kind.
void AutoOpenPortalMenuForVehicle(std::uint32_t player, int terrain, std::int32_t element);
void PlayerBrightkinTired(std::uint32_t player);
void ClearPortalMenuRequest();
void CloseAutoOpenedPortalMenu();
void AutoOpenPortalMenuForPlayerWithoutFigure();
// The game's own portal screen for the player comes up: that player's hidden
// menu shows 600 ms from now.
void PortalScreenComing(std::uint32_t player);

// UI thread. The named game picture as a texture, cached by name; null for an
// empty name, without the immediate drawer or the provider, or for a picture
// that cannot be made into a texture (asked for again next time).
rex::ui::ImmediateTexture* TextureByName(const std::string& name);
// The texture kept under the name, without asking the provider; null when none.
rex::ui::ImmediateTexture* CachedTexture(const std::string& name);
// Keeps a texture made elsewhere under the name; returns it.
rex::ui::ImmediateTexture* KeepTexture(const std::string& name,
                                       std::unique_ptr<rex::ui::ImmediateTexture> texture);
// The figure-name provider's name of the figure, else its catalogue name.
std::string FigureMenuName(const portal::BrightkinInfo& figure);
// The figures on the software portal with their owners, for the problem note.
std::string DescribePortalContents();
// The game's latest picture as RGBA with alpha 255; false (outputs untouched)
// without a picture.
bool CaptureScreenRgba(std::uint32_t& width, std::uint32_t& height,
                       std::vector<std::uint8_t>& rgba);
void PostToast(std::string message);

// The shared data root's "Pictures" folder with the title below it.
std::filesystem::path PicturesFolder(const std::filesystem::path& game_data_folder,
                                     std::string_view title);
// Tabs, line feeds and carriage returns become blanks.
std::string SanitizeLine(std::string text);

}  // namespace brightkins
