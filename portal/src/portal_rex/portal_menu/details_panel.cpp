/*
 * Draws the details popup for one figure of the current selection. DrawFigureDetails picks the
 * half to show, looks up its file and stats, lets DrawPopupFrame set the panel corners and packs
 * everything into a PanelContext. After the header, a compact body explains items and some
 * companions, while the full body puts progress on the left and upgrades on the right. The
 * dialog's detail_targets is emptied at the start of the frame and read by DrawChosenUpgrade at
 * the end, so the tiles have to be drawn in between. The three text functions outside the
 * anonymous namespace build their lines without drawing.
 */
#include "portal_rex/portal_menu/details_panel.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "portal/path_names.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/portal_groups.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;
using portal::FigureStats;

// Colours are in ImGui's default packing: alpha in the top byte, then blue, green and red, so f4
// is the red part here.
constexpr ImU32 kGold = 0xff54c4f4;
constexpr ImU32 kDarkText = 0xff201416;
constexpr float kTile = 62;
// The step is the tile plus a gap of 12. Both values are unscaled and go through S where they are
// used.
constexpr float kTileStep = 74;

bool IsItem(const BrightkinInfo& figure) {
  return figure.category == "Items";
}

// A subset of IsItem with both ends of the range included, so callers that tell the two apart must
// ask this first.
bool IsLocationItem(const BrightkinInfo& figure) {
  return IsItem(figure) && figure.toy_id >= 300 && figure.toy_id <= 399;
}

// Toy id and variant together form the key, so another variant of the same toy does not count as
// owned. The pointer leads into pages.owned and is valid only as long as that entry stays.
const OwnedFigure* OwnedEntry(const MenuPages& pages, const BrightkinInfo& figure) {
  const auto found = pages.owned.find(FigureKey(figure.toy_id, figure.variant));
  return found != pages.owned.end() ? &found->second : nullptr;
}

// Everything one frame of the panel works from.
struct PanelContext {
  // Not const, because drawing the chosen upgrade corrects detail_choice in the dialog.
  PortalMenuDialog& dialog;
  ImDrawList* list;
  const BrightkinInfo& figure;
  const OwnedFigure* file;
  // Null when there is no file, when the file has no saved stats, and for magic items in any case;
  // file can be set while this is null.
  const FigureStats* stats;
  int element;
  bool compact;
  // Top left and bottom right corner of the panel; the helpers place everything relative to these
  // two.
  ImVec2 p;
  ImVec2 q;
};

float S(float v) {
  return Scaled(v);
}

void Text(ImDrawList* list, ImVec2 at, float size, ImU32 colour, std::string_view text,
          float wrap = 0) {
  DrawMenuText(list, BodyFont(), S(size), at, colour, text, wrap);
}

// The wrapped line's height.
float TextHeight(std::string_view text, float size, float wrap) {
  return TextSize(BodyFont(), S(size), text, wrap).y;
}

// Uses the last figure of the selection and that figure's own stats, not c.figure and c.stats, so
// the badge stays the same when the shown half changes.
void DrawBadge(const PanelContext& c, const std::vector<const BrightkinInfo*>& figures,
               const std::string& subtitle) {
  const BrightkinInfo* last = figures.back();
  const OwnedFigure* entry = OwnedEntry(c.dialog.pages, *last);
  const FigureStats* stats = entry != nullptr && entry->stats ? &*entry->stats : nullptr;
  const std::optional<FigureBadge> badge = LookupFigureBadge(last, stats);
  if (!badge) {
    return;
  }
  // The subtitle is measured in the size DrawHeader uses, so the badge follows its end. A subtitle
  // 200 wide puts the centre 390 units from the left edge and the text at 410.
  const ImVec2 centre(c.p.x + S(162) + TextSize(BodyFont(), S(19), subtitle).x + S(28),
                      c.p.y + S(88));
  DrawIconBadge(c.list, centre, S(14), badge->key);
  Text(c.list, ImVec2(centre.x + S(20), c.p.y + S(77)), 19, kGold, badge->text);
}

void DrawHalvesTabs(const PanelContext& c) {
  float x = c.q.x - S(26);
  // Laid out from the right edge inwards, hence bottom before top. With a label 50 wide the first
  // pill starts 90 units from the right edge, and the next one ends its space at 100.
  for (int i = 1; i >= 0; --i) {
    const char* label = i == 1 ? MenuText("Bottom", "Unten") : MenuText("Top", "Oben");
    x -= TextSize(BodyFont(), S(17), label).x + S(14);
    // detail_page is the index into the figures: 0 is the top half, 1 the bottom half.
    const bool shown = static_cast<std::size_t>(i) == c.dialog.detail_page;
    DrawPill(c.list, ImVec2(x, c.p.y + S(30)), label, shown ? kGold : 0x28ffffff,
             shown ? kDarkText : IM_COL32_WHITE, 17);
    x -= S(10);
  }
}

void DrawHeader(const PanelContext& c, const std::vector<const BrightkinInfo*>& figures) {
  DrawFigurePicture(c.list, ImVec2(c.p.x + S(26), c.p.y + S(22)),
                    ImVec2(c.p.x + S(110), c.p.y + S(106)), &c.figure, S(14));
  DrawOutlinedText(c.list, TitleFont(), S(34), ImVec2(c.p.x + S(126), c.p.y + S(26)),
                   IM_COL32_WHITE, FigureMenuName(c.figure), S(2));
  const std::string subtitle = DetailSubtitle(c.figure);
  DrawElementEmblem(c.list, ImVec2(c.p.x + S(140), c.p.y + S(88)), S(14), c.element, 255);
  Text(c.list, ImVec2(c.p.x + S(162), c.p.y + S(77)), 19, kBodyText, subtitle);
  DrawBadge(c, figures, subtitle);
  if (figures.size() == 2) {
    DrawHalvesTabs(c);
  }
  c.list->AddLine(ImVec2(c.p.x + S(24), c.p.y + S(118)), ImVec2(c.q.x - S(24), c.p.y + S(118)),
                  0x1effffff, S(1.5f));
}

// Tied to the bottom edge of the panel, whatever the height of the content above. Only the file
// name is shown, without its folder.
void DrawFileLine(const PanelContext& c, float x, float wrap) {
  if (c.file == nullptr) {
    return;
  }
  const std::string line =
      std::string(MenuText("File", "Datei")) + ": " + PathToUtf8(c.file->path.filename());
  Text(c.list, ImVec2(x, c.q.y - S(36)), 15, 0xffcdaaa0, line, wrap);
}

void DrawCompactBody(const PanelContext& c, float y0) {
  const float wrap = c.q.x - c.p.x - S(56);
  const char* explanation = nullptr;
  // Location pieces are items too, so this test has to come before the general one or its text
  // would never appear.
  if (IsLocationItem(c.figure)) {
    explanation = MenuText("Opens a level of its own when it comes onto the portal.",
                           "Öffnet ein eigenes Level, wenn es aufs Portal kommt.");
  } else if (IsItem(c.figure)) {
    explanation = MenuText("A magic item takes effect as soon as it goes on the portal.",
                           "Ein magisches Objekt wirkt, sobald es aufs Portal kommt.");
  } else {
    explanation = MenuText(
        "A sidekick goes on the portal next to the Brightkins and tags along. The game takes one "
        "at a time: a new one replaces the one there. It earns no experience and saves nothing "
        "on the figure.",
        "Ein Mini-Brightkin kommt neben die Brightkin aufs Portal und läuft mit. Das Spiel nimmt "
        "immer nur einen: ein neuer ersetzt den, der schon dort ist. Er sammelt keine Erfahrung "
        "und speichert nichts auf der Figur.");
  }
  const ImVec2 at(c.p.x + S(28), y0 + S(10));
  Text(c.list, at, 20, IM_COL32_WHITE, explanation, wrap);
  if (IsItem(c.figure)) {
    // A duration is not known for every item; without one the line is left out.
    if (const std::optional<int> seconds = ProvidedItemDuration(c.figure.toy_id)) {
      char line[64];
      // The translated text is the format string, so both languages need exactly one %d.
      std::snprintf(line, sizeof(line), MenuText("Lasts %d seconds", "Wirkt %d Sekunden"),
                    *seconds);
      // The explanation wraps differently by language and width, so its measured height decides
      // where this line goes.
      Text(c.list, ImVec2(at.x, at.y + TextHeight(explanation, 20, wrap) + S(14)), 20, kGold, line,
           wrap);
    }
  }
  DrawFileLine(c, c.p.x + S(28), wrap);
}

void DrawProgressColumn(const PanelContext& c, float y0) {
  const float x = c.p.x + S(28);
  // Stats win; without them a note tells a new figure from a file not yet played, and items and
  // companions get no note at all.
  if (c.stats != nullptr) {
    // The column starts at 28 and is 360 wide, so it ends at 388, just short of the dividing line
    // at 394.
    float y = DrawLevelBlock(c.list, ImVec2(x, y0 + S(6)), S(360), *c.stats, 0.95f);
    if (c.stats->hat != 0) {
      const std::shared_ptr<const HatInfo> hat = HatInfoOf(c.stats->hat);
      if (hat != nullptr && !hat->name.empty()) {
        y = DrawHatLine(c.list, ImVec2(x, y), S(360), c.stats->hat, false);
      }
    }
    // The play time is always there, while the date and nickname join only when they have
    // something to show. Collecting them first lets one loop stack them by their wrapped heights.
    std::vector<std::string> lines{PlayTimeLine(*c.stats)};
    if (std::string played = LastPlayedLine(*c.stats); !played.empty()) {
      lines.push_back(std::move(played));
    }
    if (!c.stats->nickname.empty()) {
      lines.push_back(std::string(MenuText("Nickname", "Spitzname")) + ": " + c.stats->nickname);
    }
    for (const std::string& line : lines) {
      Text(c.list, ImVec2(x, y), 17, kBodyText, line, S(360));
      y += TextHeight(line, 17, S(360)) + S(8);
    }
  } else if (!IsItem(c.figure) && !IsCompanionFigure(&c.figure)) {
    const char* text =
        c.file == nullptr
            ? MenuText("New figure, created when placed", "Neue Figur, wird beim Auflegen angelegt")
            : MenuText(
                  "No progress saved yet: the game writes it onto the figure once it has "
                  "played with it.",
                  "Noch kein Spielstand: Das Spiel speichert ihn auf der Figur, sobald es mit "
                  "ihr gespielt hat.");
    Text(c.list, ImVec2(x, y0 + S(6)), 19, kBodyText, text, S(360));
  }
  DrawFileLine(c, x, S(370));
}

// The group's tiles in a row from x at y; returns the right edge of the last.
float DrawTiles(const PanelContext& c, const UpgradeGroup& group, int path_column, float x,
                float y) {
  float end = x;
  for (const UpgradeInfo& upgrade : group.upgrades) {
    DrawUpgradeSlot(c.dialog, c.stats, c.list, S(kTile), group.kind, path_column, upgrade,
                    ImVec2(end, y));
    end += S(kTileStep);
  }
  // Takes off the gap after the last tile. Three tiles move end by 222, and the result is x + 210,
  // which is two steps of 74 plus one tile of 62. An empty group returns x.
  return group.upgrades.empty() ? x : end - S(kTileStep - kTile);
}

// Holds pointers into the FigureUpgrades it was made from and is valid only as long as that is.
// The order of paths matters, because DrawPaths matches its index against the saved choice.
struct GroupSorting {
  const UpgradeGroup* starting = nullptr;
  const UpgradeGroup* special = nullptr;
  std::vector<const UpgradeGroup*> paths;
  std::vector<const UpgradeGroup*> extras;
};

GroupSorting SortGroups(const FigureUpgrades& upgrades) {
  GroupSorting sorting;
  for (const UpgradeGroup& group : upgrades.groups) {
    switch (group.kind) {
      case kUpgradeKindAttacks:
        // If a kind that is held singly occurs twice, the later group replaces the earlier one.
        sorting.starting = &group;
        break;
      case kUpgradeKindBasic:
        sorting.special = &group;
        break;
      case kUpgradeKindPath:
        sorting.paths.push_back(&group);
        break;
      default:
        sorting.extras.push_back(&group);
        break;
    }
  }
  return sorting;
}

float DrawFirstUpgradeRow(const PanelContext& c, const GroupSorting& groups, float x0, float y) {
  if (groups.starting == nullptr && groups.extras.empty()) {
    // An absent row takes no height, so the next block moves up into its place.
    return y;
  }
  float x = x0;
  if (groups.starting != nullptr) {
    Text(c.list, ImVec2(x0, y), 17, kGold, MenuText("Starting attacks", "Grundangriffe"), S(300));
    const float end = DrawTiles(c, *groups.starting, 0, x0, y + S(24));
    // A minimum width of 220 leaves room for the heading over few tiles. Two tiles end at 136, so
    // the next group starts at 244; four end at 284, so it starts at 308.
    x = std::max(x0 + S(220), end) + S(24);
  }
  for (const UpgradeGroup* extra : groups.extras) {
    Text(c.list, ImVec2(x, y), 17, kGold, extra->name, S(240));
    const float end = DrawTiles(c, *extra, 0, x, y + S(24));
    x = std::max(x + S(200), end) + S(24);
  }
  // Heading 24, tile 62 and a gap of 22 make a row of 108 units.
  return y + S(24 + kTile + 22);
}

// The list must not be empty, because its size is the divisor for the column width.
float DrawPaths(const PanelContext& c, const std::vector<const UpgradeGroup*>& paths, float x0,
                float width, float y) {
  const auto n = static_cast<float>(paths.size());
  // With two paths and a width of 802 a column is 393 wide, and the second one starts at 409,
  // after a gap of 16.
  const float column = (width - S(16)) / n;
  const int chosen = c.stats != nullptr ? portal::UpgradePath(*c.stats) : 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const float xi = x0 + static_cast<float>(i) * (column + S(16));
    // The saved choice counts from 1 and the index from 0; a choice of 0 means no path yet.
    const bool is_chosen = chosen == static_cast<int>(i) + 1;
    const ImVec2 box_min(xi - S(8), y - S(6));
    const ImVec2 box_max(xi + column - S(4), y + S(28 + kTile + 24));
    // The box goes down before the heading and tiles, since ImGui paints in call order and it
    // would otherwise cover them.
    c.list->AddRectFilled(box_min, box_max, is_chosen ? 0x2654c4f4 : 0x0affffff, S(12));
    if (is_chosen) {
      c.list->AddRect(box_min, box_max, 0xaa54c4f4, S(12), 0, S(2));
    }
    // Until a path is chosen all headings are gold; afterwards only the chosen one keeps the
    // colour.
    Text(c.list, ImVec2(xi, y), 17, is_chosen || chosen == 0 ? kGold : kBodyText, paths[i]->name,
         column - S(16));
    DrawTiles(c, *paths[i], static_cast<int>(i), xi, y + S(28));
  }
  return y + S(28 + kTile + 32);
}

void DrawChosenUpgrade(const PanelContext& c, float x0, float y) {
  PortalMenuDialog& dialog = c.dialog;
  if (dialog.detail_targets.empty()) {
    return;
  }
  // The number of targets can shrink between figures, so the choice is pulled back to the last
  // entry: 9 with 6 targets becomes 5. The empty list was ruled out above, which keeps size() - 1
  // from wrapping round.
  dialog.detail_choice = std::min(dialog.detail_choice, dialog.detail_targets.size() - 1);
  const UpgradeHitArea& chosen = dialog.detail_targets[dialog.detail_choice];
  const UpgradeInfo& upgrade = *chosen.upgrade;
  // Normally 140 units above the bottom edge, but pushed down when the groups above reach further
  // than that.
  const float top = std::max(c.q.y - S(140), y);
  c.list->AddRectFilled(ImVec2(x0 - S(6), top), ImVec2(c.q.x - S(24), c.q.y - S(22)), 0xaa1e0a08,
                        S(12));
  Text(c.list, ImVec2(x0 + S(8), top + S(10)), 21, IM_COL32_WHITE, upgrade.name);
  std::string status;
  ImU32 status_colour = 0xff82dc78;
  // Three cases: not owned shows the price, owned with a flag bit shows that it was bought, and
  // owned with a negative flag bit shows no status.
  if (!chosen.owned) {
    char price[96];
    std::snprintf(price, sizeof(price), MenuText("Price: %u gold", "Preis: %u Gold"),
                  static_cast<unsigned>(upgrade.cost));
    status = price;
    status_colour = 0xff46cdfa;
  } else if (upgrade.flag_bit >= 0) {
    status = MenuText("Bought", "Gekauft");
  }
  if (!status.empty()) {
    // Measured first because the status is aligned to the right, 40 units from the panel's edge.
    const float width = TextSize(BodyFont(), S(17), status).x;
    Text(c.list, ImVec2(c.q.x - S(40) - width, top + S(13)), 17, status_colour, status);
  }
  Text(c.list, ImVec2(x0 + S(8), top + S(42)), 17, kBodyText, upgrade.description,
       c.q.x - S(48) - x0);
}

void DrawUpgrades(const PanelContext& c, const FigureUpgrades& upgrades, float y0) {
  const float x0 = c.p.x + S(410);
  const float width = c.q.x - S(28) - x0;
  const GroupSorting groups = SortGroups(upgrades);
  // Each block returns the y below itself, and the missing ones leave it unchanged, so the rest
  // closes up without gaps. The box for the chosen upgrade comes last because it needs the final
  // y.
  float y = DrawFirstUpgradeRow(c, groups, x0, y0 + S(4));
  if (groups.special != nullptr) {
    Text(c.list, ImVec2(x0, y), 17, kGold, groups.special->name, width);
    DrawTiles(c, *groups.special, 0, x0, y + S(24));
    y += S(24 + kTile + 22);
  }
  if (!groups.paths.empty()) {
    y = DrawPaths(c, groups.paths, x0, width, y);
  }
  DrawChosenUpgrade(c, x0, y);
}

void DrawFullBody(const PanelContext& c, float y0) {
  DrawProgressColumn(c, y0);
  const float x0 = c.p.x + S(410);
  c.list->AddLine(ImVec2(x0 - S(16), y0), ImVec2(x0 - S(16), c.q.y - S(24)), 0x1affffff, S(1.5f));
  // Held for the whole call, because DrawUpgrades sorts and draws through raw pointers into this
  // object. Without upgrade data the right side stays empty.
  if (const std::shared_ptr<const FigureUpgrades> upgrades = UpgradesOf(c.figure)) {
    DrawUpgrades(c, *upgrades, y0);
  }
}

}  // namespace

std::string DetailSubtitle(const BrightkinInfo& figure) {
  std::string text;
  if (IsLocationItem(figure)) {
    text = LocationPieceLabel();
  } else if (IsItem(figure)) {
    text = MenuText("Magic Items", "Magische Objekte");
  } else {
    text = GermanKindLabel(portal::KindLabel(figure)) + "   " +
           MenuElementName(DisplayElement(figure));
  }
  return text + "   " + std::string(figure.series);
}

// Seconds are cut off, not rounded: 3599 gives 59 min, and 3725 gives 1 h 02 min. Hero points are
// added only when they are not zero.
std::string PlayTimeLine(const FigureStats& stats) {
  char time[64];
  const unsigned seconds = stats.play_seconds;
  if (seconds < 3600) {
    std::snprintf(time, sizeof(time), MenuText("%u min", "%u Min."), seconds / 60);
  } else {
    std::snprintf(time, sizeof(time), MenuText("%u h %02u min", "%u Std. %02u Min."),
                  seconds / 3600, seconds / 60 % 60);
  }
  std::string line = std::string(MenuText("Play time", "Spielzeit")) + " " + time;
  if (stats.hero_points != 0) {
    line += " · ";
    line += MenuText("Hero points", "Heldenpunkte");
    line += " " + std::to_string(stats.hero_points);
  }
  return line;
}

// Returns an empty string without a date, which DrawProgressColumn takes as a sign to leave the
// line out.
std::string LastPlayedLine(const FigureStats& stats) {
  if (!stats.last_played) {
    return {};
  }
  const portal::FigureDate& date = *stats.last_played;
  char day[32];
  if (MenuState().german) {
    std::snprintf(day, sizeof(day), "%02u.%02u.%04u", static_cast<unsigned>(date.day),
                  static_cast<unsigned>(date.month), static_cast<unsigned>(date.year));
  } else {
    std::snprintf(day, sizeof(day), "%04u-%02u-%02u", static_cast<unsigned>(date.year),
                  static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
  }
  std::string line = std::string(MenuText("Last played", "Zuletzt gespielt")) + ": " + day;
  static constexpr const char* kPlatforms[] = {"Wii", "Xbox 360", "PS3"};
  std::string platforms;
  for (int bit = 0; bit < 3; ++bit) {
    // Bit 0 stands for the first name in the list, so a value of 5 gives Wii, PS3. Bits above the
    // third are ignored, and with none of the three set the date stands alone.
    if ((stats.platforms >> bit & 1) != 0) {
      platforms += (platforms.empty() ? "" : ", ") + std::string(kPlatforms[bit]);
    }
  }
  if (!platforms.empty()) {
    line += " " + std::string(MenuText("on", "auf")) + " " + platforms;
  }
  return line;
}

void DrawFigureDetails(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                       ImVec2 area_max) {
  const std::vector<const BrightkinInfo*> figures = CurrentFigures(dialog);
  if (figures.empty()) {
    return;
  }
  dialog.detail_targets.clear();
  // The page may still be 1 from a split figure when a single one is shown; it then becomes 0. The
  // early return on an empty selection keeps size() - 1 valid.
  dialog.detail_page = std::min(dialog.detail_page, figures.size() - 1);
  const BrightkinInfo& figure = *figures[dialog.detail_page];
  const OwnedFigure* file = OwnedEntry(dialog.pages, figure);
  const FigureStats* stats =
      file != nullptr && file->stats && !IsItem(figure) ? &*file->stats : nullptr;
  // A companion gets the compact form only while CompanionKind() is 0; otherwise it goes through
  // the full body like other figures.
  const bool compact = IsItem(figure) || (IsCompanionFigure(&figure) && CompanionKind() == 0);
  // The panel keeps its wanted size unless the area is too small. At scale 1 an area 1000 wide
  // gives 976 to the full form and 860 to the compact one.
  const ImVec2 size(std::min(area_max.x - area_min.x - S(24), S(compact ? 860 : 1240)),
                    std::min(area_max.y - area_min.y - S(24), S(compact ? 330 : 800)));
  ImVec2 p;
  ImVec2 q;
  // Has to run before the context is built, because p and q are copied into it.
  DrawPopupFrame(list, area_min, area_max, size, p, q);
  const PanelContext context{dialog,  list, figure, file, stats, DisplayElement(figure),
                             compact, p,    q};
  DrawHeader(context, figures);
  const float y0 = p.y + S(126);
  if (compact) {
    DrawCompactBody(context, y0);
  } else {
    DrawFullBody(context, y0);
  }
}

}  // namespace brightkins
