#include "portal_rex/launcher_exports/picture_export.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "portal/path_names.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/launcher_exports/figure_hat_export.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchdogLimit = 180s;
constexpr auto kProgressEvery = 5s;
constexpr int kAchievementChecks = 40;

[[noreturn]] void EndProcess(int exit_code) {
  rex::FlushLogging();
  std::_Exit(exit_code);
}

// Export mode only: a progress line every few seconds, and the end of the
// process once the limit has passed.
void Watchdog() {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kWatchdogLimit) {
    std::this_thread::sleep_for(kProgressEvery);
    REXLOG_INFO("core", "Pictures export: {} of {} files written", ExportFilesWritten(),
                ExportFilesPlanned());
  }
  REXLOG_WARN("core", "Pictures export: not done after 180 s, quitting");
  EndProcess(kExportTimedOutExitCode);
}

std::optional<std::filesystem::file_time_type> ListTime(const std::filesystem::path& list) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(list, error);
  if (error) {
    return std::nullopt;
  }
  return time;
}

// The achievement list is renamed into place when it is complete, so a new
// modification time means this run's list is there; one left by an earlier
// run does not count.
void WaitForAchievementList(const std::filesystem::path& list,
                            const std::optional<std::filesystem::file_time_type>& earlier) {
  for (int check = 0; check < kAchievementChecks; ++check) {
    const auto now = ListTime(list);
    if (now && now != earlier) {
      return;
    }
    std::this_thread::sleep_for(500ms);
  }
}

std::size_t CountPngFiles(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (const std::filesystem::directory_iterator end; !error && entries != end;
       entries.increment(error)) {
    count += entries->path().extension() == ".png" ? 1 : 0;
  }
  return count;
}

void FinishPictureExport(const std::filesystem::path& folder,
                         const std::filesystem::path& figures_folder, bool export_mode,
                         std::optional<std::filesystem::file_time_type> earlier_list) {
  try {
    RunFigurePictureCache(folder, figures_folder);
  } catch (const std::exception& error) {
    NoteExportFileFailed(folder, error.what());
  }
  if (!export_mode) {
    return;
  }
  WaitForAchievementList(folder / "achievements.txt", earlier_list);
  REXLOG_INFO("core", "Pictures exported: {} PNG files in {}", CountPngFiles(folder),
              rex::cvar::GetFlagByName("export_pictures"));
  if (ExportFilesFailed() != 0) {
    REXLOG_ERROR("core", "Pictures export: {} files could not be written", ExportFilesFailed());
    EndProcess(kExportFailedExitCode);
  }
  EndProcess(kExportDoneExitCode);
}

}  // namespace

void StartFigurePictureCache(const std::filesystem::path& pictures_folder,
                             const std::filesystem::path& figures_folder) {
  const std::string export_folder = FLAGS_export_pictures.Get();
  const bool export_mode = !export_folder.empty();
  const std::filesystem::path folder = export_mode ? PathFromUtf8(export_folder) : pictures_folder;
  if (export_mode) {
    std::thread(Watchdog).detach();
  }
  SetCurrentPicturesFolder(folder);
  const auto earlier_list = ListTime(folder / "achievements.txt");
  std::thread(FinishPictureExport, folder, figures_folder, export_mode, earlier_list).detach();
}

}  // namespace brightkins
