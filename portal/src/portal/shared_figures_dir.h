#pragma once

// The figures folder every game of the family shares: "Figures" in the shared
// data root. Figure files of the older per-game folder (<user data>/"figures")
// are copied into it once.

#include <filesystem>

#include "portal/data_folder.h"

namespace brightkins {

// Logs and clears the data-folder notice, then returns the figures folder to
// use: the shared one, after copying the per-game figure files missing there
// (files already in the shared folder win); the per-game one when the shared
// one cannot be created or user_data is a bare name. The per-game folder gets
// the marker "MOVED_TO_SHARED_FOLDER.txt" only once all of its files are in the
// shared folder; until then every start tries again.
std::filesystem::path SharedFiguresDir(const std::filesystem::path& user_data,
                                       portal::SeriesNameList series_names);

}  // namespace brightkins
