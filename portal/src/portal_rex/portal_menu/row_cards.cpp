/*
 * Draws a row's card in the menu grid, lists the versions the row offers, and draws the options
 * panel. DrawRowCard asks the dialog for the row's best figure, lets DrawFigureCard paint the
 * base, and lays pills and badges over the picture rectangle it returns. BuildVariantChoices fills
 * the list that the dialog's version chooser picks from. The panel also takes mouse input: a click
 * is turned into an accept event and handed to HandleOptionsInput.
 */
#include "portal_rex/portal_menu/row_cards.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/options.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/services.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

// In ImGui's default packing the bytes run alpha, blue, green, red from the top, so 0xff54c4f4 is
// opaque with red f4, green c4 and blue 54.
constexpr ImU32 kGold = 0xff54c4f4;
constexpr ImU32 kDarkText = 0xff201416;
constexpr ImU32 kPortalGreen = 0xff50aa3c;

std::string LevelText(const portal::FigureStats& stats) {
  return "Lv " + std::to_string(stats.level);
}

void DrawOnPortalPill(ImDrawList* list, const PictureRect& picture) {
  const char* text = MenuText("On the portal", "Auf dem Portal");
  // Measured at size 15 to centre the pill, so it must match the size given to DrawPill.
  const float width = PillWidth(text, 15);
  DrawPill(list, ImVec2((picture.min.x + picture.max.x - width) / 2, picture.max.y - Scaled(30)),
           text, kPortalGreen, IM_COL32_WHITE, 15);
}

// Shades the whole card, but places cross and label in the square at its top, as high as the card
// is wide (w). On a card 200 wide the label is centred 100 below the top edge.
void DrawNeedsBreak(ImDrawList* list, ImVec2 min, ImVec2 max) {
  const float w = max.x - min.x;
  list->AddRectFilled(min, max, 0x780a061e, Scaled(12));
  const float inset = Scaled(26);
  list->AddLine(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, min.y + w - inset),
                0xe63232e6, Scaled(7));
  list->AddLine(ImVec2(max.x - inset, min.y + inset), ImVec2(min.x + inset, min.y + w - inset),
                0xe63232e6, Scaled(7));
  const char* text = MenuText("Needs a break", "Braucht eine Pause");
  const float size = Scaled(16);
  const float width = TextSize(BodyFont(), size, text).x;
  const ImVec2 c((min.x + max.x) / 2, min.y + w / 2);
  list->AddRectFilled(ImVec2(c.x - width / 2 - Scaled(10), c.y - Scaled(13)),
                      ImVec2(c.x + width / 2 + Scaled(10), c.y + Scaled(13)), 0xeb1e1996,
                      Scaled(13));
  DrawCentredText(list, BodyFont(), size, c, IM_COL32_WHITE, text);
}

// The track is 74 by 34, starting 14 below the row's top; in the panel's rows of 62 that leaves 14
// below it too.
void DrawSwitch(ImDrawList* list, ImVec2 row_min, ImVec2 row_max, bool on) {
  const ImVec2 track_max(row_max.x - Scaled(18), row_min.y + Scaled(14) + Scaled(34));
  const ImVec2 track_min(track_max.x - Scaled(74), row_min.y + Scaled(14));
  list->AddRectFilled(track_min, track_max, on ? 0xff50aa3c : 0xff6e4c46, Scaled(17));
  // 17 is half the track's height, so the knob has the same margin at either end and travels 40
  // between off and on.
  const float knob_x = on ? track_max.x - Scaled(17) : track_min.x + Scaled(17);
  list->AddCircleFilled(ImVec2(knob_x, (track_min.y + track_max.y) / 2), Scaled(13),
                        IM_COL32_WHITE);
  const char* word = on ? MenuText("On", "An") : MenuText("Off", "Aus");
  const float size = Scaled(18);
  // The word is right-aligned against the track, so "On" and "Off" end at the same place although
  // their widths differ.
  const float width = TextSize(BodyFont(), size, word).x;
  DrawMenuText(list, BodyFont(), size,
               ImVec2(track_min.x - Scaled(12) - width, row_min.y + Scaled(20)), kBodyText, word);
}

void DrawOptionRow(const PortalMenuDialog& dialog, ImDrawList* list, const MenuOption& option,
                   ImVec2 min, ImVec2 max) {
  // The leave row has two lines of text and no switch, so it returns before the part the other
  // kinds share.
  if (option.kind == kOptionLeave) {
    DrawMenuText(list, BodyFont(), Scaled(23), ImVec2(min.x + Scaled(20), min.y + Scaled(6)),
                 PlayerColor(dialog.player), MenuText("Leave the game", "Spiel verlassen"));
    char line[96];
    // player counts from 0 and is shown from 1. snprintf cuts a longer text to fit the buffer and
    // still ends it.
    std::snprintf(line, sizeof(line),
                  MenuText("Player %u takes their Brightkin off and leaves the game",
                           "Spieler %u nimmt seinen Brightkin runter und verlässt das Spiel"),
                  dialog.player + 1);
    DrawMenuText(list, BodyFont(), Scaled(16), ImVec2(min.x + Scaled(20), min.y + Scaled(36)),
                 kBodyText, line);
    return;
  }
  std::string label;
  bool on = false;
  if (option.kind == kOptionShowGame) {
    label = std::string(MenuText("Show games", "Spiele anzeigen")) + ": " + option.game;
    // Each kind other than leave and show-game is drawn as the owned-only switch.
    on = IsGameShown(option.game);
  } else {
    label = MenuText("Only my figures", "Nur eigene Figuren");
    on = FLAGS_portal_menu_owned_only.Get();
  }
  DrawMenuText(list, BodyFont(), Scaled(23), ImVec2(min.x + Scaled(20), min.y + Scaled(16)),
               IM_COL32_WHITE, label);
  DrawSwitch(list, min, max, on);
}

}  // namespace

std::string RowCardSubtitle(const BrightkinInfo& figure) {
  if (figure.category == "Items") {
    return {};
  }
  const std::string kind = portal::KindLabel(figure);
  // The prefix is seven characters long, so "Series 3" becomes "S3".
  if (kind.starts_with("Series ")) {
    return "S" + kind.substr(7);
  }
  return kind == "Shiftling" ? std::string() : GermanKindLabel(kind);
}

void DrawRowCard(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 card_min, ImVec2 card_max,
                 const MenuRow& row, bool selected) {
  // The best figure supplies picture, subtitle, level and tired mark for the whole row. It is null
  // only for a row without figures, which draws nothing.
  const RowFigure* best = dialog.BestRowFigure(row.figures);
  if (best == nullptr) {
    return;
  }
  const BrightkinInfo* figure = best->figure;
  const BrightkinInfo* half = best->other_half;
  const std::string title = row.item ? FigureMenuName(*figure) : row.name;
  // Element 0 on the row means it has none of its own, so the figure's is used.
  const int element = row.element != 0 ? row.element : DisplayElement(*figure);
  const PictureRect picture = DrawFigureCard(list, card_min, card_max, element, selected, figure,
                                             title, RowCardSubtitle(*figure));
  // Items end here: no emblem, level, version count or taken badge.
  if (row.item) {
    if (dialog.item_on_portal == row.figures.front().figure) {
      DrawOnPortalPill(list, picture);
    }
    return;
  }
  if (row.split) {
    DrawPill(list, ImVec2(picture.min.x + Scaled(6), picture.min.y + Scaled(6)), "SWAP", kGold,
             kDarkText, 14);
  }
  bool on_portal = false;
  // Matched by toy id, so any variant on the portal marks the card; an item above must be the very
  // same figure.
  if (row.companion && dialog.companion_on_portal != nullptr &&
      dialog.companion_on_portal->toy_id == figure->toy_id) {
    DrawOnPortalPill(list, picture);
    on_portal = true;
  }
  DrawElementEmblem(list, ImVec2(picture.min.x + Scaled(19), picture.max.y - Scaled(19)),
                    Scaled(15), element, 255);
  // On a split card the badge and the stats it is looked up with come from the other half.
  const BrightkinInfo* badge_figure = half != nullptr ? half : figure;
  if (const std::optional<FigureBadge> badge =
          LookupFigureBadge(badge_figure, SavedStatsOf(dialog.pages, badge_figure))) {
    DrawIconBadge(list, ImVec2(picture.max.x - Scaled(21), picture.max.y - Scaled(21)), Scaled(16),
                  badge->key);
  }
  // Left out beside the portal pill, since both sit at the lower edge of the picture and would
  // overlap.
  if (!on_portal && row.figures.size() >= 2) {
    const std::string versions =
        std::to_string(row.figures.size()) + " " + MenuText("versions", "Varianten");
    DrawPill(list, ImVec2(picture.min.x + Scaled(38), picture.max.y - Scaled(27)), versions,
             0xc81e0c0a, IM_COL32_WHITE, 14);
  }
  // The level comes from the figure when its file is owned or it has no other half, else from the
  // other half. A pair with only the other half owned thus still shows a level.
  const bool figure_owned = dialog.pages.owned.contains(FigureKey(figure->toy_id, figure->variant));
  const portal::FigureStats* stats =
      SavedStatsOf(dialog.pages, figure_owned || half == nullptr ? figure : half);
  if (stats != nullptr) {
    const std::string level = LevelText(*stats);
    DrawPill(list,
             ImVec2(picture.max.x - Scaled(6) - PillWidth(level, 14), picture.min.y + Scaled(6)),
             level, kGold, kDarkText, 14);
  }
  if (const std::optional<std::uint32_t> holder = dialog.PlayerHoldingName(row.name)) {
    DrawTakenBadge(list, card_min, card_max, *holder);
  }
  // Drawn last, so the shade and cross lie over all the badges.
  if (IsTired(figure)) {
    DrawNeedsBreak(list, card_min, card_max);
  }
}

// Goes through the row twice to put the tab's series first and keep the row's order within each
// part: on a tab of series B, the figures A1, B1, A2, B2 come out as B1, B2, A1, A2.
void BuildVariantChoices(std::span<const MenuTab> tabs, std::size_t tab,
                         std::vector<VariantChoice>& out, const MenuRow& row) {
  out.clear();
  const std::string_view series = tab < tabs.size() ? tabs[tab].series : std::string_view();
  const auto take = [&out](const BrightkinInfo* figure) {
    out.push_back({FigureMenuName(*figure), portal::KindLabel(*figure), {figure}});
  };
  for (const RowFigure& figure : row.figures) {
    if (series.empty() || figure.figure->series == series) {
      take(figure.figure);
    }
  }
  // Without a series the first pass has already taken every figure; the second would add those
  // that have a series again.
  if (series.empty()) {
    return;
  }
  for (const RowFigure& figure : row.figures) {
    if (figure.figure->series != series) {
      take(figure.figure);
    }
  }
}

void PortalMenuDialog::DrawOptionsPanel(ImDrawList* list, ImVec2 area_min, ImVec2 area_max) {
  const std::vector<MenuOption> rows = BuildMenuOptions(player);
  const auto n = static_cast<float>(rows.size());
  ImVec2 p;
  ImVec2 q;
  // Each row takes 62 plus a gap of 8, and 96 goes to the heading and margins: three rows make
  // 306. The last row then ends at 280, leaving 26 below it.
  DrawPopupFrame(list, area_min, area_max, ImVec2(Scaled(660), Scaled(n * (62 + 8) + 96)), p, q);
  DrawMenuText(list, BodyFont(), Scaled(28), ImVec2(p.x + Scaled(28), p.y + Scaled(22)), kGold,
               MenuText("Options", "Optionen"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ImVec2 min(p.x + Scaled(24), p.y + Scaled(78) + static_cast<float>(i) * Scaled(70));
    const ImVec2 max(q.x - Scaled(24), min.y + Scaled(62));
    // On another screen the panel is still drawn, but the mouse does not act on it.
    if (screen == kScreenOptions) {
      if (HoverSelects(*this, min, max)) {
        option_row = i;
      }
      // option_row is set first, because the accept event itself does not say which row was
      // clicked. Returning afterwards stops drawing from rows, which was built before the option
      // was handled.
      if (ClickedInside(min, max)) {
        option_row = i;
        MenuEvents accept;
        accept.accept = true;
        HandleOptionsInput(accept);
        return;
      }
    }
    const bool chosen = i == option_row;
    list->AddRectFilled(min, max, chosen ? 0x34ffffff : 0x0effffff, Scaled(14));
    if (chosen) {
      list->AddRect(min, max, kGold, Scaled(14), 0, Scaled(3));
    }
    DrawOptionRow(*this, list, rows[i], min, max);
  }
}

}  // namespace brightkins
