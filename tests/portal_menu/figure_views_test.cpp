// The rules and texts behind the portal menu's figure views: kind labels,
// upgrade ownership, the level block's and hat line's texts, the details
// panel's lines, the row cards' subtitles, version choices, the halves
// builder's columns and card width, and the details screen's tile moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "portal/brightkin_catalog.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/detail_column.h"
#include "portal_rex/portal_menu/details_panel.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/list_popups.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/navigation.h"
#include "portal_rex/portal_menu/options.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/row_cards.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawn::test {
namespace {

using brightkins::FigureUpgrades;
using brightkins::HatBonus;
using brightkins::HatInfo;
using brightkins::MenuRow;
using brightkins::MenuTab;
using brightkins::RowFigure;
using brightkins::UpgradeGroup;
using brightkins::UpgradeHitArea;
using brightkins::UpgradeInfo;
using brightkins::VariantChoice;
using brightkins::portal::BrightkinInfo;
using brightkins::portal::FigureDate;
using brightkins::portal::FigureStats;

// The language of the texts under test; the menu's flag is plain module state.
class Language {
 public:
  // Sets the language for one scope. The destructor goes back to English and not to the earlier
  // value, so two of these must not be nested.
  explicit Language(bool german) { brightkins::MenuState().german = german; }
  ~Language() { brightkins::MenuState().german = false; }
};

// Sizes follow the UI scale, which the menus drawn by other tests set.
class FigureViewRules : public ::testing::Test {
 protected:
  // Brings the scale back to its default before each test. Tests that compare plain lengths then
  // set a scale of 1 themselves.
  void SetUp() override { brightkins::ResetMenuLook(); }
};

// Labels are matched whole and with their case, so "trap" stays as it is, and unknown labels pass
// through. Only "Series " with its blank is treated as a prefix, which is why "Series 12" is
// translated and "Series" is not.
TEST(FigureViewTexts, KindLabelsInGerman) {
  struct Case {
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {"Series 1", "Serie 1"},
      {"Series 12", "Serie 12"},
      {"Series ", "Serie "},
      {"Series", "Series"},
      {"Chase", "Chase-Variante"},
      {"Tallhold", "Turmhold"},
      {"Sidekick", "Mini-Brightkin"},
      {"Variant", "Variante"},
      {"Mini", "Mini-Brightkin"},
      {"Trap", "Falle"},
      {"Vehicle", "Fahrzeug"},
      {"Vehicle Variant", "Fahrzeug-Variante"},
      {"Paragor Variant", "Paragor-Variante"},
      {"Villain Paragor", "Schurken-Paragor"},
      {"Villain Variant", "Schurken-Variante"},
      {"Shapestone", "Formfels"},
      {"Unreleased", "Unveröffentlicht"},
      {"trap", "trap"},
      {"Shiftling", "Shiftling"},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends the German scope before the second expectation, which needs English.
      const Language german(true);
      EXPECT_EQ(brightkins::GermanKindLabel(c.english), c.german) << c.english;
    }
    EXPECT_EQ(brightkins::GermanKindLabel(c.english), c.english) << "English keeps " << c.english;
  }
}

// A flag bit of -1 stands for an upgrade that needs no bit, owned from the start. A second bit of
// -1 means nothing is recorded for it on the path not chosen.
UpgradeInfo Upgrade(std::int32_t flag_bit, std::int32_t other_bit = -1) {
  UpgradeInfo upgrade;
  upgrade.flag_bit = flag_bit;
  upgrade.other_path_flag_bit = other_bit;
  return upgrade;
}

FigureStats StatsWithFlags(std::uint16_t flags) {
  FigureStats stats;
  stats.upgrade_flags = flags;
  return stats;
}

TEST_F(FigureViewRules, UpgradeOwnership) {
  // Path bits: bit 0 a path is chosen, bit 1 the second one.
  constexpr std::uint16_t kFirstPath = 0x1;
  // Bit 1 only counts together with bit 0, so the second path sets both.
  constexpr std::uint16_t kSecondPath = 0x3;
  struct Case {
    const char* what;
    bool with_stats;
    std::uint16_t flags;
    std::uint32_t kind;
    int column;
    UpgradeInfo upgrade;
    bool owned;
  };
  // A path upgrade reads its own bit when its column is the chosen path and the other bit when it
  // is not. Flags 0x103 choose the second path, so column 0 looks at bit 8, which is set, and
  // Upgrade(6, 8) is owned. With 0x43 instead only bit 6 is set, and it is not. Bit 16 lies
  // outside the 16 flag bits and counts as not bought.
  const Case cases[] = {
      {"from the start, no stats", false, 0, 1, 0, Upgrade(-1), true},
      {"bought bit, no stats", false, 0xffff, 1, 0, Upgrade(4), false},
      {"from the start, stats", true, 0, 1, 0, Upgrade(-1), true},
      {"basic bit set", true, 1 << 4, 1, 0, Upgrade(4), true},
      {"basic bit clear", true, 1 << 5, 1, 0, Upgrade(4), false},
      {"path not chosen", true, 1 << 6, 2, 0, Upgrade(6, 8), false},
      {"chosen path, own bit", true, kFirstPath | 1 << 6, 2, 0, Upgrade(6, 8), true},
      {"chosen path, own bit clear", true, kFirstPath | 1 << 8, 2, 0, Upgrade(6, 8), false},
      {"other path, other bit", true, kSecondPath | 1 << 8, 2, 0, Upgrade(6, 8), true},
      {"other path, own bit only", true, kSecondPath | 1 << 6, 2, 0, Upgrade(6, 8), false},
      {"second column chosen", true, kSecondPath | 1 << 7, 2, 1, Upgrade(7, 9), true},
      {"other path without a bit", true, kFirstPath | 0xfffc, 2, 1, Upgrade(7, -1), false},
      {"bit beyond the flags", true, 0xffff, 1, 0, Upgrade(16), false},
  };
  for (const Case& c : cases) {
    const FigureStats stats = StatsWithFlags(c.flags);
    // A null pointer stands for a figure without readable stats; then just the upgrades without a
    // bit count as owned.
    EXPECT_EQ(
        brightkins::UpgradeOwned(c.with_stats ? &stats : nullptr, c.kind, c.column, c.upgrade),
        c.owned)
        << c.what;
  }
}

// The starting group also holds an upgrade with bit 2, the bit of the first basic. Setting it must
// list the basic alone, which shows that starting attacks are left out by their group and not by
// their bit.
TEST_F(FigureViewRules, BoughtUpgradesSkipStartingAttacksAndFollowThePaths) {
  FigureUpgrades upgrades;
  upgrades.groups = {
      UpgradeGroup{0, "", "", {Upgrade(-1), Upgrade(2)}},
      UpgradeGroup{1, "Basics", "", {Upgrade(2), Upgrade(3), Upgrade(-1)}},
      UpgradeGroup{2, "Path one", "", {Upgrade(6, 8)}},
      UpgradeGroup{2, "Path two", "", {Upgrade(7, 9)}},
      UpgradeGroup{3, "Soul gem", "", {Upgrade(12)}},
  };
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::vector<const UpgradeInfo*> bought;
  };
  // The results are pointers into these groups and are compared by address, in group order. The
  // groups must stay unchanged while such a list is in use.
  const auto& g = upgrades.groups;
  // The basic without a bit is in every result, even with no flags set. Flags 0x241 choose the
  // first path: bit 6 gives path one its upgrade, and bit 9, the other bit, gives path two its
  // own. Bits 6 and 7 alone give nothing, as bit 0 is clear.
  const Case cases[] = {
      {"nothing bought", 0, {&g[1].upgrades[2]}},
      {"a basic and the soul gem",
       1 << 2 | 1 << 12,
       {&g[1].upgrades[0], &g[1].upgrades[2], &g[4].upgrades[0]}},
      {"path bits without a chosen path", 1 << 6 | 1 << 7, {&g[1].upgrades[2]}},
      {"first path: own bit of path one, other bit of path two",
       0x1 | 1 << 6 | 1 << 9,
       {&g[1].upgrades[2], &g[2].upgrades[0], &g[3].upgrades[0]}},
      {"second path: other bit of path one, own bit of path two",
       0x3 | 1 << 8 | 1 << 7,
       {&g[1].upgrades[2], &g[2].upgrades[0], &g[3].upgrades[0]}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brightkins::BoughtUpgrades(upgrades, StatsWithFlags(c.flags)), c.bought) << c.what;
  }
}

// Progress is the share of the current level: from 100 to 200, 150 experience gives 50 / 100 =
// 0.5.
TEST(FigureViewTexts, ExperienceBar) {
  struct Case {
    std::uint32_t xp, start, next;
    bool german;
    float progress;
    const char* text;
  };
  // A next level of 0 means the highest level: a full bar and a text without a target. The result
  // is limited to 1 at the top but not at the bottom, so 90 gives -0.1; the unsigned fields must
  // not be subtracted as they are. Equal bounds give a full bar, not a division by zero.
  const Case cases[] = {
      {150, 100, 200, false, 0.5f, "150 / 200 XP"},
      {150, 100, 200, true, 0.5f, "150 / 200 EP"},
      {100, 100, 200, false, 0.0f, "100 / 200 XP"},
      {250, 100, 200, false, 1.0f, "250 / 200 XP"},
      {90, 100, 200, false, -0.1f, "90 / 200 XP"},
      {96500, 96500, 0, false, 1.0f, "96500 XP · MAX"},
      {96500, 96500, 0, true, 1.0f, "96500 EP · MAX"},
      {300, 300, 300, false, 1.0f, "300 / 300 XP"},
  };
  for (const Case& c : cases) {
    const Language language(c.german);
    FigureStats stats;
    stats.xp = c.xp;
    stats.xp_level_start = c.start;
    stats.xp_next_level = c.next;
    EXPECT_FLOAT_EQ(brightkins::XpProgress(stats), c.progress) << c.text;
    EXPECT_EQ(brightkins::XpBarText(stats), c.text);
  }
}

// A missing hat and a hat with an empty name both fall back to the number. A name that is there is
// shown as given, in German too.
TEST(FigureViewTexts, HatNamesAndBonuses) {
  HatInfo named;
  named.name = "Crown of Cogs";
  HatInfo unnamed;
  struct NameCase {
    const HatInfo* hat;
    bool german;
    const char* text;
  };
  const NameCase names[] = {{&named, false, "Crown of Cogs"},
                            {&named, true, "Crown of Cogs"},
                            {&unnamed, false, "hat no. 7"},
                            {nullptr, false, "hat no. 7"},
                            {nullptr, true, "Hut Nr. 7"}};
  for (const NameCase& c : names) {
    const Language language(c.german);
    EXPECT_EQ(brightkins::HatNameText(c.hat, 7), c.text);
  }
  struct BonusCase {
    float value;
    const char* text;
  };
  // Whole values are written without decimals and others with one. Zero counts as a gain and gets
  // a plus sign. The value 1e10 is whole too but too large for a 32-bit integer, and is written
  // with its decimal.
  const BonusCase bonuses[] = {{5.0f, "+5 Speed"},
                               {2.5f, "+2.5 Speed"},
                               {-3.0f, "-3 Speed"},
                               {0.0f, "+0 Speed"},
                               {1e10f, "+10000000000.0 Speed"}};
  for (const BonusCase& c : bonuses) {
    EXPECT_EQ(brightkins::HatBonusText(HatBonus{"Speed", c.value, "stat:speed"}), c.text);
  }
}

FigureStats PlayedStats(std::uint32_t seconds, std::uint16_t hero_points) {
  FigureStats stats;
  stats.play_seconds = seconds;
  stats.hero_points = hero_points;
  return stats;
}

TEST(FigureViewTexts, PlayTimeLines) {
  struct Case {
    std::uint32_t seconds;
    std::uint16_t hero_points;
    bool german;
    const char* line;
  };
  // Seconds are cut off, not rounded, so 59 seconds are 0 min and 3599 are 59 min. From one hour
  // on the minutes have two digits: 3660 gives 1 h 01 min. Hours do not turn into days, and hero
  // points of 0 leave their part out.
  const Case cases[] = {
      {59, 0, false, "Play time 0 min"},
      {3599, 0, false, "Play time 59 min"},
      {3660, 0, false, "Play time 1 h 01 min"},
      {3660, 0, true, "Spielzeit 1 Std. 01 Min."},
      {720, 250, false, "Play time 12 min · Hero points 250"},
      {720, 250, true, "Spielzeit 12 Min. · Heldenpunkte 250"},
      {90000, 0, false, "Play time 25 h 00 min"},
  };
  for (const Case& c : cases) {
    const Language language(c.german);
    EXPECT_EQ(brightkins::PlayTimeLine(PlayedStats(c.seconds, c.hero_points)), c.line);
  }
}

TEST(FigureViewTexts, LastPlayedLines) {
  struct Case {
    bool dated;
    std::uint8_t platforms;
    bool german;
    const char* line;
  };
  // Bit 0 or 1 names Wii or Xbox 360 and bit 2 PS3, listed in bit order. The bits of 0xf8 have no
  // name, so the line ends after the date, as it does with none set. Without a date the line is
  // empty whatever the platforms say.
  const Case cases[] = {
      {true, 0x3, false, "Last played: 2013-05-04 on Wii, Xbox 360"},
      {true, 0x3, true, "Zuletzt gespielt: 04.05.2013 auf Wii, Xbox 360"},
      {true, 0x0, false, "Last played: 2013-05-04"},
      {true, 0x4, false, "Last played: 2013-05-04 on PS3"},
      {true, 0xf8, false, "Last played: 2013-05-04"},
      {false, 0x3, false, ""},
  };
  for (const Case& c : cases) {
    const Language language(c.german);
    FigureStats stats;
    stats.platforms = c.platforms;
    // The date stays unset otherwise. Its time of day, 10:30, does not appear in the line.
    if (c.dated) {
      stats.last_played = FigureDate{2013, 5, 4, 10, 30};
    }
    EXPECT_EQ(brightkins::LastPlayedLine(stats), c.line);
  }
}

TEST(FigureViewTexts, DetailSubtitles) {
  // Both entries are of the Items category and the same series, so the subtitle has to tell a
  // location from a plain item by the entry itself.
  const BrightkinInfo location{300, 0, "Castle Gate", "Dawnrise", "Items"};
  const BrightkinInfo item{200, 0, "Hourglass", "Dawnrise", "Items"};
  struct Case {
    const BrightkinInfo* figure;
    bool german;
    const char* label;  // the location label given by the app
    const char* subtitle;
  };
  // The label given by the app replaces the adventure pack text of a location and leaves an
  // ordinary magic item alone. It is shown as given, while the built-in texts follow the language.
  const Case cases[] = {
      {&CatalogueFigure("Runewhistle"), false, "", "Series 1   Magic   Dawnrise"},
      {&CatalogueFigure("Runewhistle"), true, "", "Serie 1   Magie   Dawnrise"},
      {&CatalogueFigure("Runewhistle (Series 2)"), false, "", "Series 2   Magic   Tallhold"},
      {&location, false, "", "Adventure pack   Dawnrise"},
      {&location, true, "", "Abenteuer-Paket   Dawnrise"},
      {&location, false, "Location piece", "Location piece   Dawnrise"},
      {&item, false, "Location piece", "Magic Items   Dawnrise"},
      {&item, true, "", "Magische Objekte   Dawnrise"},
  };
  for (const Case& c : cases) {
    const Language language(c.german);
    // The label is module state, so it is set anew for each case and cleared after the loop for
    // the tests that follow.
    brightkins::SetLocationPieceLabel(c.label);
    EXPECT_EQ(brightkins::DetailSubtitle(*c.figure), c.subtitle) << c.figure->name;
  }
  brightkins::SetLocationPieceLabel("");
}

// Takes whichever entry the catalogue lists first, so the tests don't depend on a certain name.
// The pointer leads into the catalogue and is null if the category is absent; callers check it.
const BrightkinInfo* FirstWithCategory(std::string_view category) {
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.category == category) {
      return &entry;
    }
  }
  return nullptr;
}

// Kind 1 is a top half and kind 2 a bottom one.
const BrightkinInfo* FirstTopHalf() {
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (brightkins::portal::HalfKind(entry) == 1) {
      return &entry;
    }
  }
  return nullptr;
}

TEST(FigureViewTexts, RowCardSubtitles) {
  struct Case {
    const BrightkinInfo* figure;
    bool german;
    std::string subtitle;
  };
  // Checked ahead of the table because two cases use it; the loop checks the others before it
  // reads them.
  const BrightkinInfo* trap = FirstWithCategory("Traps");
  ASSERT_NE(trap, nullptr);
  // Numbered series shrink to a letter and number that are alike in both languages. Magic items
  // and halves have no subtitle, and the rest show their kind label, translated.
  const Case cases[] = {
      {&CatalogueFigure("Runewhistle"), false, "S1"},
      {&CatalogueFigure("Runewhistle"), true, "S1"},
      {&CatalogueFigure("Runewhistle (Series 2)"), true, "S2"},
      {FirstWithCategory("Items"), false, ""},
      {FirstTopHalf(), false, ""},
      {trap, false, "Trap"},
      {trap, true, "Falle"},
      {FirstWithCategory("Sidekicks"), true, "Mini-Brightkin"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.figure, nullptr);
    const Language language(c.german);
    EXPECT_EQ(brightkins::RowCardSubtitle(*c.figure), c.subtitle) << c.figure->name;
  }
}

TEST_F(FigureViewRules, VersionChoicesTakeTheTabsSeriesFirst) {
  const BrightkinInfo& first = CatalogueFigure("Runewhistle");
  const BrightkinInfo& second = CatalogueFigure("Runewhistle (Series 2)");
  const BrightkinInfo* top = FirstTopHalf();
  ASSERT_NE(top, nullptr);
  // The third entry holds a top half with its bottom, to show that a choice offers the top alone.
  MenuRow row;
  row.figures = {RowFigure{&first, nullptr}, RowFigure{&second, nullptr},
                 RowFigure{top, brightkins::portal::OtherHalf(*top)}};
  MenuTab recent;
  MenuTab tallhold;
  tallhold.series = "Tallhold";
  MenuTab dawnrise;
  dawnrise.series = "Dawnrise";
  const std::vector<MenuTab> tabs{recent, tallhold, dawnrise};
  struct Case {
    std::size_t tab;
    std::vector<const BrightkinInfo*> order;
  };
  // Figures of the tab's series come first and the order is otherwise kept, so the Tallhold tab
  // moves the second figure to the front. The tab without a series and the index 7, beyond the
  // three tabs, leave the row's order as it is.
  const Case cases[] = {
      {0, {&first, &second, top}},
      {1, {&second, &first, top}},
      {2, {&first, &second, top}},
      {7, {&first, &second, top}},
  };
  for (const Case& c : cases) {
    // Filled with four blank entries beforehand, so the size check also shows that old choices are
    // dropped and not added to.
    std::vector<VariantChoice> out(4);
    brightkins::BuildVariantChoices(tabs, c.tab, out, row);
    ASSERT_EQ(out.size(), c.order.size()) << "tab " << c.tab;
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i].figures.size(), 1u) << "one figure, never the other half";
      EXPECT_EQ(out[i].figures.front(), c.order[i]) << "tab " << c.tab << " entry " << i;
      EXPECT_EQ(out[i].name, brightkins::FigureMenuName(*c.order[i]));
      EXPECT_EQ(out[i].kind, brightkins::portal::KindLabel(*c.order[i]));
    }
  }
  // Two old entries again: a row without figures must clear them.
  std::vector<VariantChoice> out(2);
  brightkins::BuildVariantChoices(tabs, 1, out, MenuRow{});
  EXPECT_TRUE(out.empty()) << "a row without figures";
}

// A square of 62 units with no upgrade behind it, as the moves look only at positions.
UpgradeHitArea Tile(float x, float y) {
  return UpgradeHitArea{nullptr, false, x, y, x + 62, y + 62};
}

TEST_F(FigureViewRules, DetailChoiceMovesToTheNearestTileInTheDirection) {
  brightkins::SetUiScale(1.0f);  // the lengths below are unscaled
  // Two rows of three tiles 74 apart, a lone tile further right and 30 lower.
  const std::vector<UpgradeHitArea> tiles = {Tile(0, 0),   Tile(74, 0),   Tile(148, 0),
                                             Tile(0, 108), Tile(74, 108), Tile(148, 108),
                                             Tile(300, 30)};
  struct Case {
    std::size_t from;
    int dx, dy;
    std::size_t to;
  };
  // Going right from 2 reaches 6, which is only 30 lower, but from 5 it is 78 higher and too far
  // off the line, so the choice stays. A move of 0, 0 changes nothing. An index of 99 starts from
  // the last tile, so going left gives 2, but when nothing lies that way the 99 is returned as it
  // came.
  const Case cases[] = {
      {0, 1, 0, 1}, {1, 1, 0, 2}, {2, 1, 0, 6},   {2, -1, 0, 1},  {0, -1, 0, 0}, {3, 1, 0, 4},
      {5, 1, 0, 5}, {0, 0, 1, 3}, {4, 0, -1, 1},  {6, 0, 1, 5},   {1, 0, -1, 1}, {3, 1, 1, 3},
      {2, 1, 1, 6}, {3, 0, 0, 3}, {99, -1, 0, 2}, {99, 1, 0, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brightkins::NextDetailChoice(tiles, c.from, c.dx, c.dy), c.to)
        << "from " << c.from << " by " << c.dx << "," << c.dy;
  }
  EXPECT_EQ(brightkins::NextDetailChoice({}, 3, 1, 0), 3u) << "no tiles keep the choice";
  struct VerticalCase {
    std::size_t from;
    int dy;
    std::size_t to;
  };
  // The vertical rule keeps the column where it can: 1 and 4 lead to each other. From the lone
  // tile 6 going up reaches 2, the nearest tile above although it is 152 to the left. Below 3
  // there is nothing, so it stays.
  const VerticalCase vertical[] = {{1, 1, 4}, {4, -1, 1}, {2, 1, 5}, {3, 1, 3}, {6, -1, 2}};
  for (const VerticalCase& c : vertical) {
    EXPECT_EQ(brightkins::NextDetailChoiceVertically(tiles, c.from, c.dy), c.to)
        << "from " << c.from << " by " << c.dy;
  }
}

TEST_F(FigureViewRules, HalvesCardWidth) {
  brightkins::SetUiScale(1.0f);  // the lengths below are unscaled
  struct Case {
    float width, height;
    std::size_t groups, tops, bottoms;
    float card;
  };
  // The smallest of three widths wins: the cap of 150, the share of the panel's width and the
  // share of its height. Ten groups give (1240 - 56 - 90) / 10 = 109.4. At a height of 600 with
  // two cards in each half, 402 / 4 - 26 = 74.5. There is no lower limit: the last case comes to
  // about -20.2.
  const Case cases[] = {
      {1240, 2000, 4, 1, 1, 150},                        // room everywhere: the cap
      {1240, 2000, 10, 1, 1, (1240 - 56 - 90) / 10.0f},  // ten groups across
      {1240, 600, 2, 2, 2, (600 - 18 - 72 - 76 - 12 - 20) / 4.0f - 26},
      {1240, 600, 0, 0, 0, 150},  // no groups count as one
      {1240, 300, 1, 5, 4, (300 - 18 - 72 - 76 - 12 - 70) / 9.0f - 26},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(brightkins::HalvesCardWidth(ImVec2(0, 0), ImVec2(c.width, c.height), c.groups,
                                                c.tops, c.bottoms),
                    c.card)
        << c.width << "x" << c.height << " " << c.groups << " groups";
  }
}

class FigureViewMenu : public PortalMenuFixture {
 protected:
  // A shown menu of player 2 on the Dawnrise tab, with Runewhistle's upgrades.
  void ShowMenu() {
    // ClickAt and the layout helpers work on the current ImGui context, so the drawer's has to be
    // selected before either is used.
    ImGui::SetCurrentContext(drawer_.context());
    // Other figures get an object without groups, not a null pointer. Runewhistle has 2 + 2 + 1 +
    // 1 = 6 upgrades, so the tile indexes are 0 and 1 for the attacks, 2 and 3 for the basics, and
    // 4 and 5 for the paths.
    brightkins::SetUpgradesProvider([](std::uint16_t toy_id, std::uint16_t) {
      auto upgrades = std::make_shared<FigureUpgrades>();
      if (toy_id == CatalogueFigure("Runewhistle").toy_id) {
        upgrades->groups = {UpgradeGroup{0, "", "", {Upgrade(-1), Upgrade(-1)}},
                            UpgradeGroup{1, "Basics", "", {Upgrade(2), Upgrade(3)}},
                            UpgradeGroup{2, "One", "", {Upgrade(6, 8)}},
                            UpgradeGroup{2, "Two", "", {Upgrade(7, 9)}}};
      }
      return std::shared_ptr<const FigureUpgrades>(upgrades);
    });
    // Players count from 0. These fields are set by hand because the menu is built directly and
    // not through OpenMenu.
    menu_.player = 1;
    menu_.revealed = true;
    menu_.has_portal = true;
    // The tabs exist only after this call, so the tab is picked and checked afterwards.
    menu_.pages.RebuildPages(1);
    menu_.tab = 1;
    ASSERT_EQ(menu_.pages.tabs[menu_.tab].series, "Dawnrise");
  }

  void TearDown() override {
    // The provider is global to the process and would otherwise serve the tests that run later.
    brightkins::SetUpgradesProvider(nullptr);
    PortalMenuFixture::TearDown();
  }

  // Frames with the mouse at the point, the last with the left button down.
  void ClickAt(ImVec2 point) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = point;
    // A click is the change from up to down, so one frame with the button up has to come before.
    // The release at the end gives the next call the same start.
    io.MouseDown[0] = false;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
  }

  // Made with the drawer's address. The drawer is in the base class, so it is built before the
  // menu and destroyed after it.
  brightkins::PortalMenuDialog menu_{&drawer_};
};

TEST_F(FigureViewMenu, AClickOnAnOptionRowTogglesItAsTheAcceptButtonDoes) {
  // Set before the click, so that toggling an option works on a settings file in the temporary
  // folder and not on a real one.
  brightkins::SetPortalMenuSettingsFile(temp_ / "dawnrecomp.toml");
  ShowMenu();
  menu_.screen = brightkins::kScreenOptions;
  const MenuListLayout layout(true);
  // Counted instead of fixed, because the panel's height and so the place of each row depend on
  // it. The count is asserted since the click below aims at row 2.
  const std::size_t rows = brightkins::BuildMenuOptions(1).size();
  ASSERT_EQ(rows, 3u) << "leave, Dawnrise and owned-only";
  const float s = MenuListLayout::S(1);
  const ImVec2 p = layout.PopupMin(ImVec2(660 * s, (static_cast<float>(rows) * 70 + 96) * s));
  // The third row's middle: 78 for the title, two rows of 70 and 31 more make 249 units below the
  // panel's top.
  const ImVec2 owned_only(p.x + 100 * s, p.y + (78 + 2 * 70 + 31) * s);
  // Two frames are drawn, yet the option must flip just once: the mere presence of the mouse in
  // the first one changes nothing.
  ClickAt(owned_only);
  EXPECT_EQ(menu_.option_row, 2u);
  EXPECT_TRUE(FLAGS_portal_menu_owned_only.Get());
  EXPECT_EQ(menu_.screen, brightkins::kScreenOptions);
}

TEST_F(FigureViewMenu, AClickOnAChooserRowConfirmsItButNotUnderTheDetails) {
  ShowMenu();
  const BrightkinInfo& first = CatalogueFigure("Runewhistle");
  const BrightkinInfo& second = CatalogueFigure("Mirelock");
  menu_.variant_choices = {VariantChoice{"Runewhistle", "Series 1", {&first}},
                           VariantChoice{"Mirelock", "Series 1", {&second}}};
  const MenuListLayout layout(true);
  const float s = MenuListLayout::S(1);
  const ImVec2 p = layout.PopupMin(ImVec2(640 * s, (78 * 2 + 90) * s));
  // One row of 78 below the title, then 35 to its middle: 191 units below the panel's top.
  const ImVec2 second_row(p.x + 200 * s, p.y + (78 + 78 + 35) * s);

  // Details opened from the chooser: the point lies where the chooser has its second row, and the
  // click must not get through to it. The same point is clicked again once the chooser is on top.
  menu_.previous_screen = brightkins::kScreenVersionChoice;
  menu_.screen = brightkins::kScreenDetails;
  ClickAt(second_row);
  EXPECT_EQ(menu_.screen, brightkins::kScreenDetails) << "the details take no clicks";
  EXPECT_EQ(menu_.variant_choice, 0u);

  menu_.screen = brightkins::kScreenVersionChoice;
  ClickAt(second_row);
  EXPECT_EQ(menu_.screen, brightkins::kScreenClosing) << "the click confirms at once";
  // Exactly one file is chosen, so the press is not taken twice.
  ASSERT_EQ(menu_.chosen_files.size(), 1u);
}

TEST_F(FigureViewMenu, TheDetailsScreenMovesAmongItsTilesAndKeepsChoicesValid) {
  ShowMenu();
  menu_.row = 0;
  ASSERT_EQ(brightkins::CurrentFigures(menu_).front(), &CatalogueFigure("Runewhistle"));
  menu_.previous_screen = brightkins::kScreenFigureList;
  menu_.screen = brightkins::kScreenDetails;
  // Drawing fills the tiles' hit areas, and the moves search those, so a frame has to be drawn
  // before the first press.
  Frame();
  ASSERT_EQ(menu_.detail_targets.size(), 6u);
  // Each press is followed by a frame, so the next move finds fresh hit areas and a choice within
  // range.
  const auto press = [this](brightkins::MenuEvents events) {
    menu_.ReactToEvents(events);
    Frame();
  };
  brightkins::MenuEvents right;
  right.right = true;
  brightkins::MenuEvents down;
  down.down = true;
  brightkins::MenuEvents up;
  up.up = true;
  // Walks right, down, down, right, right, up through the tiles: 0, 1, 3, 4, 5, 5, 3. Down from 3
  // lands on the first path's tile, and up from 5 comes back to 3.
  press(right);
  EXPECT_EQ(menu_.detail_choice, 1u) << "the second starting attack";
  press(down);
  EXPECT_EQ(menu_.detail_choice, 3u) << "the basic below it";
  press(down);
  EXPECT_EQ(menu_.detail_choice, 4u) << "the first path's tile below";
  press(right);
  EXPECT_EQ(menu_.detail_choice, 5u) << "the other path's tile";
  press(right);
  EXPECT_EQ(menu_.detail_choice, 5u) << "nothing further right";
  press(up);
  EXPECT_EQ(menu_.detail_choice, 3u) << "the nearest tile above";

  // Six tiles make 5 the highest valid choice.
  menu_.detail_choice = 40;
  Frame();
  EXPECT_EQ(menu_.detail_choice, 5u) << "lowered to the last tile";

  // The last tab holds the magic items, which have no tiles. The choice is then left at 40, since
  // there is no last tile to lower it to, while the page is still brought back into range.
  menu_.tab = menu_.pages.tabs.size() - 1;
  menu_.row = 0;
  menu_.detail_choice = 40;
  menu_.detail_page = 3;
  Frame();
  EXPECT_TRUE(menu_.detail_targets.empty()) << "an item has no tiles";
  EXPECT_EQ(menu_.detail_choice, 40u) << "left as it was without tiles";
  EXPECT_EQ(menu_.detail_page, 0u) << "one figure: the first page";
}

TEST_F(FigureViewMenu, CategoryLabelsNameTheElementTrapsOrTheTabsOwnLabel) {
  const BrightkinInfo* trap = FirstWithCategory("Traps");
  ASSERT_NE(trap, nullptr);
  // Replaces the built rows with two known ones. The categories below refer to them by index: 0 is
  // the trap, 1 the core figure.
  menu_.pages.rows = {MenuRow{"Trap row", 0, "", false, false, false, {RowFigure{trap, nullptr}}},
                      MenuRow{"Core row",
                              0,
                              "",
                              false,
                              false,
                              false,
                              {RowFigure{&CatalogueFigure("Runewhistle"), nullptr}}}};
  MenuTab elements;
  // Element 0 stands for none. Such a category is called Traps when its row holds a trap and "-"
  // otherwise, which is why the first two categories share the element but not the row. Number 11
  // has no name and also gives "-".
  elements.elements = {0, 0, 4, 11};
  elements.categories = {{0}, {1}, {1}, {1}};
  // The tab's own labels win over the element, fire in both categories here, and are not
  // translated.
  MenuTab labelled;
  labelled.labelled = true;
  labelled.labels = {"Land", "Sky"};
  labelled.elements = {4, 4};
  labelled.categories = {{0}, {1}};
  struct Case {
    const MenuTab* tab;
    std::size_t category;
    bool german;
    const char* label;
  };
  const Case cases[] = {
      {&elements, 0, false, "Traps"}, {&elements, 0, true, "Fallen"}, {&elements, 1, false, "-"},
      {&elements, 1, true, "-"},      {&elements, 2, false, "Fire"},  {&elements, 2, true, "Feuer"},
      {&elements, 3, false, "-"},     {&labelled, 1, false, "Sky"},   {&labelled, 0, true, "Land"},
  };
  for (const Case& c : cases) {
    const Language language(c.german);
    EXPECT_EQ(brightkins::CategoryLabel(*c.tab, menu_, c.category), c.label)
        << "category " << c.category;
  }
}

TEST_F(FigureViewMenu, TheHalvesBuilderHoldsEverySplitFigureOnceGroupedByElement) {
  SetFlag("portal_menu_games", "");
  // The pages are rebuilt after the flag is changed, as the builder and the ShowFigure check below
  // both depend on them.
  menu_.pages.RebuildPages(0);
  menu_.OpenHalvesBuilder(nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(menu_.screen, brightkins::kScreenHalvesBuilder);
  for (int column = 0; column < 2; ++column) {
    // A multiset, so that a half listed twice makes the comparison fail.
    std::multiset<const BrightkinInfo*> seen;
    // Ranks must strictly rise from group to group, which proves both the order and that no
    // element has two groups.
    int last_rank = -1;
    for (const brightkins::HalfGroup& group : menu_.half_columns[column].groups) {
      ASSERT_FALSE(group.empty());
      const int rank = brightkins::ElementRank(group.front().element);
      EXPECT_GT(rank, last_rank) << "groups in element order, one group per element";
      last_rank = rank;
      for (const brightkins::HalfEntry& entry : group) {
        EXPECT_EQ(entry.element, group.front().element);
        // One entry can stand for several versions of a half, so all its figures are counted.
        for (const BrightkinInfo* half : entry.figures) {
          EXPECT_EQ(brightkins::portal::HalfKind(*half), column == 0 ? 1 : 2) << half->name;
          seen.insert(half);
        }
      }
    }
    // The expected halves come straight from the catalogue: each top half that has a partner and
    // that the menu would show. Column 0 takes the top and column 1 the bottom of the same pair.
    std::multiset<const BrightkinInfo*> expected;
    for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
      const BrightkinInfo* bottom =
          brightkins::portal::HalfKind(entry) == 1 ? brightkins::portal::OtherHalf(entry) : nullptr;
      if (bottom != nullptr && menu_.pages.ShowFigure(entry, bottom)) {
        expected.insert(column == 0 ? &entry : bottom);
      }
    }
    // Without this, two empty sets would compare as equal and the test would prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(seen, expected) << "column " << column;
  }
}

}  // namespace
}  // namespace dawn::test
