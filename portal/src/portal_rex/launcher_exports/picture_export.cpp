#include "portal_rex/launcher_exports/picture_export.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "portal/detached_thread.h"
#include "portal/path_names.h"
#include "portal_rex/achievements/achievement_export.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/launcher_exports/figure_hat_export.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

using namespace std::chrono_literals;

constexpr auto kProgressEvery = 5s;
constexpr auto kAchievementListWait = 20s;

[[noreturn]] void EndProcess(int exit_code) {
  rex::FlushLogging();
  std::_Exit(exit_code);
}

// Export mode only: a progress line every few seconds, and the end of the
// process once the limit has passed.
void Watchdog() {
  const std::chrono::seconds limit = CurrentExportTimings().watchdog_limit;
  const std::int64_t deadline = rex::clock::DeadlineAfter(limit);
  while (rex::clock::NowNs() < deadline) {
    rex::clock::SleepFor(std::min<std::chrono::seconds>(kProgressEvery, limit));
    REXLOG_INFO("core", "Pictures export: {} of {} files written", ExportFilesWritten(),
                ExportFilesPlanned());
  }
  REXLOG_WARN("core", "Pictures export: not done after {} s, quitting", limit.count());
  EndProcess(kExportTimedOutExitCode);
}

using ListEnded = std::shared_future<void>;

// Waits for this run's achievement export to end (its list written or given
// up), at most as long as the launcher allows; a list an earlier run left in
// the folder does not count.
void WaitForAchievementList(const ListEnded& list_ended) {
  if (!rex::clock::WaitForFuture(list_ended, kAchievementListWait)) {
    REXLOG_WARN("core", "Pictures export: the achievement list was not written in time");
  }
}

// The achievement export's files go into the run's account, its end into
// list_ended.
AchievementExportReport AccountedAchievementExport(
    const std::shared_ptr<std::promise<void>>& list_ended) {
  return {.file_written =
              [](const std::filesystem::path&) {
                PlanExportFiles(1);
                NoteExportFileWritten();
              },
          .file_failed =
              [](const std::filesystem::path& file, std::string_view why) {
                PlanExportFiles(1);
                NoteExportFileFailed(file, why);
              },
          .ended = [list_ended] { list_ended->set_value(); }};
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
                         const ListEnded& list_ended) {
  try {
    RunFigurePictureCache(folder, figures_folder);
  } catch (const std::exception& error) {
    NoteExportFileFailed(folder, error.what());
  }
  if (!export_mode) {
    return;
  }
  WaitForAchievementList(list_ended);
  // For the benchmark, which tells the export's own time from its fixed pauses.
  REXLOG_DEBUG("core", "Pictures export: {} ms of pauses", ExportPausesSlept().count());
  REXLOG_INFO("core", "Pictures exported: {} PNG files in {}", CountPngFiles(folder),
              rex::cvar::GetFlagByName("export_pictures"));
  if (ExportFilesFailed() != 0) {
    REXLOG_ERROR("core", "Pictures export: {} files could not be written", ExportFilesFailed());
    EndProcess(kExportFailedExitCode);
  }
  EndProcess(kExportDoneExitCode);
}

// Without its threads an export would never end; the cache is only skipped.
void CannotStart(const std::string& why, bool export_mode) {
  if (export_mode) {
    REXLOG_ERROR("core", "Pictures export: cannot start ({})", why);
    EndProcess(kExportFailedExitCode);
  }
  REXLOG_WARN("core", "Pictures: cannot start the picture cache ({}); no pictures written", why);
}

}  // namespace

void StartFigurePictureCache(const std::filesystem::path& pictures_folder,
                             const std::filesystem::path& figures_folder) {
  const std::string export_folder = FLAGS_export_pictures.Get();
  const bool export_mode = !export_folder.empty();
  const std::filesystem::path folder = export_mode ? PathFromUtf8(export_folder) : pictures_folder;
  std::string why;
  if (export_mode && !portal::StartDetached(Watchdog, &why)) {
    CannotStart(why, true);
  }
  SetCurrentPicturesFolder(folder);
  auto list_ended = std::make_shared<std::promise<void>>();
  const ListEnded ended = list_ended->get_future().share();
  StartAchievementCache(folder, AccountedAchievementExport(list_ended));
  if (!portal::StartDetached(
          [=] { FinishPictureExport(folder, figures_folder, export_mode, ended); }, &why)) {
    CannotStart(why, export_mode);
  }
}

}  // namespace brightkins
