// A player looks at a figure's details in the whole program, headless, on the
// demo game with its own upgrades, hats and pictures, and places the figure
// afterwards through the version chooser (the hero has versions in every game).
#include <gtest/gtest.h>

#include <string>

#include "expect_in_order.h"
#include "figure_fixtures.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

TEST(PortalMenuDetailsRun, ThePlayerOpensTheDetailsMovesAmongTheUpgradesAndPlacesTheFigure) {
  TempDir dir;
  FigureDump hero = FixtureFigure(0, 0);
  SavedCharacter saved;
  saved.experience = 15000;
  saved.gold = 900;
  saved.upgrades = 0x1 | 1 << 2;
  saved.hat = 3;
  saved.nickname = u"Sparky";
  WriteCharacter(hero, SaveAreaId::kA, saved);
  WriteFileBytes(dir / "Hero.dump", FileBytes(hero));
  const ChildResult result =
      RunScriptedProgram(DAWNRECOMP_EXE, dir,
                         "place 0 Hero.dump\n"
                         "wait 3; log the title has read the figure\n"
                         "hold guide 300\n"
                         "wait 2.5; log the menu is up\n"
                         "hold x 400\n"
                         "wait 0.5; log the details are up\n"
                         "hold right 300\nwait 0.4\n"
                         "hold down 300\nwait 0.4\n"
                         "hold b 400\nwait 0.5\n"
                         "hold a 400\nwait 0.5\n"
                         "hold a 400\n"
                         "wait 2.5; log confirmed\n"
                         "quit\n",
                         {"--portal_menu_open_delay_ms=1000", "--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err,
                {"Portal menu: opened for player 1", "Input script: the menu is up",
                 "Input script: the details are up", "Portal menu: player 1 places Runewhistle",
                 "Title portal: read the figure in slot 0", "Input script: confirmed"});
}

}  // namespace
}  // namespace dawn::test
