/*
 * Turns a confirm press on the selected row into an action, and moves the selection between tabs
 * and categories. ActivateRow resolves tab, category and row to one MenuRow, then toggles an item
 * or sidekick, confirms a figure at once, or sets screen to the version chooser or the halves
 * builder. Where a row has several versions, the one whose owned file was modified last is
 * preferred, and each halves column starts on its variant by the same rule. Names in
 * taken_by_others block figures and recent sets, but not items or companions.
 */
#include <algorithm>

#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/row_cards.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

// The largest size_t, which no real index reaches. It is stored in kept_row and kept_choice
// whenever the selection starts over.
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// index moved by delta (-1 or +1) among count, wrapping.
std::size_t Wrap(std::size_t index, int delta, std::size_t count) {
  // count is added before 1 is taken off because index is unsigned: with count 5, index 0 and
  // delta -1 give 4, and index 4 with +1 gives 0. count must not be 0, so the callers return
  // before that.
  return delta < 0 ? (index + count - 1) % count : (index + 1) % count;
}

// A tab without a series accepts every figure. On a tab with one, figure must not be null.
bool OfTabSeries(const MenuTab& tab, const BrightkinInfo* figure) {
  return tab.series.empty() || figure->series == tab.series;
}

// The newest modified time of the figure's owned file; none without a file.
std::optional<std::int64_t> OwnedTime(const MenuPages& pages, const BrightkinInfo* figure) {
  if (figure == nullptr) {
    return std::nullopt;
  }
  // The key holds toy id and variant, so two variants of one toy have separate times.
  const auto owned = pages.owned.find(FigureKey(figure->toy_id, figure->variant));
  return owned != pages.owned.end() ? std::optional(owned->second.modified) : std::nullopt;
}

// A split figure counts by its newer half: times 100 and 250 give 250. One owned half is enough
// for a time.
std::optional<std::int64_t> RowFigureTime(const MenuPages& pages, const RowFigure& figure) {
  const std::optional<std::int64_t> own = OwnedTime(pages, figure.figure);
  const std::optional<std::int64_t> other = OwnedTime(pages, figure.other_half);
  if (own && other) {
    return std::max(*own, *other);
  }
  return own ? own : other;
}

// Appends the entry to the column's first group of its element, or a new group.
void AddHalfEntry(HalfColumn& column, HalfEntry entry) {
  // A group is created with its first entry and never empty, so front() exists here and in the
  // sort below.
  for (HalfGroup& group : column.groups) {
    if (group.front().element == entry.element) {
      group.push_back(std::move(entry));
      return;
    }
  }
  column.groups.push_back({std::move(entry)});
}

// Makes one entry per split row, holding one half of each of its pairs: figure for the first
// column, other_half when bottoms is set.
void BuildHalfColumn(const MenuPages& pages, HalfColumn& column, bool bottoms) {
  column = {};
  for (const MenuRow& row : pages.rows) {
    if (!row.split) {
      continue;
    }
    HalfEntry entry{row.element, {}, 0};
    std::optional<std::int64_t> newest;
    for (const RowFigure& figure : row.figures) {
      // The test does not depend on bottoms, so both columns get the same groups and entries in
      // the same order.
      if (figure.other_half == nullptr) {
        continue;
      }
      const BrightkinInfo* half = bottoms ? figure.other_half : figure.figure;
      const std::optional<std::int64_t> time = OwnedTime(pages, half);
      if (time && (!newest || *time > *newest)) {
        newest = time;
        // Read before the push_back below, so size() is the position this half is about to take.
        // On equal times the earlier half stays; with none owned the variant stays 0.
        entry.variant = entry.figures.size();
      }
      entry.figures.push_back(half);
    }
    if (!entry.figures.empty()) {
      AddHalfEntry(column, std::move(entry));
    }
  }
  // Stable, so groups of equal rank stay in the order in which their elements first appeared in
  // the rows.
  std::stable_sort(column.groups.begin(), column.groups.end(),
                   [](const HalfGroup& a, const HalfGroup& b) {
                     return ElementRank(a.front().element) < ElementRank(b.front().element);
                   });
}

// Compares pointers, not ids. A figure that is not in the column leaves the selection as it was.
void SelectHalf(HalfColumn& column, const BrightkinInfo* figure) {
  for (std::size_t group = 0; group < column.groups.size(); ++group) {
    for (std::size_t entry = 0; entry < column.groups[group].size(); ++entry) {
      HalfEntry& half = column.groups[group][entry];
      const auto found = std::find(half.figures.begin(), half.figures.end(), figure);
      if (found != half.figures.end()) {
        half.variant = static_cast<std::size_t>(found - half.figures.begin());
        column.group = group;
        column.entry = entry;
        return;
      }
    }
  }
}

}  // namespace

void PortalMenuDialog::ActivateRow() {
  if (tab >= pages.tabs.size()) {
    return;
  }
  const MenuTab& current = pages.tabs[tab];
  std::size_t index = 0;
  if (current.recent) {
    // The recent tab is one list, marked rows first and recent sets after them: with 3 marked
    // rows, row 5 is recent[2]. A row past the end is clamped to the last set.
    if (row >= marked_rows.size()) {
      if (pages.recent.empty()) {
        return;
      }
      const RecentEntry& entry =
          pages.recent[std::min(row - marked_rows.size(), pages.recent.size() - 1)];
      // One figure held by another player blocks the whole set; a null figure counts as not held.
      if (std::any_of(entry.figures.begin(), entry.figures.end(),
                      [this](const BrightkinInfo* figure) {
                        return PlayerHoldingFigure(figure).has_value();
                      })) {
        return;
      }
      ConfirmFiles(entry.files, entry.figures);
      return;
    }
    // marked_rows holds indices into pages.rows, as the categories do.
    index = marked_rows[row];
  } else {
    if (category >= current.categories.size() || current.categories[category].empty()) {
      return;
    }
    const std::vector<std::size_t>& rows = current.categories[category];
    index = rows[std::min(row, rows.size() - 1)];
  }
  const MenuRow& chosen = pages.rows[index];
  if (chosen.item) {
    ToggleItem(*chosen.figures.front().figure);
    return;
  }
  if (chosen.companion) {
    // Compared by toy id alone, so the companion counts as on the portal whichever variant of it
    // stands there.
    const bool on_portal =
        companion_on_portal != nullptr &&
        std::any_of(chosen.figures.begin(), chosen.figures.end(), [this](const RowFigure& figure) {
          return figure.figure->toy_id == companion_on_portal->toy_id;
        });
    // Cleared even when nothing is built, so a companion on the portal has 0 choices and skips the
    // chooser below.
    variant_choices.clear();
    if (!on_portal) {
      BuildVariantChoices(pages.tabs, tab, variant_choices, chosen);
    }
    if (variant_choices.size() < 2) {
      // For a companion on the portal the variant standing there is passed, which need not be the
      // row's best one.
      ToggleSidekick(on_portal ? *companion_on_portal : *BestRowFigure(chosen.figures)->figure);
      return;
    }
    variant_for_companion = true;
  } else {
    if (PlayerHoldingName(chosen.name)) {
      return;
    }
    if (chosen.split) {
      // Split rows bypass the version chooser: the builder opens with both halves of the best pair
      // selected.
      const RowFigure* best = BestRowFigure(chosen.figures);
      OpenHalvesBuilder(best->figure, best->other_half, 0, nullptr);
      return;
    }
    variant_for_companion = false;
    BuildVariantChoices(pages.tabs, tab, variant_choices, chosen);
    if (variant_choices.size() == 1) {
      Confirm(variant_choices.front().figures, nullptr);
      return;
    }
  }
  // The chooser starts on the first choice, which BuildVariantChoices makes a figure of the tab's
  // series when the row has one.
  variant_choice = 0;
  first_choice = 0;
  kept_choice = kNoRow;
  screen = kScreenVersionChoice;
}

// variant_for_companion, set by ActivateRow when it opened the chooser, decides between sidekick
// and figure.
void PortalMenuDialog::ConfirmVersionChoice(const VariantChoice& choice) {
  if (!variant_for_companion) {
    Confirm(choice.figures, nullptr);
    return;
  }
  variant_for_companion = false;
  if (!choice.figures.empty()) {
    ToggleSidekick(*choice.figures.front());
  }
}

void PortalMenuDialog::OpenHalvesBuilder(const BrightkinInfo* top, const BrightkinInfo* bottom,
                                         int column, const RecentEntry* recent) {
  // Built at the first opening and reused while filled, so entries other than the two selected
  // below keep their variant.
  if (half_columns[0].groups.empty()) {
    BuildHalfColumn(pages, half_columns[0], false);
    BuildHalfColumn(pages, half_columns[1], true);
  }
  if (half_columns[0].groups.empty() || half_columns[1].groups.empty()) {
    return;
  }
  SelectHalf(half_columns[0], top);
  SelectHalf(half_columns[1], bottom);
  half_column = column;
  // Reset first, so that opening without a recent entry does not keep the one from an earlier
  // opening.
  half_recent.reset();
  if (recent != nullptr) {
    half_recent = *recent;
  }
  screen = kScreenHalvesBuilder;
}

// Prefers the newest owned figure of the tab's series, then the first figure of that series, then
// the row's first. Null comes back only for an empty span; otherwise the pointer goes into the
// span and lives as long as the row.
const RowFigure* PortalMenuDialog::BestRowFigure(std::span<const RowFigure> figures) const {
  if (figures.empty()) {
    return nullptr;
  }
  const MenuTab* current = tab < pages.tabs.size() ? &pages.tabs[tab] : nullptr;
  const RowFigure* first_considered = nullptr;
  const RowFigure* best = nullptr;
  std::optional<std::int64_t> best_time;
  for (const RowFigure& figure : figures) {
    if (current != nullptr && !OfTabSeries(*current, figure.figure)) {
      continue;
    }
    if (first_considered == nullptr) {
      first_considered = &figure;
    }
    const std::optional<std::int64_t> time = RowFigureTime(pages, figure);
    if (time && (!best_time || *time > *best_time)) {
      best_time = time;
      best = &figure;
    }
  }
  if (best != nullptr) {
    return best;
  }
  return first_considered != nullptr ? first_considered : &figures.front();
}

void PortalMenuDialog::StepTab(int delta) {
  const std::size_t count = pages.tabs.size();
  if (count == 0) {
    return;
  }
  tab = Wrap(tab, delta, count);
  category = 0;
  row = 0;
  first_row = 0;
  kept_row = kNoRow;
  // An items tab opens on the item that is on the portal. Its category and position are used only
  // when it was found on this very tab, as they mean nothing on another.
  if (pages.tabs[tab].items && item_on_portal != nullptr) {
    const std::optional<FigureLocation> at = pages.LocateFigure(item_on_portal);
    if (at && at->tab == tab) {
      category = at->category;
      row = at->position;
    }
  }
}

void PortalMenuDialog::StepCategory(int delta) {
  if (tab >= pages.tabs.size() || pages.tabs[tab].recent) {
    return;
  }
  const std::size_t count = pages.tabs[tab].categories.size();
  if (count == 0) {
    return;
  }
  category = Wrap(category, delta, count);
  row = 0;
  first_row = 0;
  kept_row = kNoRow;
}

// Counts the list as ActivateRow reads it, marked rows and recent sets together on the recent tab.
std::size_t PortalMenuDialog::RowCount() const {
  if (tab >= pages.tabs.size()) {
    return 0;
  }
  const MenuTab& current = pages.tabs[tab];
  if (current.recent) {
    return marked_rows.size() + pages.recent.size();
  }
  return category < current.categories.size() ? current.categories[category].size() : 0;
}

const RecentEntry* PortalMenuDialog::SelectedRecentPair() const {
  if (tab >= pages.tabs.size() || !pages.tabs[tab].recent || row < marked_rows.size() ||
      pages.recent.empty()) {
    return nullptr;
  }
  const RecentEntry& entry =
      pages.recent[std::min(row - marked_rows.size(), pages.recent.size() - 1)];
  // Order matters as well as number: figures[0] must be of half kind 1 and figures[1] of half kind
  // 2, so a pair stored the other way round gives null.
  if (entry.figures.size() != 2 || entry.figures[0] == nullptr || entry.figures[1] == nullptr) {
    return nullptr;
  }
  return portal::HalfKind(*entry.figures[0]) == 1 && portal::HalfKind(*entry.figures[1]) == 2
             ? &entry
             : nullptr;
}

// Looks up the row name rather than the figure, the same kind of key ActivateRow checks with
// chosen.name.
std::optional<std::uint32_t> PortalMenuDialog::PlayerHoldingFigure(
    const BrightkinInfo* figure) const {
  if (figure == nullptr) {
    return std::nullopt;
  }
  return PlayerHoldingName(RowNameOf(pages, figure));
}

std::optional<std::uint32_t> PortalMenuDialog::PlayerHoldingName(const std::string& name) const {
  const auto found = taken_by_others.find(name);
  return found != taken_by_others.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace brightkins
