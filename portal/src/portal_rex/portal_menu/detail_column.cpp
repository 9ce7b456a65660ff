/*
 * Paints the current selection from top to bottom as ImGui draw commands, later ones lying over
 * earlier ones. DrawDetailColumn fetches the figures, bundles the list, corners and inner width
 * into a ColumnContext and hands it to the helpers, while a running y carries the layout
 * downwards. The first figure sets the colours and supplies the saved data; the last one supplies
 * the badge. BoughtUpgrades does no drawing: it filters upgrade groups against saved stats, and
 * DrawSavedData passes its result to the tile rows.
 */
#include "portal_rex/portal_menu/detail_column.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/services.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;
using portal::FigureStats;

float S(float v) {
  return Scaled(v);
}

// Lives for one DrawDetailColumn call and owns neither the dialog nor the list. inner_width is the
// column less 22 units on both sides.
struct ColumnContext {
  const PortalMenuDialog& dialog;
  ImDrawList* list;
  ImVec2 min;
  ImVec2 max;
  float inner_width;
};

// Returns the x for the next chip: the box is the text plus 20 units, followed by a gap of 10. At
// scale 1 a text 60 wide gives a box of 80, and the next chip starts at x + 90.
float DrawChip(ImDrawList* list, float x, float y, const std::string& text) {
  const float width = TextSize(BodyFont(), S(18), text).x;
  list->AddRectFilled(ImVec2(x, y), ImVec2(x + width + S(20), y + S(30)), 0x28ffffff, S(15));
  DrawMenuText(list, BodyFont(), S(18), ImVec2(x + S(10), y + S(4)), IM_COL32_WHITE, text);
  return x + width + S(30);
}

// The list must not be empty, because front and back are read without a test.
void DrawChips(const ColumnContext& c, const std::vector<const BrightkinInfo*>& figures, bool item,
               float y) {
  const BrightkinInfo& first = *figures.front();
  float x = c.min.x + S(22);
  if (!item) {
    x = DrawChip(c.list, x, y, GermanKindLabel(portal::KindLabel(first)));
  }
  x = DrawChip(c.list, x, y, SeriesDisplayName(std::string(first.series)));
  const BrightkinInfo* last = figures.back();
  // The badge is looked up with the last figure's own saved stats; without one the row ends after
  // the series chip.
  const std::optional<FigureBadge> badge =
      LookupFigureBadge(last, SavedStatsOf(c.dialog.pages, last));
  if (!badge) {
    return;
  }
  const float width = TextSize(BodyFont(), S(18), badge->text).x;
  c.list->AddRectFilled(ImVec2(x, y), ImVec2(x + width + S(48), y + S(30)), 0x3c54c4f4, S(15));
  DrawIconBadge(c.list, ImVec2(x + S(16), y + S(15)), S(13), badge->key);
  DrawMenuText(c.list, BodyFont(), S(18), ImVec2(x + S(36), y + S(4)), IM_COL32_WHITE, badge->text);
}

float DrawHalfRows(const ColumnContext& c, const std::vector<const BrightkinInfo*>& figures,
                   float y) {
  // Reads exactly two entries, so the caller tests the size first. Rows are 56 high at a step of
  // 64, which puts the returned y 132 units below the start.
  for (std::size_t i = 0; i < 2; ++i) {
    const BrightkinInfo& half = *figures[i];
    c.list->AddRectFilled(ImVec2(c.min.x + S(22), y), ImVec2(c.max.x - S(22), y + S(56)),
                          ElementColour(DisplayElement(half), ElementTone::kHalfRow), S(12));
    DrawMenuText(c.list, BodyFont(), S(15), ImVec2(c.min.x + S(36), y + S(5)), 0xfff5e8e8,
                 i == 0 ? MenuText("Top", "Oben") : MenuText("Bottom", "Unten"));
    DrawMenuText(c.list, BodyFont(), S(21), ImVec2(c.min.x + S(36), y + S(25)), IM_COL32_WHITE,
                 portal::NormaliseName(half.name), c.inner_width - S(28));
    y += S(64);
  }
  return y + S(4);
}

float DrawBoughtUpgrades(const ColumnContext& c, const std::vector<const UpgradeInfo*>& bought,
                         float y) {
  const float left = c.min.x + S(22);
  float x = left;
  bool drawn = false;
  for (const UpgradeInfo* upgrade : bought) {
    // The wrap comes before the bottom test, so that test sees the row the tile would really land
    // in.
    if (x + S(46) > c.max.x - S(22)) {
      x = left;
      y += S(53);
    }
    // Stops at the first row without room. If tiles were drawn before that, the returned y is so
    // low that DrawSavedData leaves out the nickname.
    if (y + S(46) > c.max.y - S(16)) {
      break;
    }
    DrawUpgradeTile(c.list, ImVec2(x, y), S(46), *upgrade, true, false);
    drawn = true;
    x += S(53);
  }
  if (drawn) {
    return y + S(53);
  }
  DrawMenuText(c.list, BodyFont(), S(18), ImVec2(left, y), kBodyText,
               MenuText("No upgrades bought yet", "Noch keine Verbesserungen gekauft"),
               c.inner_width);
  return y + S(28);
}

void DrawSavedData(const ColumnContext& c, const BrightkinInfo& figure, const FigureStats& stats,
                   float y) {
  const float left = c.min.x + S(22);
  y = DrawLevelBlock(c.list, ImVec2(left, y), c.inner_width, stats, 1.0f);
  // Zero means no hat. A hat without info or without a name adds no line and leaves y where the
  // level block ended.
  if (stats.hat != 0) {
    const std::shared_ptr<const HatInfo> hat = HatInfoOf(stats.hat);
    if (hat != nullptr && !hat->name.empty()) {
      y = DrawHatLine(c.list, ImVec2(left, y), c.inner_width, stats.hat, true);
    }
  }
  // The shared pointer has to stay in scope here, because BoughtUpgrades returns raw pointers into
  // the object it holds.
  if (const std::shared_ptr<const FigureUpgrades> upgrades = UpgradesOf(figure)) {
    y = DrawBoughtUpgrades(c, BoughtUpgrades(*upgrades, stats), y);
  }
  if (!stats.nickname.empty() && c.max.y > y + S(30)) {
    DrawMenuText(c.list, BodyFont(), S(21), ImVec2(left, y + S(16)), kBodyText,
                 "\"" + stats.nickname + "\"", c.inner_width);
  }
}

void DrawPictures(const ColumnContext& c, const std::vector<const BrightkinInfo*>& figures,
                  float cx, float y1, float y2, float side) {
  // Two halves that belong together share the first one's picture; only a mixed pair gets two
  // smaller pictures side by side.
  const bool unmatched = figures.size() == 2 && portal::OtherHalf(*figures[0]) != figures[1];
  if (!unmatched) {
    DrawFigurePicture(c.list, ImVec2(cx - side / 2, y1), ImVec2(cx + side / 2, y2), figures.front(),
                      S(18));
    return;
  }
  // With a side of 170 each picture is 98.6 wide, and 5 units on either side of cx keep them 10
  // apart.
  const float s = 0.58f * side;
  DrawFigurePicture(c.list, ImVec2(cx - s - S(5), y2 - s - S(8)), ImVec2(cx - S(5), y2 - S(8)),
                    figures[0], S(14));
  DrawFigurePicture(c.list, ImVec2(cx + S(5), y2 - s - S(8)), ImVec2(cx + s + S(5), y2 - S(8)),
                    figures[1], S(14));
}

}  // namespace

// The result points into upgrades and must not outlive it.
std::vector<const UpgradeInfo*> BoughtUpgrades(const FigureUpgrades& upgrades,
                                               const FigureStats& stats) {
  std::vector<const UpgradeInfo*> bought;
  int paths_passed = 0;
  for (const UpgradeGroup& group : upgrades.groups) {
    if (group.kind != kUpgradeKindAttacks) {
      for (const UpgradeInfo& upgrade : group.upgrades) {
        if (UpgradeOwned(&stats, group.kind, paths_passed, upgrade)) {
          bought.push_back(&upgrade);
        }
      }
    }
    // Counted after the group's own upgrades were tested, so the first path is tested with 0 and
    // the second with 1.
    if (group.kind == kUpgradeKindPath) {
      ++paths_passed;
    }
  }
  return bought;
}

void DrawDetailColumn(const PortalMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const std::vector<const BrightkinInfo*> figures = CurrentFigures(dialog);
  if (figures.empty()) {
    list->AddRectFilled(min, max, 0x0cffffff, S(20));
    return;
  }
  const BrightkinInfo& first = *figures.front();
  const bool item = first.category == "Items";
  const int element = DisplayElement(first);
  const float width = max.x - min.x;
  const ColumnContext c{dialog, list, min, max, width - S(44)};
  FillGradientRect(list, min, max, ElementColour(element, ElementTone::kGradientTop),
                   ElementColour(element, ElementTone::kGradientBottom), S(20), 0);
  list->AddRect(min, max, 0x28ffffff, S(20), 0, S(1.5f));
  const ImU32 accent = ElementColour(element, ElementTone::kAccent);
  list->AddRectFilled(min, ImVec2(max.x, min.y + S(62)), accent, S(20),
                      ImDrawFlags_RoundCornersTop);
  DrawElementEmblem(list, ImVec2(min.x + S(40), min.y + S(31)), S(25), element, 255);
  DrawMenuText(list, BodyFont(), S(28), ImVec2(min.x + S(76), min.y + S(14)), 0xff201416,
               item ? MenuText("Magic Items", "Magische Objekte") : MenuElementName(element));
  // A narrow column shrinks the picture: a width of 220 gives 140 instead of 170.
  const float side = std::min(S(170), width - S(80));
  const float y1 = min.y + S(62 + 16);
  const float y2 = y1 + side;
  const float cx = (min.x + max.x) / 2;
  // Drawn before the pictures so that they stand on top of it; the returned y is where the name is
  // placed.
  const float pedestal_y = DrawPortalPedestal(list, ImVec2(cx, y2 - 0.07f * side), 1.5f * side,
                                              item ? 0xffffd278 : accent);
  DrawPictures(c, figures, cx, y1, y2, side);
  const std::string name = FigureSetName(figures);
  DrawOutlinedText(list, TitleFont(), S(38), ImVec2(min.x + S(22), pedestal_y + S(14)),
                   IM_COL32_WHITE, name, S(2));
  float y = pedestal_y + S(14) + TextSize(TitleFont(), S(38), name, c.inner_width + S(8)).y;
  DrawChips(c, figures, item, y);
  // The chips are 30 high, which leaves 14 units below them.
  y += S(44);
  if (figures.size() == 2) {
    y = DrawHalfRows(c, figures, y);
  }
  // Magic items skip the saved data even when their file has some.
  if (const FigureStats* stats = item ? nullptr : SavedStatsOf(dialog.pages, &first)) {
    DrawSavedData(c, first, *stats, y);
  }
}

}  // namespace brightkins
