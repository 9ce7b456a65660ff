// Every screen the portal menu draws in this build, in both languages, kept as
// a picture under the build folder's test-artifacts/portal_menu/ for review.
#include <gtest/gtest.h>

#include <string>

#include "drawn_text.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "screen_fixture.h"

namespace dawn::test {
namespace {

// A case shows either a toast or the menu, never both: with a toast text no menu is opened. The
// tab and screen count only when there is a portal.
struct ShotCase {
  const char* name;
  bool german;
  bool with_portal;
  const char* toast;  // empty: no toast
  int tab = 0;        // -1: the last tab
  std::int32_t screen = brightkins::kScreenFigureList;
};

void PrintTo(const ShotCase& test, std::ostream* out) {
  *out << test.name;
}

class MenuScreenshot : public MenuScreenFixture, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(MenuScreenshot, DrawsTheScreen) {
  const ShotCase& test = GetParam();
  SetFlag("language", test.german ? "german" : "english");
  SetFlag("portal_mode", test.with_portal ? "software" : "none");
  // Follows the two flags, so that the portal is installed with the case's mode and language
  // already set.
  brightkins::InstallPortal(temp_ / "Figures");
  if (*test.toast != '\0') {
    brightkins::PostToast(test.toast);
  } else {
    brightkins::OpenMenu(0, 1, true, false);
    brightkins::PortalMenuDialog* menu = brightkins::MenuState().current_menu;
    ASSERT_NE(menu, nullptr);
    if (test.with_portal) {
      // With four tabs, -1 picks index 3. The subtraction relies on at least one tab being there.
      menu->tab = test.tab >= 0 ? static_cast<std::size_t>(test.tab) : menu->pages.tabs.size() - 1;
      // The screen is set directly, so the picture does not depend on steering the menu there by
      // input.
      menu->screen = test.screen;
    }
  }
  Frame();
  now_ += 500'000'000;  // past the fade-in
  Frame();
  Save(test.name);
  if (*test.toast == '\0') {
    // Without a portal the menu must settle on its own screen for that; otherwise drawing must not
    // have moved it off the screen the case asked for.
    EXPECT_EQ(brightkins::MenuState().current_menu->screen,
              test.with_portal ? test.screen : brightkins::kScreenNoPortal);
  }
}

// The names double as picture names, so each must be unique. The toast texts are written out in
// both languages because PostToast is given the finished text.
INSTANTIATE_TEST_SUITE_P(
    Screens, MenuScreenshot,
    ::testing::Values(
        ShotCase{"frame_en", false, true, ""}, ShotCase{"frame_de", true, true, ""},
        ShotCase{"no_portal_en", false, false, ""}, ShotCase{"no_portal_de", true, false, ""},
        ShotCase{"toast_en", false, true, "This figure is on the real portal."},
        ShotCase{"toast_de", true, true, "Diese Figur steht auf dem echten Portal."},
        ShotCase{"grid_en", false, true, "", 1}, ShotCase{"grid_de", true, true, "", 1},
        ShotCase{"items_en", false, true, "", -1}, ShotCase{"items_de", true, true, "", -1},
        ShotCase{"options_en", false, true, "", 1, brightkins::kScreenOptions},
        ShotCase{"options_de", true, true, "", 1, brightkins::kScreenOptions}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ToastShot {
  const char* name;
  bool german;
  // Also decides where the second toast comes from: the test posts it over the menu, but over the
  // overview it has to come from taking a figure off.
  bool overview;  // else the portal menu
};

void PrintTo(const ToastShot& test, std::ostream* out) {
  *out << test.name;
}

class ToastScreenshot : public MenuScreenFixture,
                        public ::testing::WithParamInterface<ToastShot> {};

// The toast window lives on between toasts: a menu focused after the first
// one must still lie below the next.
TEST_P(ToastScreenshot, ALaterToastLiesAboveTheMenuUnderIt) {
  const ToastShot& test = GetParam();
  InstallSoftwarePortal(test.german);
  brightkins::PostToast("first");
  Frame();
  now_ += 2'500'000'000;  // the first toast runs out and is deleted
  Frame();
  Frame();
  // Makes sure the second toast is a new one that comes after the menu, and not the first still
  // showing.
  ASSERT_EQ(brightkins::MenuState().current_toast, nullptr);
  if (test.overview) {
    // Two figures, so that one is left on the portal after the other is taken off.
    Place(0, CatalogueFigure("Runewhistle"));
    Place(1, CatalogueFigure("Nubbin"));
    brightkins::ShowPortalOverview();
    ASSERT_NE(brightkins::CurrentPortalOverview(), nullptr);
    Frame();
    brightkins::CurrentPortalOverview()->TakeOff(1);  // the sidekick: the overview stays
  } else {
    brightkins::OpenMenu(0, 1, true, false);
    // Draws the menu once before the toast is posted, so that it has come to the front by then.
    Frame();
    brightkins::PostToast(test.german ? "Diese Figur steht auf dem echten Portal."
                                      : "This figure is on the real portal.");
  }
  Frame();
  now_ += 500'000'000;  // past the fade-in
  Frame();
  Save(test.name);
  // The names are in drawing order, so the last window is the topmost.
  const std::vector<std::string> windows = DrawnWindows(*drawer_);
  // Guards the index below: with fewer than two windows the unsigned size() - 2 would wrap around.
  ASSERT_GE(windows.size(), 2u);
  EXPECT_EQ(windows.back(), "##portal_toast");
  // The menu or overview must lie directly under the toast, which also proves that it was drawn at
  // all.
  EXPECT_EQ(windows[windows.size() - 2], test.overview ? "##portal_overview" : "##portal_menu");
}

// Both kinds of window are taken in both languages. The stacking must be the same in all four, and
// only the pictures differ.
INSTANTIATE_TEST_SUITE_P(Toasts, ToastScreenshot,
                         ::testing::Values(ToastShot{"toast_over_menu_en", false, false},
                                           ToastShot{"toast_over_menu_de", true, false},
                                           ToastShot{"toast_over_overview_en", false, true},
                                           ToastShot{"toast_over_overview_de", true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace dawn::test
