/*
 * Prepares and restores the process-wide state that portal menu tests share: flags, menu clock,
 * providers, remembered menu state and the installed portal. SetUp saves the flags before changing
 * any, clears what an earlier test left, then installs the portal and registers the menu. TearDown
 * shuts the menu down before it removes the clock and providers, and puts the flags back. Between
 * the two, helpers run frames, send keys, write figure files and read portal reports.
 */
#include "menu_fixture.h"

#include "figure_fixtures.h"
#include "portal/portal_device.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/item_worker.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawn::test {

void SetFlag(std::string_view name, std::string_view value) {
  // A failed ASSERT returns from this function only, so the calling test goes on with the flag
  // unchanged.
  ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name;
}

// SetUp calls this before installing the portal and registering the menu, so it cannot wipe what
// those two set up.
void ForgetPortalMenuMemory() {
  brightkins::MenuState() = brightkins::PortalMenuState{};
  brightkins::ClearMenuProviders();
  brightkins::ResetMenuLook();
  brightkins::ForgetFigurePictures();
  brightkins::ResetItemWorker();
}

const brightkins::portal::BrightkinInfo& CatalogueFigure(std::string_view name) {
  for (const auto& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.name == name) {
      return entry;
    }
  }
  // The failure is recorded without stopping the test, and the first entry is returned so that the
  // caller still gets a valid reference.
  ADD_FAILURE() << "no catalogue entry " << name;
  return brightkins::portal::BrightkinCatalog().front();
}

MenuListLayout::MenuListLayout(bool chips) {
  const ImVec2 min(0.06f * 1280, 0.07f * 720);
  const ImVec2 max(0.94f * 1280, 0.93f * 720);
  column_min = ImVec2(min.x + S(38), min.y + S(100));
  column_max = ImVec2(column_min.x + 0.27f * (max.x - min.x), max.y - S(86));
  left = column_max.x + S(36);
  right = max.x - S(38);
  bottom = max.y - S(86);
  top = min.y + S(166) + (chips ? S(78) : 0);
}

// Centres a popup in the list area, not in the whole panel. With left 400, right 1000 and a width
// of 200, it starts at (1400 - 200) / 2 = 600.
ImVec2 MenuListLayout::PopupMin(ImVec2 size) const {
  return ImVec2((left + right - size.x) / 2, (top + bottom - size.y) / 2);
}

void PortalMenuFixture::SetUp() {
  // Must come before the first SetFlag, or TearDown would restore the test's values as if they
  // were the earlier ones.
  for (std::string& name : rex::cvar::ListFlags()) {
    std::string value = rex::cvar::GetFlagExactText(name);
    flags_before_.emplace_back(std::move(name), std::move(value));
  }
  figures_ = temp_ / "Figures";
  std::filesystem::create_directories(figures_);
  SetFlag("portal_audio", "off");
  SetFlag("portal_figures_dir", figures_.string());
  SetFlag("portal_menu_games", "Dawnrise");
  SetFlag("portal_menu_hidden_categories", "");
  // The clock holds a pointer to this fixture, so TearDown has to remove it before the fixture is
  // destroyed.
  brightkins::SetPortalMenuClock([this] { return now_.load(); });
  ForgetPortalMenuMemory();
  brightkins::InstallPortal(figures_);
  brightkins::RegisterPortalMenu(&drawer_, &context_, nullptr);
}

void PortalMenuFixture::TearDown() {
  brightkins::ClearPortalMenuRequest();
  brightkins::ShutdownPortalMenu();
  brightkins::SetPortalMenuClock(nullptr);
  // Providers set by a test would otherwise stay in place for the next one.
  brightkins::SetFigureImageProvider({});
  brightkins::SetFigureNameProvider({});
  brightkins::SetLocationPieceLabel("");
  brightkins::SetNamedImageProvider({});
  brightkins::SetUpgradesProvider({});
  brightkins::SetHatProvider({});
  brightkins::SetPromptOnScreenProvider({});
  brightkins::SetItemDurationProvider({});
  brightkins::SetFigureBadgeProvider({});
  brightkins::SetFigureStatsBadgeProvider({});
  for (const auto& [name, value] : flags_before_) {
    // Flags that still have their saved text are not written again.
    if (rex::cvar::GetFlagExactText(name) != value) {
      rex::cvar::SetFlagByName(name, value);
    }
  }
}

void PortalMenuFixture::Frame() {
  // Pending tasks run before the frame is built, so their changes show in it, and deferred ones
  // wait until it is done.
  context_.ExecutePendingFunctions();
  drawer_.BuildFrame();
  context_.ExecuteDeferredFunctions();
}

brightkins::portal::SoftwarePortal& PortalMenuFixture::Portal() const {
  brightkins::portal::SoftwarePortal* portal = brightkins::ActiveSoftwarePortal();
  EXPECT_NE(portal, nullptr);
  return *portal;
}

void PortalMenuFixture::ActivatePortal() const {
  brightkins::portal::PortalReport activate{};
  activate[0] = 'A';
  activate[1] = 0x01;
  Portal().Write(activate);
  // The answer is read here because NextStatusOf expects the next report it reads to be a status.
  EXPECT_EQ(Portal().Read()[0], 'A');
}

int PortalMenuFixture::NextStatusOf(int slot) const {
  // Every call reads a new report, so repeated calls follow a slot through successive reports.
  const brightkins::portal::PortalReport report = Portal().Read();
  EXPECT_EQ(report[0], 'S');
  return static_cast<int>(brightkins::portal::StatusOfSlot(
      brightkins::portal::SlotStatusWord(report), static_cast<unsigned>(slot)));
}

std::filesystem::path PortalMenuFixture::WriteFigureFile(
    const brightkins::portal::BrightkinInfo& figure, const std::filesystem::path& relative) const {
  const std::filesystem::path file = figures_ / relative;
  WriteFileBytes(file, FileBytes(FixtureFigure(figure.toy_id, figure.variant)));
  return file;
}

brightkins::PortalMenuDialog* PortalMenuFixture::Menu() const {
  return brightkins::MenuState().current_menu;
}

void PortalMenuFixture::PressKey(ImGuiNamedKey key, bool down) {
  // Key events go to the current context, which must be the drawer's. A full key press takes two
  // calls, down and then up.
  ImGui::SetCurrentContext(drawer_.context());
  ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, down);
}

}  // namespace dawn::test
