#include "portal_rex/portal_menu/list_popups.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/services.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

constexpr ImU32 kGold = 0xff54c4f4;
constexpr ImU32 kDarkText = 0xff201416;

float S(float v) {
  return Scaled(v);
}

std::string FullHalfName(const BrightkinInfo& figure) {
  return portal::NormaliseName(portal::StripHalfSuffix(figure));
}

std::size_t LongestGroup(const HalfColumn& column) {
  std::size_t longest = 1;
  for (const HalfGroup& group : column.groups) {
    longest = std::max(longest, group.size());
  }
  return longest;
}

// The part of the full name before the character's name, trailing blanks cut.
std::string NamePrefix(const std::string& full, const std::string& shown) {
  if (full.size() <= shown.size() || !full.ends_with(shown)) {
    return {};
  }
  std::string prefix = full.substr(0, full.size() - shown.size());
  while (!prefix.empty() && prefix.back() == ' ') {
    prefix.pop_back();
  }
  return prefix;
}

struct HalfCardPlace {
  std::size_t column;
  std::size_t group;
  std::size_t entry;
  ImVec2 min;
  float width;
};

void DrawVersionDots(ImDrawList* list, const HalfEntry& entry, float centre_x, float y) {
  const auto count = static_cast<float>(entry.figures.size());
  float x = centre_x - (count - 1) * S(12) / 2;
  for (std::size_t i = 0; i < entry.figures.size(); ++i) {
    list->AddCircleFilled(ImVec2(x, y), S(5.5f), 0xd21e0c0a);
    list->AddCircleFilled(ImVec2(x, y), S(4), i == entry.variant ? kGold : 0x78ffffff);
    x += S(12);
  }
}

void DrawHalfCard(PortalMenuDialog& dialog, ImDrawList* list, const HalfCardPlace& place) {
  HalfColumn& column = dialog.half_columns[place.column];
  const HalfEntry& entry = column.groups[place.group][place.entry];
  const BrightkinInfo* figure =
      entry.variant < entry.figures.size() ? entry.figures[entry.variant] : nullptr;
  const float w = place.width;
  const ImVec2 min = place.min;
  const ImVec2 max(min.x + w, min.y + w + S(26));
  if (dialog.screen == kScreenHalvesBuilder) {
    if (HoverSelects(dialog, min, max) || ClickedInside(min, max)) {
      dialog.half_column = static_cast<int>(place.column);
      column.group = place.group;
      column.entry = place.entry;
    }
  }
  const bool selected = column.group == place.group && column.entry == place.entry;
  const bool active = static_cast<std::size_t>(dialog.half_column) == place.column;
  DrawCardFrame(list, min, max, entry.element, selected && active);
  if (selected && !active) {
    list->AddRect(min, max, 0xbeffffff, S(14), 0, S(3));
  }
  list->PushClipRect(min, max, true);
  const ImVec2 picture_min(min.x + S(7), min.y + S(7));
  const float side = w - S(14);
  const float pb = picture_min.y + side;
  const float picture_centre = picture_min.x + side / 2;
  DrawFigurePicture(list, picture_min, ImVec2(picture_min.x + side, pb), figure, S(10));
  if (figure != nullptr) {
    const std::string full = FullHalfName(*figure);
    const std::string_view character = portal::CharacterNameOf(*figure);
    const std::string shown = character.empty() ? full : portal::NormaliseName(character);
    const float name_width = TextSize(BodyFont(), S(16), shown).x;
    DrawMenuText(list, BodyFont(), S(16),
                 ImVec2(std::max((min.x + max.x - name_width) / 2, min.x + S(5)), pb + S(4)),
                 IM_COL32_WHITE, shown);
    if (const std::string prefix = NamePrefix(full, shown); !prefix.empty()) {
      const float pill = PillWidth(prefix, 13);
      DrawPill(list, ImVec2(std::max(picture_centre - pill / 2, min.x + S(7)), pb - S(42)), prefix,
               kGold, kDarkText, 13);
    }
  }
  if (entry.figures.size() > 1) {
    DrawVersionDots(list, entry, picture_centre, pb - S(10));
  }
  if (const portal::FigureStats* stats = SavedStatsOf(dialog.pages, figure)) {
    const std::string level = "Lv " + std::to_string(stats->level);
    DrawPill(list, ImVec2(min.x + w - S(23) - PillWidth(level, 13), min.y + S(23)), level, kGold,
             kDarkText, 13);
  }
  list->PopClipRect();
  if (!active && !selected) {
    list->AddRectFilled(min, max, 0x6e1a0a08, S(14));
  }
  if (figure != nullptr) {
    if (const std::optional<std::uint32_t> holder = dialog.PlayerHoldingFigure(figure)) {
      DrawTakenBadge(list, min, max, *holder);
    }
  }
}

void DrawHalfColumnHeading(const PortalMenuDialog& dialog, ImDrawList* list, std::size_t column,
                           ImVec2 at) {
  const bool active = static_cast<std::size_t>(dialog.half_column) == column;
  const char* heading = column == 0 ? MenuText("Top", "Oben") : MenuText("Bottom", "Unten");
  DrawMenuText(list, BodyFont(), S(23), ImVec2(at.x, at.y + S(4)), active ? kGold : kBodyText,
               heading);
  if (const BrightkinInfo* shown = ShownHalf(dialog.half_columns[column])) {
    DrawMenuText(list, BodyFont(), S(20),
                 ImVec2(at.x + TextSize(BodyFont(), S(23), heading).x + S(18), at.y + S(6)),
                 active ? IM_COL32_WHITE : kBodyText, FullHalfName(*shown));
  }
}

std::string ChoiceDetails(const PortalMenuDialog& dialog, const VariantChoice& choice) {
  std::string line = GermanKindLabel(choice.kind);
  const BrightkinInfo* first = choice.figures.empty() ? nullptr : choice.figures.front();
  if (first == nullptr) {
    return line;
  }
  const std::string tab_label =
      dialog.tab < dialog.pages.tabs.size() ? dialog.pages.tabs[dialog.tab].label : std::string();
  if (first->series != tab_label) {
    line += "   " + SeriesDisplayName(std::string(first->series));
  }
  if (const portal::FigureStats* stats = SavedStatsOf(dialog.pages, first)) {
    line += "   Lv " + std::to_string(stats->level);
  }
  return line;
}

}  // namespace

float HalvesCardWidth(ImVec2 panel_min, ImVec2 panel_max, std::size_t groups,
                      std::size_t top_entries, std::size_t bottom_entries) {
  const auto n = static_cast<float>(std::max<std::size_t>(groups, 1));
  const auto down = static_cast<float>(std::max<std::size_t>(top_entries, 1) +
                                       std::max<std::size_t>(bottom_entries, 1));
  const float across = (panel_max.x - panel_min.x - S(56) - (n - 1) * S(10)) / n;
  const float height =
      (panel_max.y - S(18) - (panel_min.y + S(72)) - 2 * S(38) - S(12) - (down - 2) * S(10)) /
          down -
      S(26);
  return std::min({S(150), across, height});
}

void DrawHalvesBuilder(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                       ImVec2 area_max) {
  ImVec2 p;
  ImVec2 q;
  DrawPopupFrame(list, area_min, area_max,
                 ImVec2(std::min(S(1240), area_max.x - area_min.x), area_max.y - area_min.y), p, q);
  DrawMenuText(list, BodyFont(), S(26), ImVec2(p.x + S(28), p.y + S(20)), kGold,
               MenuText("Build your Shiftling", "Shiftling zusammenbauen"));
  const BrightkinInfo* top = ShownHalf(dialog.half_columns[0]);
  const BrightkinInfo* bottom = ShownHalf(dialog.half_columns[1]);
  if (top != nullptr && bottom != nullptr) {
    const std::string name = FigureSetName({top, bottom});
    const float width = TextSize(TitleFont(), S(34), name).x;
    DrawOutlinedText(list, TitleFont(), S(34), ImVec2(q.x - S(28) - width, p.y + S(14)),
                     IM_COL32_WHITE, name, S(2));
  }
  const std::size_t n = std::max<std::size_t>(
      {dialog.half_columns[0].groups.size(), dialog.half_columns[1].groups.size(), 1});
  const std::size_t longest[2] = {LongestGroup(dialog.half_columns[0]),
                                  LongestGroup(dialog.half_columns[1])};
  const float w = HalvesCardWidth(p, q, n, longest[0], longest[1]);
  const auto count = static_cast<float>(n);
  const float x0 = (p.x + q.x - (count * w + (count - 1) * S(10))) / 2;
  float y = p.y + S(72);
  for (std::size_t c = 0; c < 2; ++c) {
    DrawHalfColumnHeading(dialog, list, c, ImVec2(x0, y));
    y += S(38);
    const std::vector<HalfGroup>& groups = dialog.half_columns[c].groups;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      for (std::size_t j = 0; j < groups[k].size(); ++j) {
        const ImVec2 min(x0 + static_cast<float>(k) * (w + S(10)),
                         y + static_cast<float>(j) * (w + S(36)));
        DrawHalfCard(dialog, list, {c, k, j, min, w});
      }
    }
    y += static_cast<float>(longest[c]) * (w + S(36)) - S(10) + S(12);
  }
}

void DrawVersionChooser(PortalMenuDialog& dialog, ImDrawList* list, ImVec2 area_min,
                        ImVec2 area_max) {
  const std::size_t count = dialog.variant_choices.size();
  const std::size_t m = std::min<std::size_t>(count, 6);
  ImVec2 p;
  ImVec2 q;
  DrawPopupFrame(list, area_min, area_max, ImVec2(S(640), S((8 + 70) * static_cast<float>(m) + 90)),
                 p, q);
  DrawMenuText(list, BodyFont(), S(28), ImVec2(p.x + S(28), p.y + S(22)), kGold,
               MenuText("Which version?", "Welche Variante?"));
  auto first = static_cast<std::int64_t>(dialog.first_choice);
  auto kept = static_cast<std::int64_t>(dialog.kept_choice);
  ScrollToKeep(first, kept, dialog.wheel_rest, static_cast<std::int64_t>(dialog.variant_choice),
               static_cast<std::int64_t>(m), static_cast<std::int64_t>(count),
               dialog.screen == kScreenVersionChoice);
  dialog.first_choice = static_cast<std::size_t>(first);
  dialog.kept_choice = static_cast<std::size_t>(kept);
  for (std::size_t k = dialog.first_choice; k < count && k < dialog.first_choice + m; ++k) {
    const ImVec2 min(p.x + S(24),
                     p.y + S(78) + S(78) * static_cast<float>(k - dialog.first_choice));
    const ImVec2 max(q.x - S(24), min.y + S(70));
    if (dialog.screen == kScreenVersionChoice) {
      if (HoverSelects(dialog, min, max)) {
        dialog.variant_choice = k;
      }
      if (ClickedInside(min, max)) {
        const VariantChoice chosen = dialog.variant_choices[k];
        dialog.ConfirmVersionChoice(chosen);
        return;
      }
    }
    const VariantChoice& choice = dialog.variant_choices[k];
    if (k == dialog.variant_choice) {
      list->AddRectFilled(min, max, 0x34ffffff, S(14));
      list->AddRect(min, max, kGold, S(14), 0, S(3));
    } else {
      list->AddRectFilled(min, max, 0x0effffff, S(14));
    }
    DrawFigurePicture(list, ImVec2(min.x + S(8), min.y + S(6)),
                      ImVec2(min.x + S(66), min.y + S(64)),
                      choice.figures.empty() ? nullptr : choice.figures.front(), S(8));
    DrawMenuText(list, BodyFont(), S(23), ImVec2(min.x + S(78), min.y + S(8)), IM_COL32_WHITE,
                 choice.name);
    DrawMenuText(list, BodyFont(), S(17), ImVec2(min.x + S(78), min.y + S(39)), kBodyText,
                 ChoiceDetails(dialog, choice));
  }
}

}  // namespace brightkins
