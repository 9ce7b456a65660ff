#include "portal_rex/portal_menu/figure_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "portal/path_names.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/detail_column.h"
#include "portal_rex/portal_menu/details_panel.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/list_popups.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/row_cards.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

constexpr float kCardWidth = 172;
constexpr float kCardHeight = 236;
constexpr float kCardGap = 16;
constexpr float kTabHeight = 46;
constexpr float kChipHeight = 58;
constexpr ImU32 kSelectedTab = 0xff54c4f4;
constexpr ImU32 kDarkText = 0xff201416;
constexpr ImU32 kPaleText = 0xffeed6cd;

}  // namespace

ElementRgb ElementBaseColour(int element) {
  static constexpr ElementRgb kColours[] = {
      {0.62f, 0.32f, 0.86f}, {0.72f, 0.50f, 0.25f}, {0.18f, 0.55f, 0.92f}, {0.95f, 0.33f, 0.16f},
      {0.98f, 0.66f, 0.12f}, {0.55f, 0.52f, 0.70f}, {0.32f, 0.74f, 0.30f}, {0.45f, 0.82f, 0.98f},
      {0.98f, 0.90f, 0.50f}, {0.33f, 0.25f, 0.52f}};
  return element >= 1 && element <= 10 ? kColours[element - 1] : ElementRgb{0.80f, 0.60f, 0.24f};
}

ImU32 ElementShade(int element, float strength, ImU32 alpha, bool clamp) {
  const ElementRgb rgb = ElementBaseColour(element);
  const auto channel = [strength, clamp](float value) {
    const float scaled = value * strength;
    return static_cast<ImU32>((clamp ? std::min(scaled, 1.0f) : scaled) * 255.0f);
  };
  return IM_COL32(channel(rgb.r), channel(rgb.g), channel(rgb.b), alpha);
}

namespace {

void ResetScroll(PortalMenuDialog& menu) {
  menu.row = 0;
  menu.first_row = 0;
  menu.kept_row = static_cast<std::size_t>(-1);
}

void DrawTabs(PortalMenuDialog& menu, ImDrawList* list, float left, float top) {
  const float size = Scaled(22);
  float x = left;
  for (std::size_t index = 0; index < menu.pages.tabs.size(); ++index) {
    const std::string& label = menu.pages.tabs[index].label;
    const ImVec2 min(x, top);
    const ImVec2 max(x + TextSize(BodyFont(), size, label).x + Scaled(40),
                     top + Scaled(kTabHeight));
    const bool selected = index == menu.tab;
    list->AddRectFilled(min, max, selected ? kSelectedTab : 0x1affffff, Scaled(23));
    if (selected) {
      list->AddRect(min, max, 0xffbef0ff, Scaled(23), 0, Scaled(2));
    }
    DrawMenuText(list, BodyFont(), size,
                 ImVec2(x + Scaled(20), CenteredTextTop((min.y + max.y) * 0.5f, size)),
                 selected ? kDarkText : kPaleText, label);
    if (menu.screen == kScreenFigureList && ClickedInside(min, max)) {
      menu.tab = index;
      menu.category = 0;
      ResetScroll(menu);
    }
    x = max.x + Scaled(12);
  }
}

void DrawChips(PortalMenuDialog& menu, ImDrawList* list, float left, float right, float top) {
  const MenuTab& tab = menu.pages.tabs[menu.tab];
  const float size = Scaled(21);
  float total = 0;
  for (std::size_t index = 0; index < tab.categories.size(); ++index) {
    total += Scaled(10) + CategoryChipWidth(tab, menu, index, true);
  }
  const bool all_fit = total <= right - left;
  float x = left;
  for (std::size_t index = 0; index < tab.categories.size(); ++index) {
    const bool selected = index == menu.category;
    const bool labelled = selected || all_fit || tab.labelled;
    const float width = CategoryChipWidth(tab, menu, index, labelled);
    if (x + width > right) {
      break;
    }
    const int element = tab.labelled || index >= tab.elements.size() ? 0 : tab.elements[index];
    const ImVec2 min(x, top);
    const ImVec2 max(x + width, top + Scaled(kChipHeight));
    list->AddRectFilled(
        min, max, ElementColour(element, selected ? ElementTone::kAccent : ElementTone::kChip),
        Scaled(29));
    if (selected) {
      list->AddRect(min, max, kSelectedTab, Scaled(29), 0, Scaled(3));
    }
    if (!tab.labelled) {
      DrawElementEmblem(list, ImVec2(x + Scaled(29), top + Scaled(29)), Scaled(23), element,
                        selected ? 255 : 215);
    }
    if (labelled) {
      DrawMenuText(list, BodyFont(), size,
                   ImVec2(x + (tab.labelled ? Scaled(20) : Scaled(60)),
                          CenteredTextTop(top + Scaled(29), size)),
                   selected ? kDarkText : IM_COL32_WHITE, CategoryLabel(tab, menu, index));
    }
    if (menu.screen == kScreenFigureList && ClickedInside(min, max)) {
      menu.category = index;
      ResetScroll(menu);
    }
    x += width + Scaled(10);
  }
}

// One entry of the player's recent list: the first figure's card, the second
// half as an inset when the two are not one split figure, and its marks.
void DrawRecentCard(const PortalMenuDialog& menu, ImDrawList* list, ImVec2 min, ImVec2 max,
                    const RecentEntry& entry, bool selected) {
  const std::vector<const BrightkinInfo*>& figures = entry.figures;
  if (figures.empty() || figures.front() == nullptr) {
    DrawCardFrame(list, min, max, 0, selected);
    return;
  }
  const BrightkinInfo& first = *figures.front();
  const PictureRect picture = DrawFigureCard(list, min, max, DisplayElement(first), selected,
                                             &first, FigureSetName(figures), "");
  const bool two = figures.size() == 2 && figures[1] != nullptr;
  const bool matched = two && portal::OtherHalf(first) == figures[1];
  if (two && !matched) {
    const float s = 0.42f * (picture.max.x - picture.min.x);
    list->AddRectFilled(ImVec2(picture.max.x - s - Scaled(7), picture.max.y - s - Scaled(7)),
                        ImVec2(picture.max.x - Scaled(3), picture.max.y - Scaled(3)), 0xdc1e0c0a,
                        Scaled(10));
    DrawFigurePicture(list, ImVec2(picture.max.x - s - Scaled(5), picture.max.y - s - Scaled(5)),
                      ImVec2(picture.max.x - Scaled(5), picture.max.y - Scaled(5)), figures[1],
                      Scaled(8));
  }
  DrawPill(list, ImVec2(picture.min.x + Scaled(6), picture.min.y + Scaled(6)),
           SeriesDisplayName(std::string(first.series)), 0xc81e0c0a, IM_COL32_WHITE, 14);
  DrawElementEmblem(list, ImVec2(picture.min.x + Scaled(19), picture.max.y - Scaled(19)),
                    Scaled(15), DisplayElement(first), 255);
  if (figures.size() == 1 || matched) {
    const BrightkinInfo* last = figures.back();
    if (const std::optional<FigureBadge> badge =
            LookupFigureBadge(last, SavedStatsOf(menu.pages, last))) {
      DrawIconBadge(list, ImVec2(picture.max.x - Scaled(21), picture.max.y - Scaled(21)),
                    Scaled(16), badge->key);
    }
  }
  if (!entry.files.empty()) {
    const auto file = menu.pages.files_by_path.find(PathToUtf8(entry.files.front()));
    if (file != menu.pages.files_by_path.end() && file->second->stats) {
      const std::string level = "Lv " + std::to_string(file->second->stats->level);
      DrawPill(list,
               ImVec2(picture.max.x - Scaled(6) - PillWidth(level, 14), picture.min.y + Scaled(6)),
               level, kSelectedTab, kDarkText, 14);
    }
  }
  for (const BrightkinInfo* figure : figures) {
    if (const std::optional<std::uint32_t> holder = menu.PlayerHoldingFigure(figure)) {
      DrawTakenBadge(list, min, max, *holder);
      break;
    }
  }
}

struct CardSource {
  const MenuRow* row = nullptr;
  const RecentEntry* recent = nullptr;
};

CardSource CardAt(const PortalMenuDialog& menu, std::size_t index) {
  const MenuTab& tab = menu.pages.tabs[menu.tab];
  if (tab.recent) {
    if (index < menu.marked_rows.size()) {
      return {&menu.pages.rows[menu.marked_rows[index]], nullptr};
    }
    return {nullptr, &menu.pages.recent[index - menu.marked_rows.size()]};
  }
  return {&menu.pages.rows[tab.categories[menu.category][index]], nullptr};
}

void DrawCardAt(PortalMenuDialog& menu, ImDrawList* list, std::size_t index, ImVec2 min,
                ImVec2 max) {
  const CardSource source = CardAt(menu, index);
  const bool selected = index == menu.row;
  if (source.row != nullptr) {
    DrawRowCard(menu, list, min, max, *source.row, selected);
  } else {
    DrawRecentCard(menu, list, min, max, *source.recent, selected);
  }
}

std::size_t CardCount(const PortalMenuDialog& menu) {
  return menu.RowCount();
}

void DrawEmptyText(const PortalMenuDialog& menu, ImDrawList* list, float left, float top) {
  const bool owned_only = FLAGS_portal_menu_owned_only.Get() && !menu.pages.tabs[menu.tab].recent;
  const char* text = owned_only ? MenuText("No figures of your own here. Start: options",
                                           "Hier gibt es keine eigenen Figuren. Start: Optionen")
                                : MenuText("Nothing placed yet. Choose a game with LT / RT.",
                                           "Noch nichts aufgelegt. Wähle mit LT / RT ein Spiel.");
  DrawMenuText(list, BodyFont(), Scaled(26), ImVec2(left, top + Scaled(10)), kPaleText, text);
}

void DrawGrid(PortalMenuDialog& menu, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const std::size_t count = CardCount(menu);
  const float step_x = Scaled(kCardWidth + kCardGap);
  const float step_y = Scaled(kCardHeight + kCardGap);
  menu.columns = std::max<std::size_t>(
      1, static_cast<std::size_t>((max.x - min.x + Scaled(kCardGap)) / step_x));
  const auto visible = std::max<std::int64_t>(
      1, static_cast<std::int64_t>((max.y - min.y + Scaled(kCardGap)) / step_y));
  const auto columns = static_cast<std::int64_t>(menu.columns);
  const auto total = (static_cast<std::int64_t>(count) + columns - 1) / columns;
  if (menu.row != menu.seen_row) {
    menu.seen_row = menu.row;
    menu.kept_row = static_cast<std::size_t>(-1);
  }
  auto first = static_cast<std::int64_t>(menu.first_row);
  auto kept = static_cast<std::int64_t>(menu.kept_row);
  ScrollToKeep(first, kept, menu.wheel_rest, static_cast<std::int64_t>(menu.row) / columns, visible,
               total, menu.screen == kScreenFigureList);
  menu.first_row = static_cast<std::size_t>(first);
  menu.kept_row = static_cast<std::size_t>(kept);
  list->PushClipRect(ImVec2(min.x - Scaled(8), min.y - Scaled(8)), ImVec2(max.x + Scaled(8), max.y),
                     true);
  const std::size_t end =
      std::min<std::size_t>(count, menu.columns * static_cast<std::size_t>(first + visible));
  for (std::size_t index = menu.first_row * menu.columns; index < end; ++index) {
    const auto column = static_cast<float>(index % menu.columns);
    const auto line = static_cast<float>(index / menu.columns - menu.first_row);
    const ImVec2 card_min(min.x + column * step_x, min.y + line * step_y);
    const ImVec2 card_max(card_min.x + Scaled(kCardWidth), card_min.y + Scaled(kCardHeight));
    if (menu.screen == kScreenFigureList) {
      if (HoverSelects(menu, card_min, card_max)) {
        menu.row = index;
      }
      if (ClickedInside(card_min, card_max)) {
        menu.row = index;
        menu.ActivateRow();
      }
    }
    DrawCardAt(menu, list, index, card_min, card_max);
  }
  list->PopClipRect();
  if (total > visible) {
    const float height = max.y - min.y;
    list->AddRectFilled(
        ImVec2(max.x + Scaled(12), min.y + static_cast<float>(first) * height / total),
        ImVec2(max.x + Scaled(18), min.y + static_cast<float>(first + visible) * height / total),
        0x5affffff, Scaled(3));
  }
}

// The screens over the grid: the popup of the screen under the details, then
// the details or the options.
void DrawOverlay(PortalMenuDialog& menu, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const std::int32_t under = menu.screen == kScreenDetails ? menu.previous_screen : menu.screen;
  if (under == kScreenHalvesBuilder) {
    DrawHalvesBuilder(menu, list, min, max);
  } else if (under == kScreenVersionChoice) {
    DrawVersionChooser(menu, list, min, max);
  }
  if (menu.screen == kScreenDetails) {
    DrawFigureDetails(menu, list, min, max);
  } else if (menu.screen == kScreenOptions) {
    menu.DrawOptionsPanel(list, min, max);
  }
}

std::vector<const BrightkinInfo*> RowFigures(const PortalMenuDialog& menu, const MenuRow& row) {
  const RowFigure* best = menu.BestRowFigure(row.figures);
  if (best == nullptr) {
    return {};
  }
  std::vector<const BrightkinInfo*> figures{best->figure};
  if (best->other_half != nullptr) {
    figures.push_back(best->other_half);
  }
  return figures;
}

}  // namespace

ImU32 ElementColour(int element, ElementTone tone) {
  struct ToneValues {
    float strength;
    ImU32 alpha;
  };
  static constexpr ToneValues kTones[] = {
      {1.0f, 255}, {0.4f, 210}, {0.5f, 245}, {0.18f, 245}, {0.62f, 240}};
  const ToneValues values = kTones[static_cast<int>(tone)];
  return ElementShade(element, values.strength, values.alpha);
}

bool MouseInside(ImVec2 min, ImVec2 max) {
  const ImVec2 point = ImGui::GetIO().MousePos;
  return point.x >= min.x && point.x < max.x && point.y >= min.y && point.y < max.y;
}

bool ClickedInside(ImVec2 min, ImVec2 max) {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) && MouseInside(min, max);
}

bool HoverSelects(const PortalMenuDialog& menu, ImVec2 min, ImVec2 max) {
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  return menu.mouse_moved && (delta.x != 0 || delta.y != 0) && MouseInside(min, max);
}

void DrawFigureList(PortalMenuDialog& menu, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const float width = max.x - min.x;
  const ImVec2 column_min(min.x + Scaled(38), min.y + Scaled(100));
  const ImVec2 column_max(column_min.x + 0.27f * width, max.y - Scaled(86));
  const float left = column_max.x + Scaled(36);
  const float right = max.x - Scaled(38);
  const float bottom = max.y - Scaled(86);
  if (menu.pages.tabs.empty()) {
    menu.columns = 1;
    return;
  }
  menu.tab = std::min(menu.tab, menu.pages.tabs.size() - 1);
  DrawTabs(menu, list, left, min.y + Scaled(100));
  float top = min.y + Scaled(100 + kTabHeight + 20);
  if (!menu.pages.tabs[menu.tab].recent) {
    DrawChips(menu, list, left, right, top);
    top += Scaled(78);
  }
  DrawDetailColumn(menu, list, column_min, column_max);
  const ImVec2 area_min(left, top);
  const ImVec2 area_max(right, bottom);
  if (CardCount(menu) == 0) {
    menu.columns = 1;
    DrawEmptyText(menu, list, left, top);
    if (menu.screen == kScreenOptions) {
      menu.DrawOptionsPanel(list, area_min, area_max);
    }
    return;
  }
  DrawGrid(menu, list, area_min, area_max);
  DrawOverlay(menu, list, area_min, area_max);
}

const BrightkinInfo* ShownHalf(const HalfColumn& column) {
  if (column.group >= column.groups.size() || column.entry >= column.groups[column.group].size()) {
    return nullptr;
  }
  const HalfEntry& entry = column.groups[column.group][column.entry];
  return entry.variant < entry.figures.size() ? entry.figures[entry.variant] : nullptr;
}

std::vector<const BrightkinInfo*> CurrentFigures(const PortalMenuDialog& menu) {
  const std::int32_t under = menu.screen == kScreenDetails ? menu.previous_screen : menu.screen;
  if (under == kScreenHalvesBuilder) {
    const BrightkinInfo* top = ShownHalf(menu.half_columns[0]);
    const BrightkinInfo* bottom = ShownHalf(menu.half_columns[1]);
    if (top != nullptr && bottom != nullptr) {
      return {top, bottom};
    }
    return {};
  }
  if (under == kScreenVersionChoice && !menu.variant_choices.empty()) {
    return menu.variant_choices[std::min(menu.variant_choice, menu.variant_choices.size() - 1)]
        .figures;
  }
  if (menu.tab >= menu.pages.tabs.size()) {
    return {};
  }
  const MenuTab& tab = menu.pages.tabs[menu.tab];
  if (tab.recent) {
    const std::size_t marked = menu.marked_rows.size();
    if (!menu.pages.recent.empty() && menu.row >= marked) {
      return menu.pages.recent[std::min(menu.row - marked, menu.pages.recent.size() - 1)].figures;
    }
    if (menu.row < marked) {
      return RowFigures(menu, menu.pages.rows[menu.marked_rows[menu.row]]);
    }
    return {};
  }
  if (menu.category >= tab.categories.size() || tab.categories[menu.category].empty()) {
    return {};
  }
  const std::vector<std::size_t>& rows = tab.categories[menu.category];
  return RowFigures(menu, menu.pages.rows[rows[std::min(menu.row, rows.size() - 1)]]);
}

}  // namespace brightkins
