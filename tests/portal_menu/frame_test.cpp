/*
 * Feeds hand-made button events into a PortalMenuDialog and checks the selection, tab, screen and
 * option state they leave behind. The navigation tests set the dialog's fields directly, send one
 * event at a time through ReactToEvents and read the same fields back, mostly without drawing. The
 * scrolling test runs a real Frame, because it checks the column count and first visible line a
 * drawn frame leaves. The options test goes on to the flags and the settings file behind them.
 */
#include "portal_rex/portal_menu/frame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/options.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/services.h"

namespace dawn::test {
namespace {

using brightkins::MenuEvents;
using brightkins::MenuRow;
using brightkins::MenuTab;
using brightkins::PortalMenuDialog;
using brightkins::RowFigure;
using brightkins::portal::BrightkinInfo;

enum class Move { kLeft, kRight, kUp, kDown };

MenuEvents EventOf(Move move) {
  MenuEvents events;
  events.left = move == Move::kLeft;
  events.right = move == Move::kRight;
  events.up = move == Move::kUp;
  events.down = move == Move::kDown;
  return events;
}

// A menu over hand-made pages: a Recent tab and two game tabs, the first with
// a category of ten rows and one of three.
class MenuNavigationTest : public PortalMenuFixture {
 protected:
  // The base SetUp has to run first, since it resets the menu state and installs the portal. The
  // thirteen rows share one catalogue figure, so only the index in a row's name tells them apart.
  void SetUp() override {
    PortalMenuFixture::SetUp();
    const BrightkinInfo& figure = CatalogueFigure("Runewhistle");
    for (int index = 0; index < 13; ++index) {
      MenuRow row;
      row.name = "Row " + std::to_string(index);
      row.figures.push_back(RowFigure{&figure, nullptr});
      menu_.pages.rows.push_back(row);
    }
    MenuTab recent;
    recent.label = "Recent";
    recent.recent = true;
    MenuTab game;
    game.label = "DWR";
    game.elements = {1, 2};
    // The numbers are indexes into pages.rows, and the two lists together use rows 0 to 12 once
    // each.
    game.categories = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12}};
    // Copied once the game tab is filled, so both game tabs hold the same categories and differ
    // only in their label.
    MenuTab other = game;
    other.label = "Other";
    menu_.pages.tabs = {recent, game, other};
    // Tests start on a game tab, because the Recent tab has no categories.
    menu_.tab = 1;
    // The expected targets of the grid moves are worked out for four columns. A drawn frame can
    // change this field, so the scrolling test reads it back.
    menu_.columns = 4;
    menu_.revealed = true;
    menu_.has_portal = true;
  }

  // The drawer belongs to the base fixture, so it is built before this dialog and destroyed after
  // it.
  PortalMenuDialog menu_{&drawer_};
};

// Left and right step through the cards across line ends, so right from 3 gives 4. Down adds the
// column count: from 5 it reaches 5 + 4 = 9, while from 6 the sum 10 is past the last card and the
// selection lands on 9. From 8, already on the last line, down does nothing.
TEST_F(MenuNavigationTest, GridMovesStopAtTheEdgesAndDownReachesAShortLastLine) {
  struct Case {
    std::size_t from;
    Move move;
    std::size_t to;
  };
  // Ten cards in four columns: lines 0-3, 4-7 and 8-9.
  const Case cases[] = {
      {0, Move::kLeft, 0}, {0, Move::kRight, 1}, {3, Move::kRight, 4}, {9, Move::kRight, 9},
      {5, Move::kUp, 1},   {2, Move::kUp, 2},    {4, Move::kDown, 8},  {5, Move::kDown, 9},
      {6, Move::kDown, 9}, {7, Move::kDown, 9},  {8, Move::kDown, 8},  {9, Move::kDown, 9},
  };
  for (const Case& c : cases) {
    // Each case sets its own starting card, so a failing case does not shift the ones after it.
    menu_.row = c.from;
    menu_.ReactToEvents(EventOf(c.move));
    EXPECT_EQ(menu_.row, c.to) << "from " << c.from << " move " << static_cast<int>(c.move);
  }
}

TEST_F(MenuNavigationTest, TabsAndCategoriesWrapAndResetTheSelection) {
  MenuEvents lt;
  lt.lt = true;
  MenuEvents rt;
  rt.rt = true;
  MenuEvents lb;
  lb.lb = true;
  // Starts on the first of three tabs, so one step back must wrap to index 2 and the next step
  // forward to 0.
  menu_.tab = 0;
  menu_.row = 2;
  menu_.ReactToEvents(lt);
  EXPECT_EQ(menu_.tab, 2u);
  EXPECT_EQ(menu_.row, 0u);
  menu_.ReactToEvents(rt);
  EXPECT_EQ(menu_.tab, 0u);

  menu_.ReactToEvents(lb);
  EXPECT_EQ(menu_.category, 0u) << "the Recent tab has no categories to step";
  menu_.tab = 1;
  // Row 5 does not exist in the three-row category reached next, so the selection and the scroll
  // position must both go back to 0. Stepping back from category 0 of two wraps to 1.
  menu_.row = 5;
  menu_.first_row = 1;
  menu_.ReactToEvents(lb);
  EXPECT_EQ(menu_.category, 1u);
  EXPECT_EQ(menu_.row, 0u);
  EXPECT_EQ(menu_.first_row, 0u);
  EXPECT_EQ(menu_.RowCount(), 3u);
}

TEST_F(MenuNavigationTest, ScreenChangesFollowTheirButtons) {
  MenuEvents x;
  x.x = true;
  MenuEvents back;
  back.back = true;
  MenuEvents start;
  start.start = true;
  menu_.ReactToEvents(x);
  EXPECT_EQ(menu_.screen, brightkins::kScreenDetails);
  menu_.ReactToEvents(back);
  EXPECT_EQ(menu_.screen, brightkins::kScreenFigureList);
  // A leftover row from an earlier visit, which opening the options must reset to 0.
  menu_.option_row = 2;
  menu_.ReactToEvents(start);
  EXPECT_EQ(menu_.screen, brightkins::kScreenOptions);
  EXPECT_EQ(menu_.option_row, 0u);
  menu_.ReactToEvents(start);
  EXPECT_EQ(menu_.screen, brightkins::kScreenFigureList);

  // variant_choices is still empty here, so there is nothing to choose from and an event returns
  // to the list.
  menu_.screen = brightkins::kScreenVersionChoice;
  menu_.ReactToEvents(EventOf(Move::kUp));
  EXPECT_EQ(menu_.screen, brightkins::kScreenFigureList) << "no versions: back to the list";
  // With three versions, up from choice 0 wraps to 2, and down from 2 wraps to 0.
  menu_.variant_choices.resize(3);
  menu_.screen = brightkins::kScreenVersionChoice;
  menu_.ReactToEvents(EventOf(Move::kUp));
  EXPECT_EQ(menu_.variant_choice, 2u);
  menu_.ReactToEvents(EventOf(Move::kDown));
  EXPECT_EQ(menu_.variant_choice, 0u);

  menu_.screen = brightkins::kScreenNoPortal;
  MenuEvents accept;
  accept.accept = true;
  menu_.ReactToEvents(accept);
  EXPECT_EQ(menu_.screen, brightkins::kScreenClosing);
  EXPECT_TRUE(menu_.restore);
}

TEST_F(MenuNavigationTest, TheHalvesBuilderMovesBetweenItsColumnsAtTheEnds) {
  SetFlag("portal_menu_games", "Mixmorph");
  // The game flag is changed before the rebuild, so the pages follow it. The tab index then goes
  // back to 0 instead of relying on the hand-made tabs.
  menu_.pages.RebuildPages(0);
  menu_.tab = 0;
  menu_.OpenHalvesBuilder(nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(menu_.screen, brightkins::kScreenHalvesBuilder);
  // Stops the test here if there are no tops, because groups[0] is indexed below.
  ASSERT_FALSE(menu_.half_columns[0].groups.empty());
  menu_.ReactToEvents(EventOf(Move::kUp));
  EXPECT_EQ(menu_.half_column, 0) << "up on the first top stays on the tops";
  const std::size_t last = menu_.half_columns[0].groups[0].size() - 1;
  // Jumps straight to the last top of the first group, so a single down is enough to leave the
  // column.
  menu_.half_columns[0].entry = last;
  menu_.ReactToEvents(EventOf(Move::kDown));
  EXPECT_EQ(menu_.half_column, 1) << "down on the last top goes to the bottoms";
  ASSERT_EQ(brightkins::CurrentFigures(menu_).size(), 2u);
  EXPECT_EQ(brightkins::portal::HalfKind(*brightkins::CurrentFigures(menu_)[0]), 1);
}

TEST_F(MenuNavigationTest, TheGridScrollsTheSelectionIntoViewAndTheAcceptLabelFollowsTheRow) {
  // GetIO returns the data of the current ImGui context, so the drawer's context must be current
  // before the display size is written.
  ImGui::SetCurrentContext(drawer_.context());
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  // Pads the ten cards to forty with thirty more references to row 0, enough lines that card 39
  // starts out of view.
  menu_.pages.tabs[1].categories[0].resize(40, 0);
  menu_.row = 39;
  Frame();
  const std::size_t columns = menu_.columns;
  ASSERT_GE(columns, 1u);
  EXPECT_GT(menu_.first_row, 0u) << "the last card was scrolled into view";
  EXPECT_LE(menu_.first_row, 39 / columns);
  EXPECT_EQ(brightkins::AcceptLabel(menu_), "Place");
}

TEST_F(PortalMenuFixture, OptionsWrapStoreTheirFlagsAndKeepTheLastGameShown) {
  const std::filesystem::path settings = temp_ / "dawnrecomp.toml";
  // Set before any option is changed, so the flags are stored in the temporary folder.
  brightkins::SetPortalMenuSettingsFile(std::filesystem::path(settings));
  SetFlag("portal_menu_games", "Dawnrise;Tallhold");
  // Player index 0 gets three rows: one for each of the two games and the owned-only switch. Index
  // 1 gets a leave row in front, so its rows are 0 leave, 1 Dawnrise, 2 Tallhold and 3 owned-only.
  EXPECT_EQ(brightkins::BuildMenuOptions(0).size(), 3u) << "player 1 has no leave row";
  ASSERT_EQ(brightkins::BuildMenuOptions(1).front().kind, brightkins::kOptionLeave);

  PortalMenuDialog menu(&drawer_);
  menu.player = 1;
  menu.screen = brightkins::kScreenOptions;
  MenuEvents up;
  up.up = true;
  menu.HandleOptionsInput(up);
  EXPECT_EQ(menu.option_row, 3u) << "up on the first row selects the last";
  MenuEvents accept;
  accept.accept = true;
  menu.HandleOptionsInput(accept);
  EXPECT_TRUE(FLAGS_portal_menu_owned_only.Get());
  EXPECT_EQ(menu.screen, brightkins::kScreenOptions);

  menu.option_row = 1;
  menu.HandleOptionsInput(accept);
  EXPECT_EQ(FLAGS_portal_menu_hidden_games.Get(), "Dawnrise");
  // Tallhold is now the only game shown, so accepting its row must change nothing.
  menu.option_row = 2;
  menu.HandleOptionsInput(accept);
  EXPECT_EQ(FLAGS_portal_menu_hidden_games.Get(), "Dawnrise") << "the last shown game stays";
  // Accepting the Dawnrise row a second time shows the game again and empties the hidden list.
  menu.option_row = 1;
  menu.HandleOptionsInput(accept);
  EXPECT_EQ(FLAGS_portal_menu_hidden_games.Get(), "");

  // Read after the last flag change, so the file must hold the final values, including the hidden
  // list that is empty again.
  std::ifstream file(settings);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("portal_menu_owned_only = true"), std::string::npos) << text;
  EXPECT_NE(text.find("portal_menu_hidden_games = \"\""), std::string::npos) << text;

  // Leaving comes last because it moves the dialog to the closing screen.
  menu.option_row = 0;
  menu.HandleOptionsInput(accept);
  EXPECT_TRUE(menu.leave);
  EXPECT_EQ(menu.screen, brightkins::kScreenClosing);
}

}  // namespace
}  // namespace dawn::test
