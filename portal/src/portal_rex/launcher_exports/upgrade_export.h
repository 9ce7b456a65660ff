#pragma once

// The launcher's upgrade lists: "upgrades-<toy id>-<variant>.txt" for every
// figure the user has a figure file of, once (a list that exists is never
// written again), with the upgrade pictures "up-<toy id>-<variant>-<n>.png"
// beside it. The upgrade records and pictures are gathered on the UI thread
// in cycles; a figure whose pictures are still loading is asked again, and
// written without them at its sixth incomplete answer.

#include <filesystem>

namespace brightkins {

// Blocks for as long as the cycles last: a worker thread only.
void WriteUpgradeCache(const std::filesystem::path& folder,
                       const std::filesystem::path& figures_folder);

}  // namespace brightkins
