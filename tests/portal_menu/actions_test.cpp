// The menu's companion actions and the game's requests for a trap: what
// bringing or taking off a sidekick leaves for the closing step, and how a
// menu opened for the game's request differs from one opened by a key.
#include "portal_rex/portal_menu/actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "figure_fixtures.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/item_worker.h"
#include "portal_rex/portal_menu/services.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;
using brightkins::portal::BrightkinInfo;

constexpr int kCompanionSlot = 9;
constexpr int kHeroSlot = 2;

using PortalMenuActions = PortalMenuFixture;

TEST_F(PortalMenuActions, ASidekickIsBroughtOrTakenOffByItsToyId) {
  const BrightkinInfo& nubbin = CatalogueFigure("Nubbin");
  BrightkinInfo other_version = nubbin;
  other_version.variant = 0x1000;
  struct Case {
    const char* name;
    bool nubbin_on_portal;
    const BrightkinInfo* chosen;
    const char* brought;  // the file brought, relative to the figures folder; null: taken off
    const char* line;
  } cases[] = {
      {"brings one", false, &nubbin, "Dawnrise/Nubbin.dump",
       "Portal menu: player 1 brings companion Nubbin"},
      {"takes off the one on the portal", true, &nubbin, nullptr,
       "Portal menu: player 1 takes off companion Nubbin"},
      {"another version takes it off too", true, &other_version, nullptr,
       "Portal menu: player 1 takes off companion Nubbin"},
      {"another sidekick is brought in its place", true, &CatalogueFigure("Puddlepup"),
       "Dawnrise/Puddlepup.dump", "Portal menu: player 1 brings companion Puddlepup"},
  };
  for (const Case& c : cases) {
    Portal().RemoveFigure(kCompanionSlot);
    brightkins::PlayerCompanionSlot(0) = -1;
    if (c.nubbin_on_portal) {
      ASSERT_TRUE(Portal().PlaceFigure(kCompanionSlot, FixtureFigure(nubbin.toy_id, nubbin.variant),
                                       std::nullopt));
      brightkins::PlayerCompanionSlot(0) = kCompanionSlot;
    }
    brightkins::OpenMenu(0, 0, true, false);
    ASSERT_NE(Menu(), nullptr) << c.name;
    EXPECT_EQ(Menu()->companion_on_portal, c.nubbin_on_portal ? &nubbin : nullptr) << c.name;
    LogCapture log;
    Menu()->ToggleSidekick(*c.chosen);
    EXPECT_TRUE(Menu()->companion_change) << c.name;
    EXPECT_TRUE(Menu()->restore) << c.name << ": the player's figures go back unchanged";
    EXPECT_EQ(Menu()->screen, brightkins::kScreenClosing) << c.name;
    if (c.brought != nullptr) {
      EXPECT_EQ(Menu()->companion_file, figures_ / c.brought) << c.name;
      EXPECT_TRUE(std::filesystem::exists(figures_ / c.brought)) << c.name;
    } else {
      EXPECT_FALSE(Menu()->companion_file) << c.name;
    }
    EXPECT_TRUE(log.Has(c.line)) << c.name << "\n" << log.Text();
    // The change itself is the item worker's; the menu is gone for the next case.
    Menu()->companion_change = false;
    Advance(350);
    Frame();
    Frame();
    ASSERT_EQ(Menu(), nullptr) << c.name;
  }
}

TEST_F(PortalMenuActions, ASidekickWithoutAFileLeavesTheMenuAsItWas) {
  brightkins::OpenMenu(0, 0, true, false);
  ASSERT_NE(Menu(), nullptr);
  SetFlag("portal_figures_dir", "");
  LogCapture log;
  Menu()->ToggleSidekick(CatalogueFigure("Nubbin"));
  EXPECT_TRUE(log.Has("Portal menu: could not create a figure file for Nubbin"));
  EXPECT_FALSE(Menu()->companion_change);
  EXPECT_NE(Menu()->screen, brightkins::kScreenClosing);
}

class TrapRequest : public PortalMenuFixture {
 protected:
  void SetUp() override {
    PortalMenuFixture::SetUp();
    SetFlag("portal_menu_games", "Dawnrise;Cagewarden");
    hero_file_ = WriteFigureFile(CatalogueFigure("Runewhistle"), "Dawnrise/Runewhistle.dump");
    ASSERT_TRUE(brightkins::PlaceFigureFile(kHeroSlot, hero_file_));
    MenuState().player_slots[0] = {kHeroSlot};
  }
  // The game asks player 1 for a trap of the element.
  void GameAsksForATrap(std::int32_t element) {
    brightkins::AutoOpenPortalMenuForCompanion(0, element);
    Frame();
    ASSERT_NE(Menu(), nullptr);
    ASSERT_TRUE(Menu()->request.active);
  }

  std::filesystem::path hero_file_;
};

TEST_F(TrapRequest, TheMenuOpensOnTheTrapsOfTheAskedElement) {
  for (const std::int32_t element : {1, 4, 10}) {
    GameAsksForATrap(element);
    const brightkins::MenuTab& tab = Menu()->pages.tabs.at(Menu()->tab);
    EXPECT_EQ(Menu()->tab, Menu()->pages.tabs.size() - 1) << "the traps tab comes last";
    EXPECT_EQ(tab.label, "Traps");
    ASSERT_LT(Menu()->category, tab.elements.size());
    EXPECT_EQ(tab.elements[Menu()->category], element);
    Menu()->Cancel();
    Advance(350);
    Frame();
    Frame();
    ASSERT_EQ(Menu(), nullptr);
  }
}

TEST_F(TrapRequest, ThePlayersFigureStaysOnUntilASetIsConfirmed) {
  GameAsksForATrap(4);
  EXPECT_TRUE(Portal().IsOccupied(kHeroSlot)) << "nothing is lifted at the opening";
  EXPECT_TRUE(Menu()->lifted.empty());
  Advance(1000);
  const BrightkinInfo* chosen = &CatalogueFigure("Mirelock");
  Menu()->Confirm(std::span(&chosen, 1), nullptr);
  EXPECT_FALSE(Portal().IsOccupied(kHeroSlot)) << "lifted at the confirmation";
  ASSERT_EQ(Menu()->lifted.size(), 1u);
  EXPECT_EQ(Menu()->lifted[0].file, hero_file_);
  Advance(349);
  Frame();
  EXPECT_FALSE(Portal().IsOccupied(kHeroSlot)) << "the 350 ms count from the confirmation";
  Advance(1);
  Frame();
  EXPECT_EQ(Portal().GetFigurePath(kHeroSlot), figures_ / "Dawnrise" / "Mirelock.dump")
      << "the new figure takes the old one's slot";
}

TEST_F(TrapRequest, CancellingLiftsNothing) {
  GameAsksForATrap(4);
  Menu()->Cancel();
  Advance(350);
  Frame();
  Frame();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(Portal().GetFigurePath(kHeroSlot), hero_file_);
  EXPECT_EQ(MenuState().player_slots[0], (std::vector<std::int32_t>{kHeroSlot}));
}

}  // namespace
}  // namespace dawn::test
