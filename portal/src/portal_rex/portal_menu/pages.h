#pragma once

// The portal menu's page model: tabs of categories of rows, a row being one
// character with all its versions (a split figure's tops, each with its
// bottom) or one magic item, built from the catalogue, the figure files, the
// player's recent list and the menu's flags. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/figure_stats.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace brightkins {

struct OwnedFigure {
  std::filesystem::path path;
  const portal::BrightkinInfo* info = nullptr;  // null for a figure the catalogue lacks
  std::optional<portal::FigureStats> stats;
  std::int64_t modified = 0;  // the file clock's count; the smallest value when unreadable
};

struct RowFigure {
  const portal::BrightkinInfo* figure = nullptr;
  const portal::BrightkinInfo* other_half = nullptr;  // a top half's bottom half
};

struct MenuRow {
  std::string name;
  std::int32_t element = 0;
  std::string home_series;
  bool split = false;
  bool item = false;
  bool companion = false;
  std::vector<RowFigure> figures;
};

struct MenuTab {
  std::string label;
  std::string series;
  bool recent = false;
  bool items = false;
  bool labelled = false;
  std::vector<std::int32_t> elements;
  std::vector<std::string> labels;
  std::vector<std::vector<std::size_t>> categories;
};

struct RecentEntry {
  std::vector<std::filesystem::path> files;
  std::vector<const portal::BrightkinInfo*> figures;
};

struct FigureLocation {
  std::size_t tab = 0;
  std::size_t category = 0;
  std::size_t position = 0;
};

struct MenuPages {
  std::vector<OwnedFigure> files;
  std::unordered_map<std::uint32_t, OwnedFigure> owned;
  std::unordered_map<std::string, const OwnedFigure*> files_by_path;
  std::vector<MenuRow> rows;
  std::vector<MenuTab> tabs;
  std::vector<RecentEntry> recent;
  std::unordered_map<std::uint16_t, std::string> names_by_toy_id;

  // Replaces every field; player 0 to 3 picks the recent list.
  void RebuildPages(std::uint32_t player);
  bool Owns(const portal::BrightkinInfo* figure) const;
  // Whether a catalogue entry is offered under the current flags.
  bool ShowFigure(const portal::BrightkinInfo& figure,
                  const portal::BrightkinInfo* other_half) const;
  // 0 to 3: owned rows of the series first, then owned rows from other games,
  // then the series' rows without a file, then the rest.
  std::uint32_t RowSortRank(const std::string& series, std::size_t row) const;
  // Tabs of the figure's series first (the later one first), then the rest.
  std::optional<FigureLocation> LocateFigure(const portal::BrightkinInfo* figure) const;
  // The tab of companions the game asks for (kind 1 traps, 2 vehicles),
  // grouped by element or by badge; nothing when no row is a companion.
  std::optional<MenuTab> CompanionTab(int kind, bool german) const;
};

// portal_menu_games, or every series of the catalogue when it names none.
std::vector<std::string> GamesList();
// The games not hidden by portal_menu_hidden_games; all when it hides every one.
std::vector<std::string> VisibleGames(const std::vector<std::string>& games);

// Elements 1 to 10 in their order, then none (0), then anything else.
int ElementRank(int element);
int DisplayElement(const portal::BrightkinInfo& figure);
bool ElementSortLess(const MenuRow& a, const MenuRow& b);
// The series display name ("DWR" for Dawnrise, "MIXmorph" for Mixmorph).
std::string SeriesDisplayName(const std::string& series);

std::optional<FigureBadge> LookupFigureBadge(const portal::BrightkinInfo* figure,
                                             const portal::FigureStats* stats);
// The saved progress of the player's newest file of the figure; null without
// a file, without progress or for null.
const portal::FigureStats* SavedStatsOf(const MenuPages& pages,
                                        const portal::BrightkinInfo* figure);
// The row name given to the figure's toy id; empty when none.
std::string RowNameOf(const MenuPages& pages, const portal::BrightkinInfo* figure);

}  // namespace brightkins
