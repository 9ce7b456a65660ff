// The portal menu's figure views on a real window in both languages: the row
// cards and the detail column, the details panel of a figure with progress and
// of a magic item, the options panel, the halves builder and the version
// chooser. Each frame is kept under test-artifacts/portal_menu/ and probed at
// pixels whose colours the layout fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "figure_fixtures.h"
#include "menu_fixture.h"
#include "own_process.h"
#include "portal/brightkin_catalog.h"
#include "portal/picture_files.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/list_popups.h"
#include "portal_rex/portal_menu/row_cards.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "screen_fixture.h"
#include "screenshot.h"

namespace dawn::test {
namespace {

using brightkins::PortalMenuDialog;
using brightkins::UpgradeHitArea;
using brightkins::portal::BrightkinInfo;

// Probe points are given in unscaled layout units and go through the menu's own scaling, so they
// follow the UI scale of the window.
float S(float v) {
  return MenuListLayout::S(v);
}

struct Rgb {
  int r, g, b;
};

// ImU32 holds red in the lowest byte, then green, blue and alpha, so 0xffff00ff is red 255, green
// 0, blue 255. Alpha is dropped because the probes compare colour only.
Rgb RgbOf(ImU32 colour) {
  return {static_cast<int>(colour & 0xff), static_cast<int>(colour >> 8 & 0xff),
          static_cast<int>(colour >> 16 & 0xff)};
}

// The tolerance applies to each channel separately and includes its bound: with 8, a red of 247
// still matches 255 but 246 does not.
bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// A range instead of one colour, since frames and pills are shaded and their edges blended. The
// upper bound on green rejects pure yellow, and the bound on blue rejects white.
bool IsGold(Rgb c) {
  return c.r > 190 && c.g > 140 && c.g < 230 && c.b < 140;
}

// Lets a failed expectation print the colour that was found at the probed pixel.
std::ostream& operator<<(std::ostream& out, Rgb c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

using ListLayout = MenuListLayout;

// The argument has red in its highest byte, the reverse of ImU32. Magenta is therefore 0xff00ffff
// here but 0xffff00ff where the probes compare it. One flat colour makes a probe independent of
// how the picture is scaled.
std::shared_ptr<const brightkins::FigureImage> SolidPicture(std::uint32_t rgba) {
  auto picture = std::make_shared<brightkins::FigureImage>();
  picture->width = 8;
  picture->height = 8;
  for (int i = 0; i < 64; ++i) {
    picture->pixels.insert(
        picture->pixels.end(),
        {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
         static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)});
  }
  return picture;
}

// Runewhistle's upgrades: starting attacks, basics, two paths and a soul gem.
std::shared_ptr<const brightkins::FigureUpgrades> DemoUpgrades() {
  // The leading number of a group is its kind: 0 starting attacks, 1 basics, 2 a path, 3 the soul
  // gem. The groups hold 2 + 2 + 2 + 2 + 1 = 9 upgrades, the tile count the details test expects.
  auto upgrades = std::make_shared<brightkins::FigureUpgrades>();
  const auto upgrade = [](const char* name, std::int32_t cost, std::int32_t bit,
                          std::int32_t other = -1) {
    return brightkins::UpgradeInfo{name, std::string(name) + ": a demo upgrade.", cost, bit, other,
                                   ""};
  };
  // Path upgrades carry two bits: Gale uses 6 when its path is the chosen one and 8 when the other
  // path is. A bit of -1 marks an attack owned from the start.
  upgrades->groups = {
      {0, "", "", {upgrade("Spark", 0, -1), upgrade("Flare", 0, -1)}},
      {1, "Basics", "", {upgrade("Sharper", 500, 2), upgrade("Faster", 700, 3)}},
      {2, "Stormcaller", "", {upgrade("Gale", 1700, 6, 8), upgrade("Tempest", 2200, 10, 12)}},
      {2, "Embersage", "", {upgrade("Cinder", 1700, 7, 9), upgrade("Blaze", 2200, 11, 13)}},
      {3, "Soul gem", "", {upgrade("Nova", 4000, 14)}},
  };
  return upgrades;
}

constexpr std::uint32_t kPictureRgba = 0xff00ffff;  // magenta

class FigureViewScreens : public MenuScreenFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void ShowAHatFromAnotherGamesFolder();
  void SetUp() override {
    MenuScreenFixture::SetUp();
    german_ = GetParam();
    // The flags are set before OpenMenu below, so the menu already opens with this language and
    // these games.
    SetFlag("language", german_ ? "german" : "english");
    SetFlag("portal_mode", "software");
    SetFlag("portal_menu_games", "Dawnrise;Mixmorph");
    const BrightkinInfo& runewhistle = CatalogueFigure("Runewhistle");
    // The lambda outlives SetUp and refers to the catalogue entry itself, not to a copy, so the
    // entry has to stay in place until TearDown removes the provider.
    brightkins::SetFigureImageProvider(
        [&runewhistle](std::uint16_t toy_id,
                       std::uint16_t variant) -> std::shared_ptr<const brightkins::FigureImage> {
          if (toy_id == runewhistle.toy_id && variant == runewhistle.variant) {
            return SolidPicture(kPictureRgba);
          }
          return nullptr;
        });
    // The provider shares ownership of one upgrades object, so every request gets the same groups.
    // The variant is ignored: a figure with the same toy number and another variant gets them too.
    const auto upgrades = DemoUpgrades();
    brightkins::SetUpgradesProvider([upgrades, &runewhistle](std::uint16_t toy_id, std::uint16_t) {
      return toy_id == runewhistle.toy_id ? upgrades : nullptr;
    });
    // Any hat number gets this hat, including the 12 saved on the figure.
    brightkins::SetHatProvider([](std::uint16_t) {
      auto hat = std::make_shared<brightkins::HatInfo>();
      hat->name = "Lantern Cap";
      hat->bonuses = {{"Armour", 5, "stat:armour"}, {"Speed", 2.5f, "stat:speed"}};
      return std::shared_ptr<const brightkins::HatInfo>(hat);
    });
    // The dump has to be in the Figures folder before the portal is installed on that folder and
    // the menu opens.
    WriteRunewhistle(runewhistle);
    brightkins::InstallPortal(temp_ / "Figures");
    brightkins::OpenMenu(0, 1, true, false);
    menu_ = brightkins::MenuState().current_menu;
    ASSERT_NE(menu_, nullptr);
    menu_->tab = TabOf("Dawnrise");
  }

  // The providers are global to the process, so they are removed here, or the next test would
  // still get this test's pictures, upgrades and hat.
  void TearDown() override {
    brightkins::SetFigureImageProvider(nullptr);
    brightkins::SetUpgradesProvider(nullptr);
    brightkins::SetHatProvider(nullptr);
    MenuScreenFixture::TearDown();
  }

  // Writes one save area of a fixture dump with enough progress to fill the level pill, the
  // experience bar, the hat line and the upgrade tiles.
  void WriteRunewhistle(const BrightkinInfo& figure) {
    FigureDump dump = FixtureFigure(figure.toy_id, figure.variant);
    SavedCharacter saved;
    saved.experience = 15000;
    saved.gold = 3210;
    saved.play_seconds = 3660;
    // The value is 0x45. Bit 0 says a path is chosen, and bit 1 is clear, so it is the first one.
    // Bit 2 buys Sharper and bit 6 buys Gale.
    saved.upgrades = 0x1 | 1 << 2 | 1 << 6;  // first path, a basic and its first upgrade
    saved.platforms = 0x3;
    saved.hat = 12;
    saved.nickname = u"Sparky";
    saved.year = 2013;
    saved.month = 5;
    saved.day = 4;
    saved.hour = 12;
    saved.hero_points = 250;
    WriteCharacter(dump, SaveAreaId::kA, saved);
    std::filesystem::create_directories(temp_ / "Figures");
    WriteFileBytes(temp_ / "Figures" / "Runewhistle.dump", FileBytes(dump));
  }

  // A missing series is reported without stopping the test, and index 0 is returned so that the
  // caller still has a usable tab.
  std::size_t TabOf(std::string_view series) const {
    for (std::size_t index = 0; index < menu_->pages.tabs.size(); ++index) {
      if (menu_->pages.tabs[index].series == series) {
        return index;
      }
    }
    ADD_FAILURE() << "no tab of " << series;
    return 0;
  }

  // The position of the named row in the selected tab's first category.
  std::size_t RowPosition(std::string_view name) const {
    // A category lists indexes into pages.rows, while the result is the position within the
    // category, which is what menu_->row and the card grid use. The tab must be selected first.
    const std::vector<std::size_t>& rows = menu_->pages.tabs[menu_->tab].categories[0];
    for (std::size_t position = 0; position < rows.size(); ++position) {
      if (menu_->pages.rows[rows[position]].name == name) {
        return position;
      }
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }

  // Two frames, the second past the fade-in; kept as <name>_<en|de>.
  void Show(const std::string& name) {
    Frame();
    now_ += 500'000'000;
    Frame();
    ASSERT_TRUE(presenter_->CaptureFrameRgba(frame_));
    SaveScreenshot("portal_menu", name + (german_ ? "_de" : "_en"), frame_);
  }

  // Coordinates are cut down to whole pixels and must lie inside the frame, as no bounds are
  // checked. The stride is used for the line offset because it is in bytes and can exceed four
  // times the width.
  Rgb Pixel(float x, float y) const {
    const auto column = static_cast<std::size_t>(x);
    const auto line = static_cast<std::size_t>(y);
    const std::uint8_t* at = frame_.data.data() + line * frame_.stride + column * 4;
    return {at[0], at[1], at[2]};
  }

  bool german_ = false;
  // Not owned here: the pointer is taken from MenuState after OpenMenu.
  PortalMenuDialog* menu_ = nullptr;
  rex::ui::RawImage frame_;
};

TEST_P(FigureViewScreens, RowCardsShowLevelTiredAndTakenAndTheColumnShowsTheFigure) {
  const std::size_t runewhistle = RowPosition("Runewhistle");
  const std::size_t tired = RowPosition("Mirelock");
  const std::size_t taken = RowPosition("Starbolt");
  const BrightkinInfo& mirelock = CatalogueFigure("Mirelock");
  // The tired and taken marks are put straight into the menu's state before the frames are drawn,
  // so no second player or worn-out save is needed.
  brightkins::MenuState().tired_figures.insert(
      brightkins::FigureKey(mirelock.toy_id, mirelock.variant));
  // Players count from 0, so 2 is shown as player 3.
  menu_->taken_by_others["Starbolt"] = 2;
  menu_->row = runewhistle;
  Show("cards");

  const ListLayout layout(true);
  const std::size_t columns = menu_->columns;
  ASSERT_GT(columns, 2u);
  // Cards lie 188 units apart across and 252 down, each 172 wide. With four columns, position 7 is
  // in column 3 of the second line. The column count comes from the menu itself, so the grid
  // follows the window's width.
  const auto card = [&](std::size_t position) {
    return ImVec2(layout.left + static_cast<float>(position % columns) * S(188),
                  layout.top + static_cast<float>(position / columns) * S(252));
  };
  // The picture is a square inset by 9 units on both sides: 172 - 18 = 154.
  const float side = S(172) - 2 * S(9);
  const ImVec2 own = card(runewhistle);
  EXPECT_TRUE(Near(Pixel(own.x + S(9) + side / 2, own.y + S(9) + side / 3), RgbOf(0xffff00ff), 8))
      << "the figure's picture";
  // The pill hangs 6 units inside the picture's top right corner. Probing 3 pixels in from its
  // right end hits the fill beside the digits.
  const float pill_middle = own.y + S(9) + S(6) + S(10);
  EXPECT_TRUE(IsGold(Pixel(own.x + S(9) + side - S(6) - 3, pill_middle)))
      << "the level pill " << Pixel(own.x + S(9) + side - S(6) - 3, pill_middle);
  const ImVec2 cross = card(tired);
  // The cross spans 172 - 52 = 120 units, so a fifth of the way is 24 units right and down from
  // its corner, a point on the falling diagonal.
  const float along = 0.2f * (S(172) - 2 * S(26));
  const Rgb red = Pixel(cross.x + S(26) + along, cross.y + S(26) + along);
  EXPECT_TRUE(red.r > 170 && red.g < 100 && red.b < 110) << "the needs-a-break cross " << red;
  // Text is measured outside a frame, and ImGui works on the current context, so the drawer's
  // context has to be selected first.
  ImGui::SetCurrentContext(drawer_->context());
  // The badge is as wide as its text, which differs between the languages, so its left edge can
  // only be found by measuring.
  const float text_width =
      brightkins::TextSize(brightkins::BodyFont(), S(19), german_ ? "Belegt · SP3" : "Taken · P3")
          .x;
  const ImVec2 held = card(taken);
  // The badge is centred on the card, 86 being half of 172. Half the text and 14 units of padding
  // lead to its left edge, and 3 pixels more lead inside it.
  const ImVec2 badge(held.x + S(86) - text_width / 2 - S(14) + 3, held.y + S(118));
  EXPECT_TRUE(Near(Pixel(badge.x, badge.y), RgbOf(0xff78c83d), 24))
      << "player 3's colour on the taken badge " << Pixel(badge.x, badge.y);

  EXPECT_TRUE(Near(Pixel(layout.column_max.x - S(12), layout.column_min.y + S(31)),
                   RgbOf(brightkins::ElementColour(1, brightkins::ElementTone::kAccent)), 3))
      << "the column's header band in the magic accent";
  // The picture is at most 170 units wide and shrinks in a narrow column: one of 240 units leaves
  // 160. The probe needs the real size to hit its middle.
  const float picture = std::min(S(170), layout.column_max.x - layout.column_min.x - S(80));
  const float centre_x = (layout.column_min.x + layout.column_max.x) / 2;
  EXPECT_TRUE(
      Near(Pixel(centre_x, layout.column_min.y + S(78) + picture / 2), RgbOf(0xffff00ff), 8))
      << "the picture over the pedestal";
}

TEST_P(FigureViewScreens, TheDetailsOfAFigureWithProgressShowItsUpgrades) {
  menu_->row = RowPosition("Runewhistle");
  menu_->previous_screen = brightkins::kScreenFigureList;
  menu_->screen = brightkins::kScreenDetails;
  // Far beyond the tiles on purpose, to see the drawing bring it back into range.
  menu_->detail_choice = 99;
  Show("details");

  EXPECT_EQ(menu_->detail_targets.size(), 9u) << "one target per tile";
  EXPECT_EQ(menu_->detail_choice, 8u) << "lowered to the last tile";
  const ListLayout layout(true);
  // The panel leaves 24 units of the layout free and stops growing at 1240 by 800. The probes must
  // repeat this, since PopupMin places the panel by its size.
  const ImVec2 size(std::min(layout.right - layout.left - S(24), S(1240)),
                    std::min(layout.bottom - layout.top - S(24), S(800)));
  const ImVec2 p = layout.PopupMin(size);
  const float middle = p.y + size.y / 2;
  EXPECT_TRUE(IsGold(Pixel(p.x, middle))) << "the panel's rim " << Pixel(p.x, middle);
  const float y0 = p.y + S(126);
  // The column's content is drawn at 0.95 of its size: 6 units, a 42-unit text line and half of
  // the 24-unit bar give about 57.3 units below y0.
  const float bar_middle = y0 + S(6) + 0.95f * S(42) + 0.95f * S(12);
  // Just inside the left end, because the bar fills from there and may be filled only a little.
  const Rgb bar = Pixel(p.x + S(28) + S(3) + 3, bar_middle);
  EXPECT_TRUE(bar.b > 200 && bar.b > bar.r + 50) << "the experience bar's fill " << bar;
  // The choice was lowered to the last tile, so that one carries the gold frame.
  const UpgradeHitArea& last = menu_->detail_targets.back();
  EXPECT_TRUE(IsGold(Pixel(last.min_x, (last.min_y + last.max_y) / 2)))
      << "the chosen tile's frame " << Pixel(last.min_x, (last.min_y + last.max_y) / 2);
  EXPECT_FLOAT_EQ(menu_->detail_targets.front().min_x, p.x + S(410));
  EXPECT_FLOAT_EQ(menu_->detail_targets.front().min_y, y0 + S(4) + S(24));
}

TEST_P(FigureViewScreens, TheDetailsOfAMagicItemAreTheCompactPanel) {
  // The magic items are on the last tab; the next line makes sure of it.
  menu_->tab = menu_->pages.tabs.size() - 1;
  ASSERT_TRUE(menu_->pages.tabs[menu_->tab].items);
  menu_->previous_screen = brightkins::kScreenFigureList;
  menu_->screen = brightkins::kScreenDetails;
  Show("details_item");

  EXPECT_TRUE(menu_->detail_targets.empty()) << "items fetch no upgrades";
  const ListLayout layout(true);
  const ImVec2 p = layout.PopupMin(ImVec2(S(860), S(330)));
  EXPECT_TRUE(IsGold(Pixel(p.x, p.y + S(165)))) << "the compact rim " << Pixel(p.x, p.y + S(165));
  // The left edge a panel filling the layout less 24 units would have, which comes to layout.left
  // plus 12 units. Gold there would mean an item got the large panel.
  const float full_left =
      (layout.left + layout.right) / 2 - (layout.right - layout.left - S(24)) / 2;
  EXPECT_FALSE(IsGold(Pixel(full_left, p.y + S(165)))) << "no full-size rim";
}

TEST_P(FigureViewScreens, TheOptionsPanelShowsItsSwitches) {
  menu_->screen = brightkins::kScreenOptions;
  Show("options_panel");

  const ListLayout layout(true);
  // Four rows of 70 units and 96 for title and margins: leave, Dawnrise, Mixmorph and owned-only.
  const ImVec2 size(S(660), S(4 * 70 + 96));
  const ImVec2 p = layout.PopupMin(size);
  const float row_right = p.x + size.x - S(24);
  // The switch ends 18 units before the row's right edge, and 37 more reach its centre. For row 1
  // the height is 78 + 70 + 31 = 179 units below the panel's top.
  const auto track_centre = [&](int row) {
    return ImVec2(row_right - S(18) - S(37), p.y + S(78) + static_cast<float>(row) * S(70) + S(31));
  };
  EXPECT_TRUE(Near(Pixel(track_centre(1).x, track_centre(1).y), RgbOf(0xff50aa3c), 4))
      << "a shown game's switch is on " << Pixel(track_centre(1).x, track_centre(1).y);
  EXPECT_TRUE(Near(Pixel(track_centre(3).x, track_centre(3).y), RgbOf(0xff6e4c46), 4))
      << "owned-only is off " << Pixel(track_centre(3).x, track_centre(3).y);
  EXPECT_TRUE(IsGold(Pixel(p.x + S(24), p.y + S(78) + S(31)))) << "the leave row is selected";
}

TEST_P(FigureViewScreens, TheHalvesBuilderFramesTheChosenTopAndBottom) {
  menu_->tab = TabOf("Mixmorph");
  menu_->OpenHalvesBuilder(nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(menu_->screen, brightkins::kScreenHalvesBuilder);
  Show("halves");

  const ListLayout layout(true);
  const ImVec2 size(std::min(S(1240), layout.right - layout.left), layout.bottom - layout.top);
  const ImVec2 p = layout.PopupMin(size);
  const ImVec2 q(p.x + size.x, p.y + size.y);
  const auto& columns = menu_->half_columns;
  // Starts at 1 because the card width also counts an empty column as one card high.
  std::size_t longest[2] = {1, 1};
  for (int c = 0; c < 2; ++c) {
    for (const auto& group : columns[c].groups) {
      longest[c] = std::max(longest[c], group.size());
    }
  }
  // Both halves share one card width and one left edge, so the column with more groups decides for
  // both.
  const std::size_t n = std::max(columns[0].groups.size(), columns[1].groups.size());
  const float w = brightkins::HalvesCardWidth(p, q, n, longest[0], longest[1]);
  // Centres n cards with gaps of 10 units. Four cards of 150 take 4 * 150 + 3 * 10 = 630, so the
  // first begins 315 left of the middle.
  const float x0 =
      (p.x + q.x - (static_cast<float>(n) * w + static_cast<float>(n - 1) * S(10))) / 2;
  const float top_cards = p.y + S(72) + S(38);
  EXPECT_TRUE(IsGold(Pixel(x0, top_cards + w / 2)))
      << "the chosen top in the active column " << Pixel(x0, top_cards + w / 2);
  // A card line takes the card, its 26-unit caption and a 10-unit gap. The last gap is taken off,
  // then come 12 units between the halves and 38 for the heading. Two lines of 150-unit cards put
  // the bottoms 412 units below the tops.
  const float bottom_cards =
      top_cards + static_cast<float>(longest[0]) * (w + S(36)) - S(10) + S(12) + S(38);
  const Rgb outline = Pixel(x0, bottom_cards + w / 2);
  EXPECT_TRUE(outline.r > 150 && outline.g > 150 && outline.b > 150)
      << "the chosen bottom outlined white " << outline;
}

TEST_P(FigureViewScreens, TheVersionChooserKeepsTheSelectionInView) {
  ASSERT_GE(menu_->pages.rows.size(), 8u);
  menu_->variant_choices.clear();
  for (std::size_t index = 0; index < 8; ++index) {
    const BrightkinInfo* figure = menu_->pages.rows[index].figures.front().figure;
    menu_->variant_choices.push_back(
        {brightkins::FigureMenuName(*figure), brightkins::portal::KindLabel(*figure), {figure}});
  }
  // The last of eight choices with six rows in view forces scrolling: 7 - 5 = 2 becomes the first
  // row shown.
  menu_->variant_choice = 7;
  menu_->screen = brightkins::kScreenVersionChoice;
  Show("versions");

  EXPECT_EQ(menu_->first_choice, 2u) << "six rows shown, the last of eight kept in view";
  const ListLayout layout(true);
  const ImVec2 p = layout.PopupMin(ImVec2(S(640), S(78 * 6 + 90)));
  // The selection is the sixth row shown, so its middle is 78 + 5 * 78 + 35 = 503 units below the
  // panel's top.
  const float selected_middle = p.y + S(78) + S(78) * 5 + S(35);
  EXPECT_TRUE(IsGold(Pixel(p.x + S(24), selected_middle)))
      << "the selected row's frame " << Pixel(p.x + S(24), selected_middle);
  EXPECT_FALSE(IsGold(Pixel(p.x + S(24), p.y + S(78) + S(35)))) << "the first shown row is not";
}

TEST_P(FigureViewScreens, TheAppsElementPictureStandsInForTheDrawnEmblem) {
  // SolidPicture reads 0x00ff00ff as opaque green, which is 0xff00ff00 in the probe's byte order.
  brightkins::SetNamedImageProvider([](const std::string& name) {
    return name == "element:fire" ? SolidPicture(0x00ff00ff) : nullptr;
  });
  // Elements and categories run in parallel, so the position of element 4, fire, is also the
  // category to select.
  const std::vector<std::int32_t>& elements = menu_->pages.tabs[menu_->tab].elements;
  const auto fire = std::find(elements.begin(), elements.end(), 4);
  ASSERT_NE(fire, elements.end());
  menu_->category = static_cast<std::size_t>(fire - elements.begin());
  Show("element_picture");
  // TearDown does not remove this provider, so it is cleared here as soon as the frame has been
  // captured.
  brightkins::SetNamedImageProvider(nullptr);

  const ListLayout layout(true);
  EXPECT_TRUE(
      Near(Pixel(layout.column_min.x + S(40), layout.column_min.y + S(31)), RgbOf(0xff00ff00), 8))
      << "the column's fire emblem is the app's picture";
}

// Kept apart from its test so that it can run in a child process. The saved hat is number 12,
// which is looked up as hat-12.png in the folders beside the current one.
void FigureViewScreens::ShowAHatFromAnotherGamesFolder() {
  const std::filesystem::path pictures = temp_ / "Pictures";
  std::filesystem::create_directories(pictures / "Wheelborn");
  WriteFileBytes(pictures / "Wheelborn" / "hat-12.png", "not a picture");
  std::filesystem::create_directories(pictures / "Dreamforge");
  const std::uint8_t cyan[] = {0, 255, 255, 255};
  ASSERT_TRUE(brightkins::SavePng(pictures / "Dreamforge" / "hat-12.png", 1, 1, cyan));
  // Set before the first details frame, which looks for the hat picture. The Dawnrise folder
  // itself is not created: its path only tells where the neighbouring folders are.
  brightkins::SetCurrentPicturesFolder(pictures / "Dawnrise");
  menu_->row = RowPosition("Runewhistle");
  menu_->previous_screen = brightkins::kScreenFigureList;
  menu_->screen = brightkins::kScreenDetails;
  Show("details_other_game_hat");

  const ListLayout layout(true);
  const ImVec2 size(std::min(layout.right - layout.left - S(24), S(1240)),
                    std::min(layout.bottom - layout.top - S(24), S(800)));
  const ImVec2 p = layout.PopupMin(size);
  // The hat follows the text line, the bar and a 12-unit gap, all at 0.95: 6 + 0.95 * 78 is about
  // 80.1 units below the column's top. Adding 35 both ways reaches the picture's middle.
  const float hat_top = p.y + S(126) + S(6) + 0.95f * S(42 + 24 + 12);
  EXPECT_TRUE(Near(Pixel(p.x + S(28) + S(35), hat_top + S(35)), RgbOf(0xffffff00), 8))
      << "the damaged Wheelborn picture is passed over for Dreamforge's "
      << Pixel(p.x + S(28) + S(35), hat_top + S(35));
}

TEST_P(FigureViewScreens, AHatWithoutAPictureOfItsOwnIsFoundInAnotherGamesFolder) {
  // The picture cache keeps the first pictures folder for the whole process.
  ExpectPassesInAProcessOfItsOwn([this] { ShowAHatFromAnotherGamesFolder(); });
}

// Runs the whole suite twice and names the runs by language, so a failure shows which texts were
// on screen.
INSTANTIATE_TEST_SUITE_P(Languages, FigureViewScreens, ::testing::Values(false, true),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "German" : "English");
                         });

}  // namespace
}  // namespace dawn::test
