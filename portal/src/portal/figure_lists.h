#pragma once

// The user's figure files: every ".dump" file under a figures folder, with the
// name to show, grouped by the series folder it lies in.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "portal/figure_dump.h"

namespace brightkins::portal {

struct FigureDumpEntry {
  std::string file_stem;     // the file name without its extension
  std::string display_name;  // the figure's name, or the stem for an unknown figure
  std::string game_folder;   // the first folder below the listed one; empty at its top
  std::filesystem::path path;
  // The file's bytes as the listing read them; null when it did not load.
  std::shared_ptr<const FigureDump> dump;
};

// Every regular ".dump" file below the folder (recursively, ".dump" in any case,
// links to files followed, linked folders not entered), sorted by
// FigureDumpLess, each read once. A file that does not load (wrong size, unreadable) is listed
// under its stem, so that placing it gives the clear error, and is logged once
// per process. Empty when the folder is not a directory.
std::vector<FigureDumpEntry> ListFigureDumps(const std::filesystem::path& folder);

// Files at the top first, then the series folders in series order, then other
// folders by lower-cased name; within a folder by lower-cased stem.
bool FigureDumpLess(const FigureDumpEntry& a, const FigureDumpEntry& b);

// The series' place 1 to 6 ("3. Mixmorph" counts as Mixmorph); 0 for the empty
// text; 999 for any other.
int SeriesOrder(std::string_view name);

}  // namespace brightkins::portal
