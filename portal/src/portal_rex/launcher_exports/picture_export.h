#pragma once

// The launcher's files, brought up to date at every start in the background:
// figure and hat pictures with "hats.txt", the upgrade lists and the
// achievement list. With export_pictures naming a folder they go there
// instead, and the program ends itself when they are written:
//   0  every file the export had to write was written (also when the title
//      listed no achievements within the 20 s the run waits for them);
//   3  the export was not done after 180 s (what was written stays);
//   4  a file or the folder could not be written (each one is logged).

#include <filesystem>

namespace brightkins {

inline constexpr int kExportDoneExitCode = 0;
inline constexpr int kExportTimedOutExitCode = 3;
inline constexpr int kExportFailedExitCode = 4;

// Once, at start-up, before the game-content providers are installed; returns
// at once. Sets the current pictures folder (the export folder in export mode).
// figures_folder is the shared figures folder, whose figures get upgrade lists.
void StartFigurePictureCache(const std::filesystem::path& pictures_folder,
                             const std::filesystem::path& figures_folder);

}  // namespace brightkins
