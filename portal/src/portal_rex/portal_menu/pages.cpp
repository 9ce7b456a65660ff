/*
 * Builds the figure lists behind the menu's tabs and answers questions about them. RebuildPages
 * clears everything and refills it through a Builder: the figure files first, since the filters
 * ask what is owned, then the rows from the catalogue, then the recent entries and the tabs. Tabs
 * hold indices into rows, not copies, so rows must be complete before they are made, and indices
 * or pointers kept from before a rebuild are void afterwards. Names decide which catalogue entries
 * share a row.
 */
#include "portal_rex/portal_menu/pages.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "portal/figure_file.h"
#include "portal/figure_lists.h"
#include "portal/path_names.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/recent_lists.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;
using portal::CharacterNameOf;
using portal::ElementName;
using portal::ElementOf;
using portal::HalfKind;
using portal::NormaliseName;
using portal::OtherHalf;
using portal::StripHalfSuffix;
using portal::TrapElement;

// Licensed characters' figures and vehicles that only Nintendo's consoles read.
constexpr std::uint16_t kNintendoToyIds[] = {3233, 3240, 3423, 3424};

// Indexed by the element number, 0 to 10; CompanionLabel checks the range before it reads.
constexpr const char* kGermanElementNames[] = {"-",     "Magie",       "Erde",       "Wasser",
                                               "Feuer", "Technologie", "Gespenster", "Leben",
                                               "Luft",  "Licht",       "Dunkelheit"};

bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool IsNintendoFigure(const BrightkinInfo& figure) {
  return std::find(std::begin(kNintendoToyIds), std::end(kNintendoToyIds), figure.toy_id) !=
         std::end(kNintendoToyIds);
}

// The clock's raw ticks, good only for comparing files with each other. When the time cannot be
// read the result is the lowest value, so such a file loses against one with a readable time.
std::int64_t ModifiedTime(const std::filesystem::path& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  return error ? std::numeric_limits<std::int64_t>::min()
               : static_cast<std::int64_t>(time.time_since_epoch().count());
}

// The result is the key that joins figures in one row: versions with the same character name meet
// there, and without one the half's suffix is removed first, so that it does not split the name.
std::string RowName(const BrightkinInfo& figure) {
  const std::string_view character = CharacterNameOf(figure);
  return character.empty() ? NormaliseName(StripHalfSuffix(figure)) : std::string(character);
}

// The rebuild's working state beside the pages themselves.
struct Builder {
  explicit Builder(MenuPages& built) : pages(built) {}

  MenuPages& pages;
  // The configured games, hidden ones included; visible holds those that get a tab.
  std::vector<std::string> games;
  std::vector<std::string> visible;
  std::vector<std::string> hidden_categories;
  // Row name to the series of the first accepted catalogue entry with that name.
  std::unordered_map<std::string, std::string> home;
  // Row name to index in pages.rows; item rows are not entered, as they are never merged.
  std::unordered_map<std::string, std::size_t> row_of;
  // Indices into pages.rows, in catalogue order, for AddItemsTab.
  std::vector<std::size_t> item_rows;

  void ScanFiles();
  void AddCatalogueEntry(const BrightkinInfo& entry);
  void AddRecentEntries(std::uint32_t player);
  std::vector<std::string> TabSeries() const;
  void AddSeriesTab(const std::string& series);
  void AddItemsTab();
};

void Builder::ScanFiles() {
  for (const portal::FigureDumpEntry& listed :
       portal::ListFigureDumps(PathFromUtf8(FLAGS_portal_figures_dir.Get()))) {
    const std::shared_ptr<const portal::FigureDump>& dump = listed.dump;
    // An entry without a dump is left out altogether, so it counts neither as owned nor as recent.
    if (!dump) {
      continue;
    }
    OwnedFigure& file = pages.files.emplace_back();
    file.path = listed.path;
    file.info = portal::FindBrightkinInfo(portal::FigureToyId(*dump), portal::FigureVariant(*dump));
    file.stats = portal::ReadFigureStats(*dump);
    file.modified = ModifiedTime(listed.path);
  }
  // Pointers into files are taken only once the list is complete.
  for (const OwnedFigure& file : pages.files) {
    pages.files_by_path[PathToUtf8(file.path)] = &file;
    // A file whose figure is not in the catalogue can still be found by its path but makes nothing
    // owned.
    if (file.info == nullptr) {
      continue;
    }
    const std::uint32_t key = FigureKey(file.info->toy_id, file.info->variant);
    // Holds a copy of the newest file per toy id and variant: of two files modified at 100 and 200
    // the second stays, and on equal times the one listed first.
    auto [it, inserted] = pages.owned.try_emplace(key, file);
    if (!inserted && it->second.modified < file.modified) {
      it->second = file;
    }
  }
}

// Turns one catalogue entry into a new row, a further version in an existing row, or nothing. The
// outcome depends on the entries before it, so the catalogue has to be passed in its own order.
void Builder::AddCatalogueEntry(const BrightkinInfo& entry) {
  const bool in_games = Contains(games, entry.series);
  if (entry.category == "Items") {
    if (in_games && pages.ShowFigure(entry, nullptr)) {
      // Noted before the row is appended, when size() is still the index it will get.
      item_rows.push_back(pages.rows.size());
      MenuRow& row = pages.rows.emplace_back();
      row.name = NormaliseName(entry.name);
      row.home_series = entry.series;
      row.item = true;
      row.figures.push_back({&entry, nullptr});
    }
    return;
  }
  if (IsNintendoFigure(entry) && !FLAGS_portal_menu_nintendo.Get()) {
    return;
  }
  if (entry.category == "Unreleased" || Contains(hidden_categories, entry.category)) {
    return;
  }
  // This half gets no row of its own: the entry of kind 1 brings it along as other_half. Its name
  // is recorded all the same, so that RowNameOf and the recent list know it.
  if (HalfKind(entry) == 2) {
    if (in_games) {
      pages.names_by_toy_id.try_emplace(entry.toy_id, RowName(entry));
    }
    return;
  }
  std::string name;
  if (in_games) {
    name = RowName(entry);
    pages.names_by_toy_id.try_emplace(entry.toy_id, name);
  } else {
    // A figure from a series outside the games is taken only if an earlier entry has given its toy
    // id a name; it then joins that row as another version.
    const auto known = pages.names_by_toy_id.find(entry.toy_id);
    if (known == pages.names_by_toy_id.end()) {
      return;
    }
    name = known->second;
  }
  // Done before the filter below, so the home series is that of the first version even when that
  // version is not shown.
  home.try_emplace(name, std::string(entry.series));
  const BrightkinInfo* other = HalfKind(entry) == 1 ? OtherHalf(entry) : nullptr;
  if (!pages.ShowFigure(entry, other)) {
    return;
  }
  // The size is the index of the row appended just below if the name is new; for a known name the
  // stored index stays.
  auto [row, created] = row_of.try_emplace(name, pages.rows.size());
  if (created) {
    MenuRow& made = pages.rows.emplace_back();
    made.name = name;
    // Element, split and companion come from the first version shown; later versions only add
    // themselves to figures.
    made.element = ElementOf(entry);
    made.home_series = home[name];
    made.split = HalfKind(entry) == 1;
    made.companion = IsCompanionFigure(&entry);
  }
  pages.rows[row->second].figures.push_back({&entry, other});
}

void Builder::AddRecentEntries(std::uint32_t player) {
  for (const std::vector<std::filesystem::path>& line : ReadRecentList(player)) {
    RecentEntry entry;
    for (const std::filesystem::path& file : line) {
      const auto known = pages.files_by_path.find(PathToUtf8(file));
      // Files that are gone or unknown drop out of the entry one by one, while the rest of it
      // remains. files and figures are filled together, so equal positions belong together.
      if (known != pages.files_by_path.end() && known->second->info != nullptr) {
        entry.files.push_back(file);
        entry.figures.push_back(known->second->info);
      }
    }
    // An entry needs a first figure with a row name, or it is skipped.
    if (!entry.figures.empty() && pages.names_by_toy_id.contains(entry.figures[0]->toy_id)) {
      pages.recent.push_back(std::move(entry));
    }
  }
}

std::vector<std::string> Builder::TabSeries() const {
  std::vector<std::string> series = visible;
  // Without this setting the visible games alone get tabs, and versions from other series appear
  // only inside their rows.
  if (!FLAGS_portal_menu_later_versions.Get()) {
    return series;
  }
  std::unordered_set<std::string> with_rows;
  for (const MenuRow& row : pages.rows) {
    if (row.item) {
      continue;
    }
    for (const RowFigure& figure : row.figures) {
      with_rows.insert(std::string(figure.figure->series));
    }
  }
  for (const BrightkinInfo& entry : portal::BrightkinCatalog()) {
    const std::string name(entry.series);
    // A hidden game is in games and so does not come back here; the check against series keeps a
    // name from being added once per catalogue entry. The new tabs follow in catalogue order.
    if (!Contains(games, name) && !Contains(series, name) && with_rows.contains(name)) {
      series.push_back(name);
    }
  }
  return series;
}

void Builder::AddSeriesTab(const std::string& series) {
  std::vector<std::int32_t> elements;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < pages.rows.size(); ++i) {
    const MenuRow& row = pages.rows[i];
    // One matching version is enough, so a row with versions from several series appears in each
    // of their tabs.
    const bool in_series =
        std::any_of(row.figures.begin(), row.figures.end(),
                    [&series](const RowFigure& figure) { return figure.figure->series == series; });
    if (row.item || !in_series) {
      continue;
    }
    // elements and groups grow together: groups[i] holds the rows of elements[i], in catalogue
    // order.
    const auto group = std::find(elements.begin(), elements.end(), row.element);
    if (group == elements.end()) {
      elements.push_back(row.element);
      groups.push_back({i});
    } else {
      groups[static_cast<std::size_t>(group - elements.begin())].push_back(i);
    }
  }
  if (groups.empty()) {
    return;
  }
  // An index list is sorted in place of the two vectors, which would otherwise lose their pairing.
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&elements](std::size_t a, std::size_t b) {
    return ElementRank(elements[a]) < ElementRank(elements[b]);
  });
  MenuTab tab;
  tab.label = series;
  tab.series = series;
  for (std::size_t index : order) {
    std::vector<std::size_t>& rows = groups[index];
    // Owned rows come first, then those at home in this series; the stable sort keeps catalogue
    // order among equals.
    std::stable_sort(rows.begin(), rows.end(), [this, &series](std::size_t a, std::size_t b) {
      return pages.RowSortRank(series, a) < pages.RowSortRank(series, b);
    });
    // Rows without an element of their own are sorted again by the element they display. As this
    // sort is stable, the order by ownership survives within each element.
    if (elements[index] == 0) {
      std::stable_sort(rows.begin(), rows.end(), [this](std::size_t a, std::size_t b) {
        return ElementSortLess(pages.rows[a], pages.rows[b]);
      });
    }
    tab.elements.push_back(elements[index]);
    // Moving is fine because each index occurs once in order.
    tab.categories.push_back(std::move(rows));
  }
  pages.tabs.push_back(std::move(tab));
}

void Builder::AddItemsTab() {
  const bool german = MenuState().german;
  MenuTab tab;
  tab.label = german ? "Magische Objekte" : "Magic Items";
  tab.items = true;
  tab.labelled = true;
  for (const std::string& game : visible) {
    std::vector<std::size_t> category;
    for (std::size_t row : item_rows) {
      // Each visible game with items forms a category, labelled at the same position in labels;
      // games without items are skipped so that no heading stands alone.
      if (pages.rows[row].home_series == game) {
        category.push_back(row);
      }
    }
    if (!category.empty()) {
      tab.labels.push_back(SeriesDisplayName(game));
      tab.categories.push_back(std::move(category));
    }
  }
  if (!tab.categories.empty()) {
    pages.tabs.push_back(std::move(tab));
  }
}

// The row must have a figure. A row element of 0 falls back to the first figure's own element and
// then to its trap element.
int CompanionElement(const MenuRow& row) {
  if (row.element != 0) {
    return row.element;
  }
  const BrightkinInfo& first = *row.figures.front().figure;
  const int element = ElementOf(first);
  return element != 0 ? element : TrapElement(first);
}

std::string CompanionLabel(const MenuRow& row, int kind, bool german) {
  if (kind == 2) {
    // Without saved stats, so that the label depends on the figure alone. Rows without a badge
    // gather under "?".
    const std::optional<FigureBadge> badge = LookupFigureBadge(row.figures.front().figure, nullptr);
    return badge ? badge->text : "?";
  }
  const int element = CompanionElement(row);
  // Outside 0 to 10 the German table has no entry, so the catalogue's name is used, or "-" if that
  // is empty.
  if (german && element >= 0 && element < 11) {
    return kGermanElementNames[element];
  }
  const std::string_view name = ElementName(element);
  return name.empty() ? "-" : std::string(name);
}

}  // namespace

std::vector<std::string> GamesList() {
  std::vector<std::string> games = SplitList(FLAGS_portal_menu_games.Get());
  // A configured list replaces the catalogue's series completely; otherwise each series is listed
  // once, in order of first appearance.
  if (!games.empty()) {
    return games;
  }
  for (const BrightkinInfo& entry : portal::BrightkinCatalog()) {
    if (!Contains(games, entry.series)) {
      games.emplace_back(entry.series);
    }
  }
  return games;
}

std::vector<std::string> VisibleGames(const std::vector<std::string>& games) {
  const std::vector<std::string> hidden = SplitList(FLAGS_portal_menu_hidden_games.Get());
  std::vector<std::string> visible;
  for (const std::string& game : games) {
    if (!Contains(hidden, game)) {
      visible.push_back(game);
    }
  }
  // Hiding all games counts as hiding none, so the menu cannot end up without game tabs through
  // this setting.
  return visible.empty() ? games : visible;
}

int ElementRank(int element) {
  // Elements 1 to 10 get the ranks 0 to 9, so 0, no element, moves behind them with rank 10;
  // unknown numbers come last with 11.
  static constexpr int kRanks[] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  return element >= 0 && element <= 10 ? kRanks[element] : 11;
}

int DisplayElement(const BrightkinInfo& figure) {
  const int element = ElementOf(figure);
  return element != 0 ? element : TrapElement(figure);
}

// Compares by the first version of each row, so both rows need at least one figure.
bool ElementSortLess(const MenuRow& a, const MenuRow& b) {
  return ElementRank(DisplayElement(*a.figures.front().figure)) <
         ElementRank(DisplayElement(*b.figures.front().figure));
}

std::string SeriesDisplayName(const std::string& series) {
  if (series == "Dawnrise") {
    return "DWR";
  }
  return series == "Mixmorph" ? "MIXmorph" : series;
}

std::optional<FigureBadge> LookupFigureBadge(const BrightkinInfo* figure,
                                             const portal::FigureStats* stats) {
  if (figure == nullptr) {
    return std::nullopt;
  }
  return ProvidedFigureBadge(figure->toy_id, figure->variant, stats);
}

const portal::FigureStats* SavedStatsOf(const MenuPages& pages,
                                        const portal::BrightkinInfo* figure) {
  if (figure == nullptr) {
    return nullptr;
  }
  const auto owned = pages.owned.find(FigureKey(figure->toy_id, figure->variant));
  // Null for a figure that is not owned and for a file without readable stats. The pointer leads
  // into pages.owned and ends with the next RebuildPages.
  return owned != pages.owned.end() && owned->second.stats ? &*owned->second.stats : nullptr;
}

std::string RowNameOf(const MenuPages& pages, const BrightkinInfo* figure) {
  if (figure == nullptr) {
    return {};
  }
  const auto name = pages.names_by_toy_id.find(figure->toy_id);
  return name == pages.names_by_toy_id.end() ? std::string() : name->second;
}

// Accepts null, so callers can pass other_half without checking it. The same toy in another
// variant does not count as owned.
bool MenuPages::Owns(const BrightkinInfo* figure) const {
  return figure != nullptr && owned.contains(FigureKey(figure->toy_id, figure->variant));
}

bool MenuPages::ShowFigure(const BrightkinInfo& figure, const BrightkinInfo* other_half) const {
  const std::vector<std::string> games = GamesList();
  const std::string series(figure.series);
  // Only a configured game can be hidden; a series outside the list passes this test.
  if (Contains(games, series) && !Contains(VisibleGames(games), series)) {
    return false;
  }
  // The sixth game's figures are offered only when a file exists.
  if (series == "Dreamforge" && !Owns(&figure)) {
    return false;
  }
  if (!FLAGS_portal_menu_owned_only.Get()) {
    return true;
  }
  // One owned half is enough to show a figure made of two.
  return Owns(&figure) || Owns(other_half);
}

std::uint32_t MenuPages::RowSortRank(const std::string& series, std::size_t row) const {
  const MenuRow& menu_row = rows[row];
  bool owned_here = false;
  for (const RowFigure& figure : menu_row.figures) {
    if (series.empty() || figure.figure->series == series) {
      owned_here |= Owns(figure.figure) || Owns(figure.other_half);
    }
  }
  // Gives 0 to 3, ownership weighing more than origin: 0 owned and at home in the series, 1 owned
  // but from another, 2 not owned and at home, 3 neither. An owned version of a different series
  // does not count when a series is given.
  return (owned_here ? 0u : 2u) + (menu_row.home_series != series ? 1u : 0u);
}

std::optional<FigureLocation> MenuPages::LocateFigure(const BrightkinInfo* figure) const {
  if (figure == nullptr) {
    return std::nullopt;
  }
  std::vector<std::size_t> order;
  // The figure's own series is searched first, so that a row listed in several tabs is found
  // there. The loop tests before it decrements, which lets the unsigned index reach 0 without
  // wrapping.
  for (std::size_t i = tabs.size(); i-- > 0;) {
    if (tabs[i].series == figure->series) {
      order.push_back(i);
    }
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].series != figure->series) {
      order.push_back(i);
    }
  }
  for (std::size_t tab : order) {
    const auto& categories = tabs[tab].categories;
    for (std::size_t category = 0; category < categories.size(); ++category) {
      for (std::size_t position = 0; position < categories[category].size(); ++position) {
        for (const RowFigure& version : rows[categories[category][position]].figures) {
          // The second half has no row of its own and is found through its partner.
          if (version.figure == figure || version.other_half == figure) {
            // Position counts within the category; the row number is
            // tabs[tab].categories[category][position].
            return FigureLocation{tab, category, position};
          }
        }
      }
    }
  }
  return std::nullopt;
}

// Returns the tab without adding it to tabs. Rows are grouped by label, not by element number,
// since vehicles are told apart by their badge; nullopt means that there is no companion row at
// all.
std::optional<MenuTab> MenuPages::CompanionTab(int kind, bool german) const {
  std::vector<std::string> labels;
  std::vector<std::int32_t> elements;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows without figures are skipped because the label and the sorting read the first one.
    if (!rows[i].companion || rows[i].figures.empty()) {
      continue;
    }
    const std::string label = CompanionLabel(rows[i], kind, german);
    const auto group = std::find(labels.begin(), labels.end(), label);
    if (group == labels.end()) {
      labels.push_back(label);
      elements.push_back(kind == 2 ? 0 : CompanionElement(rows[i]));
      groups.push_back({i});
    } else {
      // The label's place in labels is also the group's place in groups and elements.
      groups[static_cast<std::size_t>(group - labels.begin())].push_back(i);
    }
  }
  if (groups.empty()) {
    return std::nullopt;
  }
  const bool labelled = kind == 2;
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // Labelled groups by name (a shorter prefix first), the others by element.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return labelled ? labels[a] < labels[b] : ElementRank(elements[a]) < ElementRank(elements[b]);
  });
  MenuTab tab;
  tab.label = kind == 1 ? (german ? "Fallen" : "Traps") : (german ? "Fahrzeuge" : "Vehicles");
  tab.labelled = labelled;
  for (std::size_t index : order) {
    std::vector<std::size_t>& group = groups[index];
    std::stable_sort(group.begin(), group.end(), [this](std::size_t a, std::size_t b) {
      return ElementSortLess(rows[a], rows[b]);
    });
    tab.elements.push_back(elements[index]);
    // labels is filled for labelled tabs only, one per category.
    if (labelled) {
      tab.labels.push_back(labels[index]);
    }
    tab.categories.push_back(std::move(group));
  }
  return tab;
}

void MenuPages::RebuildPages(std::uint32_t player) {
  // files_by_path points into files, so the two have to be emptied together; the remaining lists
  // refer to rows or repeat their names.
  files.clear();
  owned.clear();
  files_by_path.clear();
  rows.clear();
  tabs.clear();
  recent.clear();
  names_by_toy_id.clear();
  Builder builder{*this};
  builder.games = GamesList();
  builder.visible = VisibleGames(builder.games);
  builder.hidden_categories = SplitList(FLAGS_portal_menu_hidden_categories.Get());
  // Must come before the catalogue: ShowFigure asks Owns, which would find nothing yet.
  builder.ScanFiles();
  for (const BrightkinInfo& entry : portal::BrightkinCatalog()) {
    builder.AddCatalogueEntry(entry);
  }
  // Stays the first tab even with no recent entries, so index 0 is valid after each rebuild. The
  // reference is used only until the next tab is appended, which can move the tabs in memory.
  MenuTab& recent_tab = tabs.emplace_back();
  recent_tab.label = MenuState().german ? "Zuletzt" : "Recent";
  recent_tab.recent = true;
  // Needs files_by_path and names_by_toy_id, so it follows the scan and the catalogue.
  builder.AddRecentEntries(player);
  for (const std::string& series : builder.TabSeries()) {
    builder.AddSeriesTab(series);
  }
  builder.AddItemsTab();
}

}  // namespace brightkins
