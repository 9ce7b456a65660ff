/*
 * Writes the title's achievements to a tab-separated text file with their pictures beside it, on a
 * thread of its own. The thread polls the shared module state once a second until the achievement
 * manager has a list, then holds the export mutex until the last file is written. Results go out
 * through the report's callbacks, and the closing callback also comes when the thread could not be
 * started.
 */
#include "portal_rex/achievements/achievement_export.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "portal/detached_thread.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal_rex/achievements/achievements_state.h"
#include "portal_rex/portal_menu/services.h"
#include "rex/clock.h"
#include "rex/kernel/xdbf.h"
#include "rex/logging.h"
#include "rex/system/kernel_state.h"

namespace brightkins {
namespace {

using achievements_ui::ModuleState;
using achievements_ui::State;

constexpr int kListAttempts = 120;
constexpr char kListName[] = "achievements.txt";

// The title's achievements, once the module is ready and the title lists them;
// empty when the attempts ran out or a stop came first. Returns with the export
// lock held (and the stop not come) when it found them.
std::vector<rex::system::AchievementInfo> AwaitAchievements(std::unique_lock<std::mutex>& lock) {
  ModuleState& state = State();
  for (int attempt = 0; attempt < kListAttempts && !state.stop.load(); ++attempt) {
    // Sleeping without the lock leaves the export mutex free for others between attempts. A stop
    // that comes during the sleep is noticed when it ends.
    rex::clock::SleepFor(std::chrono::seconds(1));
    lock.lock();
    // The stop is tested again because it may have come during the sleep or while waiting for the
    // lock. The manager is used only with the lock held.
    if (!state.stop.load() && state.ready.load() && state.manager) {
      if (rex::system::AchievementManager* manager = state.manager()) {
        std::vector<rex::system::AchievementInfo> achievements = manager->ListAchievements();
        if (!achievements.empty()) {
          return achievements;
        }
      }
    }
    lock.unlock();
  }
  return {};
}

// Reports each file once, as written or as failed with the reason, and passes the result on to the
// caller.
bool ReplaceReported(const std::filesystem::path& file, std::string_view bytes,
                     const AchievementExportReport& report) {
  std::string why;
  if (!portal::ReplaceFileAtomically(file, bytes, &why)) {
    if (report.file_failed) {
      report.file_failed(file, why);
    }
    return false;
  }
  if (report.file_written) {
    report.file_written(file);
  }
  return true;
}

// The picture's file name when it was written; empty without one.
std::string WriteAchievementPicture(const std::filesystem::path& folder,
                                    const rex::system::util::XdbfGameData& game_data,
                                    std::uint32_t image_id, const AchievementExportReport& report) {
  if (!game_data.is_valid() || image_id == 0) {
    return {};
  }
  const rex::system::util::XdbfBlock block =
      game_data.GetEntry(rex::system::util::XdbfSection::kImage, image_id);
  if (block.buffer == nullptr || block.size == 0) {
    return {};
  }
  const std::string name = "ach-" + std::to_string(image_id) + ".png";
  const std::string_view bytes(reinterpret_cast<const char*>(block.buffer), block.size);
  // A picture that could not be written gives an empty name, so its achievement is still listed,
  // with an empty picture column.
  return ReplaceReported(folder / name, bytes, report) ? name : std::string();
}

void ExportAchievements(const std::filesystem::path& folder,
                        const AchievementExportReport& report) {
  ModuleState& state = State();
  // Deferred because AwaitAchievements does the locking. Once taken, the lock stays until this
  // function returns, so whoever takes the mutex next finds no export halfway through its files.
  std::unique_lock lock(state.export_mutex, std::defer_lock);
  const std::vector<rex::system::AchievementInfo> achievements = AwaitAchievements(lock);
  // The empty test must come first: an empty list means the lock is not held, and the short
  // circuit then keeps the runtime from being read without it.
  if (achievements.empty() || state.stop.load() || state.runtime == nullptr ||
      state.runtime->kernel_state() == nullptr) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An empty folder is refused explicitly, since the file names joined to it would land in the
  // working directory.
  if (error || folder.empty()) {
    if (report.file_failed) {
      report.file_failed(folder / kListName, error ? error.message() : "no folder was given");
    }
    return;
  }
  const rex::system::KernelState& kernel = *state.runtime->kernel_state();
  const rex::system::util::XdbfGameData game_data = kernel.title_xdbf();
  // "title", a tab, eight hex digits and a line break make 15 characters, 16 with the terminator.
  char title[24];
  std::snprintf(title, sizeof(title), "title\t%08X\n", kernel.title_id());
  std::string text = title;
  std::size_t pictures = 0;
  for (const rex::system::AchievementInfo& achievement : achievements) {
    const std::string picture =
        WriteAchievementPicture(folder, game_data, achievement.image_id, report);
    pictures += picture.empty() ? 0 : 1;
    // Columns: id, gamerscore, picture, label, description, locked description. Without a picture
    // two tabs meet, as in "7, tab, 20, tab, tab, label". Nothing is quoted, so a tab or line
    // break within a text would break the columns.
    text += std::to_string(achievement.id) + "\t" + std::to_string(achievement.gamerscore) + "\t" +
            picture + "\t" + SanitizeLine(achievement.label) + "\t" +
            SanitizeLine(achievement.description) + "\t" +
            SanitizeLine(achievement.locked_description) + "\n";
  }
  if (ReplaceReported(folder / kListName, text, report)) {
    REXLOG_INFO("core", "Achievements: {} ({} pictures) for the launcher in {}",
                achievements.size(), pictures, PathToUtf8(folder));
  }
}

void RunAchievementExport(const std::filesystem::path& folder,
                          const AchievementExportReport& report) {
  // An exception is reported against the list file, whichever step threw it. Unwinding has
  // released the export mutex by then, and the closing callback still follows.
  try {
    ExportAchievements(folder, report);
  } catch (const std::exception& error) {
    if (report.file_failed) {
      report.file_failed(folder / kListName, error.what());
    }
  }
  if (report.ended) {
    report.ended();
  }
}

}  // namespace

void StartAchievementCache(std::filesystem::path folder, AchievementExportReport report) {
  std::string why;
  // The lambda takes copies, so folder and report are still usable below when the start fails; the
  // callbacks then run on the calling thread.
  if (portal::StartDetached([folder, report] { RunAchievementExport(folder, report); }, &why)) {
    return;
  }
  REXLOG_WARN("core", "Achievements: cannot start the launcher's list writer ({})", why);
  if (report.file_failed) {
    report.file_failed(folder / kListName, why);
  }
  if (report.ended) {
    report.ended();
  }
}

}  // namespace brightkins
