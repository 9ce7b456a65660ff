// The portal check and the portal overview with figures on the portal, in
// both languages, kept under test-artifacts/portal_menu/ for review.
#include <gtest/gtest.h>

#include <string>

#include "figure_fixtures.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/check_dialog.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "portal_rex/portal_menu/services.h"
#include "screen_fixture.h"

namespace dawn::test {
namespace {

struct DialogShot {
  const char* name;
  bool german;
  bool overview;  // else the portal check, reason 2
};

void PrintTo(const DialogShot& test, std::ostream* out) {
  *out << test.name;
}

const brightkins::portal::BrightkinInfo& FirstIn(std::string_view category) {
  for (const auto& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.category == category) {
      return entry;
    }
  }
  return brightkins::portal::BrightkinCatalog().front();
}

class DialogScreenshot : public MenuScreenFixture,
                         public ::testing::WithParamInterface<DialogShot> {};

TEST_P(DialogScreenshot, DrawsTheDialog) {
  const DialogShot& test = GetParam();
  InstallSoftwarePortal(test.german);
  Place(0, CatalogueFigure("Runewhistle"));
  Place(1, FirstIn("Sidekicks"));
  Place(2, FirstIn("Sidekicks"));
  Place(3, FirstIn("Items"));
  brightkins::MenuState().player_slots[0] = {0};
  brightkins::SetKeyLabelsShown(false, true);  // opened with a controller in hand
  if (test.overview) {
    brightkins::ShowPortalOverview();
    ASSERT_NE(brightkins::CurrentPortalOverview(), nullptr);
  } else {
    brightkins::ShowPortalCheck(2);
  }
  Frame();
  now_ += 500'000'000;  // past the fade-in
  Frame();
  ASSERT_TRUE(test.overview || brightkins::CurrentPortalCheck() != nullptr);
  Save(test.name);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogScreenshot,
                         ::testing::Values(DialogShot{"check_en", false, false},
                                           DialogShot{"check_de", true, false},
                                           DialogShot{"overview_en", false, true},
                                           DialogShot{"overview_de", true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace dawn::test
