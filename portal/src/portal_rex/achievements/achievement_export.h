#pragma once

// The launcher's achievement list, written from the achievements' module state
// (InitAchievementsUi) once the title lists its achievements.

#include <filesystem>
#include <functional>
#include <string_view>

namespace brightkins {

// What the launcher's achievement export tells the one who started it, on the
// export's thread. Any member may be empty.
struct AchievementExportReport {
  std::function<void(const std::filesystem::path& file)> file_written;
  std::function<void(const std::filesystem::path& file, std::string_view why)> file_failed;
  // Once, when the export is over: the list written, or given up.
  std::function<void()> ended;
};

// For the launcher: "achievements.txt" in folder (a title line, then one line
// per achievement in the title's order) with the raw picture "ach-<image
// id>.png" of each achievement image beside it. Runs on a detached thread
// that waits (at most about 120 s) until the module is ready and the title
// lists its achievements; a stop ends the wait. Every file is replaced in one
// step, the list after its pictures. Returns at once.
void StartAchievementCache(std::filesystem::path folder, AchievementExportReport report = {});

}  // namespace brightkins
