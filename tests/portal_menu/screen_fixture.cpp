/*
 * Gives each test a 1280 by 720 window with a presenter and an ImGui drawer, registers the portal
 * menu on them and saves drawn frames as pictures. A test installs a portal, sets the menu's
 * state, runs Frame and then calls Save, which captures from the presenter. In SetUp each layer is
 * built from the ones before it, so their order is fixed.
 */
#include "screen_fixture.h"

#include "figure_fixtures.h"
#include "flag_fixtures.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "screenshot.h"

namespace dawn::test {

void MenuScreenFixture::SetUp() {
  EnsureFlag<std::string>("language", "Game", "auto");
  EnsureFlag<std::uint32_t>("user_language", "Game", 0);
  SetFlag("portal_audio", "off");
  SetFlag("portal_figures_dir", (temp_ / "Figures").string());
  brightkins::SetPortalMenuClock([this] { return now_.load(); });
  ForgetPortalMenuMemory();
  window_ = rex::ui::Window::Create(context_, "portal menu", 1280, 720);
  ASSERT_TRUE(window_);
  presenter_ = rex::ui::Presenter::Create(*window_);
  ASSERT_TRUE(presenter_);
  immediate_ = std::make_unique<rex::ui::ImmediateDrawer>(presenter_->renderer());
  immediate_->SetPresenter(presenter_.get());
  rex::ui::ImGuiDrawerCallbacks callbacks;
  // Has to be set before the drawer is constructed, because the callbacks are passed in there.
  callbacks.configure_fonts = [](ImFontAtlas* atlas) { brightkins::AddPortalMenuFonts(atlas); };
  drawer_ = std::make_unique<rex::ui::ImGuiDrawer>(window_.get(), presenter_.get(),
                                                   immediate_.get(), callbacks);
  brightkins::RegisterPortalMenu(drawer_.get(), &context_, immediate_.get());
}

void MenuScreenFixture::TearDown() {
  // Runs while the drawer and context still exist, as the fixture's members are destroyed only
  // after TearDown.
  brightkins::ShutdownPortalMenu();
  brightkins::SetPortalMenuClock(nullptr);
}

void MenuScreenFixture::Frame() {
  // Queued work runs before the frame is built, so its effects show in that frame; deferred work
  // waits until painting is done.
  context_.ExecutePendingFunctions();
  window_->ProcessEvents();
  drawer_->BuildFrame();
  presenter_->Paint([this] { drawer_->RenderFrame(); });
  context_.ExecuteDeferredFunctions();
}

void MenuScreenFixture::InstallSoftwarePortal(bool german) {
  SetFlag("language", german ? "german" : "english");
  SetFlag("portal_mode", "software");
  SetFlag("portal_menu_games", "Dawnrise");
  brightkins::InstallPortal(temp_ / "Figures");
}

void MenuScreenFixture::Place(int slot, const brightkins::portal::BrightkinInfo& figure) {
  const std::filesystem::path file = temp_ / ("figure" + std::to_string(slot) + ".dump");
  WriteFileBytes(file, FileBytes(FixtureFigure(figure.toy_id, figure.variant)));
  // A failed assertion leaves only this helper, so the calling test carries on.
  ASSERT_TRUE(brightkins::PlaceFigureFile(slot, file));
}

void MenuScreenFixture::Save(const std::string& name) {
  rex::ui::RawImage frame;
  ASSERT_TRUE(presenter_->CaptureFrameRgba(frame));
  SaveScreenshot("portal_menu", name, frame);
}

}  // namespace dawn::test
