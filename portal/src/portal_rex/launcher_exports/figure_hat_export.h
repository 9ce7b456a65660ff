#pragma once

// The launcher's figure pictures "<toy id>-<variant>.png" of every catalogue
// figure the game content has a picture of, "hats.txt" with a picture
// "hat-<id>.png" per hat, then the upgrade lists (upgrade_export.h). Pictures
// and records come from the menu providers, asked on the UI thread in passes
// that give up by fixed limits, since the providers arrive after the start and
// load in the background.

#include <filesystem>

namespace brightkins {

// Blocks for as long as the passes last: a worker thread only. figures_folder
// is where the user's figure files are, for the upgrade lists.
void RunFigurePictureCache(const std::filesystem::path& folder,
                           const std::filesystem::path& figures_folder);

}  // namespace brightkins
