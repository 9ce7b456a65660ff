/*
 * Sets flags and writes figure files, has MenuPages rebuild itself and checks the tabs and rows
 * that result. Flags and files must be in place before RebuildPages, which is where they take
 * effect. Tabs hold indices into pages.rows, owned files are looked up by figure key, and figures
 * are compared by address, so the tests keep references to the catalogue's records instead of
 * copies.
 */
#include "portal_rex/portal_menu/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "menu_fixture.h"
#include "portal_rex/portal_menu/recent_lists.h"

namespace dawn::test {
namespace {

using brightkins::MenuPages;
using brightkins::MenuRow;
using brightkins::MenuTab;

using FlagSettings = std::vector<std::pair<const char*, const char*>>;

// One run of PageOrder. The tab list is compared whole, so an extra tab or a wrong order fails
// too; the two row lists are samples and say nothing about other rows.
struct PageCase {
  const char* name;
  FlagSettings flags;              // over "all games, nothing hidden, every filter off"
  std::vector<const char*> files;  // figures with a file, in their series' folder
  std::vector<std::string> tabs;
  std::vector<std::string> shown_rows;   // rows that some tab shows
  std::vector<std::string> hidden_rows;  // rows that no tab shows
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the message would show the struct's raw bytes.
void PrintTo(const PageCase& test, std::ostream* out) {
  *out << test.name;
}

std::vector<std::string> TabLabels(const MenuPages& pages) {
  std::vector<std::string> labels;
  for (const MenuTab& tab : pages.tabs) {
    labels.push_back(tab.label);
  }
  return labels;
}

// Follows the indices in the tabs' categories instead of searching pages.rows, so a row that was
// built but that no tab refers to counts as not shown. The entries of pages.recent are not
// searched.
bool ShowsRow(const MenuPages& pages, const std::string& name) {
  for (const MenuTab& tab : pages.tabs) {
    for (const auto& category : tab.categories) {
      for (std::size_t row : category) {
        if (pages.rows[row].name == name) {
          return true;
        }
      }
    }
  }
  return false;
}

class PageOrder : public PortalMenuFixture, public ::testing::WithParamInterface<PageCase> {};

// Hiding works on the games chosen: with "Dawnrise;Tallhold" chosen, hiding Tallhold leaves
// Dawnrise, but hiding both leaves both. With owned-only on and a file for Mirelock alone, the
// Magic Items tab goes as well, since no item has a file.
TEST_P(PageOrder, TabsAndRowsFollowTheFlags) {
  const PageCase& test = GetParam();
  // This comes before the case's own flags because a case may set the same flag again, and the
  // last value counts.
  SetFlag("portal_menu_games", "");
  for (const auto& [flag, value] : test.flags) {
    SetFlag(flag, value);
  }
  for (const char* name : test.files) {
    const auto& figure = CatalogueFigure(name);
    WriteFigureFile(
        figure, std::filesystem::path(std::string(figure.series)) / (std::string(name) + ".dump"));
  }
  MenuPages pages;
  pages.RebuildPages(0);
  EXPECT_EQ(TabLabels(pages), test.tabs);
  for (const std::string& row : test.shown_rows) {
    EXPECT_TRUE(ShowsRow(pages, row)) << row;
  }
  for (const std::string& row : test.hidden_rows) {
    EXPECT_FALSE(ShowsRow(pages, row)) << row;
  }
}

// Dreamforge is left out on purpose: its tab, between Wheelborn and Magic Items, is expected once
// Sagewhisker has a file, and even then Mystrelle, which has none, stays hidden.
const std::vector<std::string> kAllGames = {"Recent",     "Dawnrise",  "Tallhold",   "Mixmorph",
                                            "Cagewarden", "Wheelborn", "Magic Items"};

// Recent and Magic Items stay around the one game. The LaterVersions case makes the same choice
// and also expects tabs for Tallhold, Mixmorph and Cagewarden, yet Stoneward is still not shown in
// them.
const FlagSettings kOneGame = {{"portal_menu_games", "Dawnrise"}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Flags, PageOrder, ::testing::Values(
    PageCase{"AllGames", {}, {}, kAllGames, {"Runewhistle", "Hourglass of Dawn"}, {"Sagewhisker"}},
    PageCase{"EmptyPiecesOnly", {{"portal_menu_games", ";;"}}, {}, kAllGames, {}, {}},
    PageCase{"OneGame", kOneGame, {}, {"Recent", "Dawnrise", "Magic Items"},
             {"Runewhistle", "Nubbin"}, {"Stoneward"}},
    PageCase{"HiddenGame",
             {{"portal_menu_games", "Dawnrise;Tallhold"}, {"portal_menu_hidden_games", "Tallhold"}},
             {}, {"Recent", "Dawnrise", "Magic Items"}, {"Runewhistle"}, {"Stoneward"}},
    PageCase{"EveryGameHiddenHidesNone",
             {{"portal_menu_games", "Dawnrise;Tallhold"},
              {"portal_menu_hidden_games", "Tallhold;Dawnrise"}},
             {}, {"Recent", "Dawnrise", "Tallhold", "Magic Items"}, {"Stoneward"}, {}},
    PageCase{"HiddenCategory",
             {{"portal_menu_games", "Dawnrise"}, {"portal_menu_hidden_categories", "Sidekicks"}},
             {}, {"Recent", "Dawnrise", "Magic Items"}, {"Runewhistle"}, {"Nubbin"}},
    PageCase{"OwnedOnly",
             {{"portal_menu_games", "Dawnrise"}, {"portal_menu_owned_only", "true"}},
             {"Mirelock"}, {"Recent", "Dawnrise"}, {"Mirelock"},
             {"Runewhistle", "Hourglass of Dawn"}},
    PageCase{"LaterVersions",
             {{"portal_menu_games", "Dawnrise"}, {"portal_menu_later_versions", "true"}},
             {}, {"Recent", "Dawnrise", "Tallhold", "Mixmorph", "Cagewarden", "Magic Items"},
             {"Runewhistle"}, {"Stoneward"}},
    PageCase{"SixthGameOnlyWithAFile", {}, {"Sagewhisker"},
             {"Recent", "Dawnrise", "Tallhold", "Mixmorph", "Cagewarden", "Wheelborn",
              "Dreamforge", "Magic Items"},
             {"Sagewhisker"}, {"Mystrelle"}},
    PageCase{"LicensedFiguresHidden", {{"portal_menu_games", "Wheelborn"}}, {},
             {"Recent", "Wheelborn", "Magic Items"}, {"Glimmergear"}, {"Dawnspoke"}},
    PageCase{"LicensedFiguresShown",
             {{"portal_menu_games", "Wheelborn"}, {"portal_menu_nintendo", "true"}}, {},
             {"Recent", "Wheelborn", "Magic Items"}, {"Glimmergear", "Dawnspoke"}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
// clang-format on

TEST_F(PortalMenuFixture, TheNewestFileOfAFigureIsTheOwnedOne) {
  const auto& figure = CatalogueFigure("Runewhistle");
  const auto older = WriteFigureFile(figure, "Dawnrise/A.dump");
  const auto newer = WriteFigureFile(figure, "Dawnrise/B.dump");
  const auto same_time = WriteFigureFile(figure, "Dawnrise/C.dump");
  // The clock is read once so that B.dump and C.dump get exactly the same time; two readings could
  // differ and there would be no tie to decide.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(older, now - std::chrono::hours(2));
  std::filesystem::last_write_time(newer, now - std::chrono::hours(1));
  std::filesystem::last_write_time(same_time, now - std::chrono::hours(1));
  MenuPages pages;
  pages.RebuildPages(0);
  // Every file stays in pages.files, while pages.owned keeps one file for each pair of toy id and
  // variant.
  EXPECT_EQ(pages.files.size(), 3u);
  ASSERT_TRUE(pages.Owns(&figure));
  EXPECT_EQ(pages.owned.at(brightkins::FigureKey(figure.toy_id, figure.variant)).path, newer)
      << "the later time wins; on a tie the file listed first stays";
}

TEST_F(PortalMenuFixture, SplitFiguresMakeRowsFromTheirTopsOnly) {
  SetFlag("portal_menu_games", "Mixmorph");
  SetFlag("portal_menu_owned_only", "true");
  const auto& top = CatalogueFigure("Riddlewing Top");
  const auto& bottom = CatalogueFigure("Riddlewing Bottom");
  // Only the bottom gets a file. With owned-only on, the row can therefore come only from the rule
  // that a file of either half is enough to offer the top.
  WriteFigureFile(bottom, "Mixmorph/Riddlewing Bottom.dump");
  MenuPages pages;
  pages.RebuildPages(0);
  const auto row =
      std::find_if(pages.rows.begin(), pages.rows.end(), [](const MenuRow& r) { return r.split; });
  ASSERT_NE(row, pages.rows.end()) << "the top is offered: its bottom has a file";
  ASSERT_EQ(row->figures.size(), 1u);
  EXPECT_EQ(row->figures[0].figure, &top);
  EXPECT_EQ(row->figures[0].other_half, &bottom);
  EXPECT_EQ(brightkins::RowNameOf(pages, &bottom), row->name) << "a bottom half names its row";
}

TEST_F(PortalMenuFixture, OwnedRowsComeFirstAndTheRecentTabTakesResolvableLines) {
  const auto& owned = CatalogueFigure("Wendle Wisp");
  const std::filesystem::path file = WriteFigureFile(owned, "Dawnrise/Wendle Wisp.dump");
  // Nothing writes gone.dump, so this remembered line leads to no file when the pages are rebuilt.
  brightkins::RememberRecentChoice(0, {figures_ / "gone.dump"});
  brightkins::RememberRecentChoice(0, {file});
  MenuPages pages;
  pages.RebuildPages(0);
  ASSERT_GE(pages.tabs.size(), 2u);
  ASSERT_EQ(pages.recent.size(), 1u) << "the line of a vanished file is dropped";
  EXPECT_EQ(pages.recent[0].figures[0], &owned);
  const MenuTab& dawnrise = pages.tabs[1];
  EXPECT_EQ(dawnrise.elements.front(), 1) << "Magic first";
  // A category lists its rows in display order, so its first index is the card that the player
  // sees first.
  const std::vector<std::size_t>& magic = dawnrise.categories.front();
  ASSERT_FALSE(magic.empty());
  EXPECT_EQ(pages.rows[magic.front()].name, "Wendle Wisp") << "the owned row leads its element";
  // The figure is also in the recent list, but the answer is its place in the game's own tab: tab
  // 1, just after Recent, and the first position there.
  const auto location = pages.LocateFigure(&owned);
  ASSERT_TRUE(location);
  EXPECT_EQ(location->tab, 1u);
  EXPECT_EQ(location->position, 0u);
}

}  // namespace
}  // namespace dawn::test
