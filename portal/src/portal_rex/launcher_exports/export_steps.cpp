/*
 * Keeps the process-wide account of an export and wraps the file writers so that their outcome
 * lands in it. ExportPng and ExportText count a file as written or failed but not as planned;
 * callers announce files through PlanExportFiles themselves. The counters are atomics, so worker
 * threads can add to them while another thread reads the progress.
 */
#include "portal_rex/launcher_exports/export_steps.h"

#include <atomic>
#include <string>
#include <thread>

#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal/picture_files.h"
#include "rex/clock.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

struct ExportAccount {
  std::atomic<std::int64_t> paused_ns{0};
  std::atomic<std::uint64_t> planned{0};
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> failed{0};
};

ExportAccount& Account() {
  static ExportAccount account;
  return account;
}

}  // namespace

ExportTimings CurrentExportTimings() {
  return CurrentProgramServices().export_timings;
}

bool ExportShuttingDown() {
  return PortalMenuShuttingDown().load();
}

// Shutdown is checked before each step and once after the last, so a stop is noticed after at most
// one step's sleep. With 0 steps it only reports the state.
bool PauseSteps(int steps) {
  for (int step = 0; step < steps; ++step) {
    if (ExportShuttingDown()) {
      return false;
    }
    const std::int64_t started = rex::clock::NowNs();
    rex::clock::SleepFor(CurrentExportTimings().pause_step);
    Account().paused_ns += rex::clock::NowNs() - started;
  }
  return !ExportShuttingDown();
}

std::chrono::milliseconds ExportPausesSlept() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::nanoseconds(Account().paused_ns.load()));
}

void PlanExportFiles(std::uint64_t count) {
  Account().planned += count;
}

void NoteExportFileWritten() {
  ++Account().written;
}

void NoteExportFileFailed(const std::filesystem::path& file, std::string_view why) {
  ++Account().failed;
  REXLOG_WARN("core", "Pictures export: could not write {}: {}", portal::PathToUtf8(file), why);
}

std::uint64_t ExportFilesPlanned() {
  return Account().planned.load();
}

std::uint64_t ExportFilesWritten() {
  return Account().written.load();
}

std::uint64_t ExportFilesFailed() {
  return Account().failed.load();
}

// The slept time is not reset, so ExportPausesSlept keeps counting for the whole process.
void ResetExportAccount() {
  Account().planned = 0;
  Account().written = 0;
  Account().failed = 0;
}

bool UsablePicture(const FigureImage* picture) {
  if (picture == nullptr) {
    return false;
  }
  const auto width = static_cast<std::int32_t>(picture->width);
  const auto height = static_cast<std::int32_t>(picture->height);
  // Dividing avoids the overflow that width * height * 4 could hit, and the width check before it
  // rules out a division by zero. A 2 by 3 picture needs 24 bytes: 24 / 4 / 2 = 3 passes, while 23
  // gives 2 and is refused.
  return width >= 1 && height >= 1 &&
         picture->pixels.size() / 4 / static_cast<std::size_t>(width) >=
             static_cast<std::size_t>(height);
}

bool ExportPng(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
               const std::uint8_t* rgba) {
  std::string why;
  if (!portal::SavePng(file, width, height, rgba, &why)) {
    NoteExportFileFailed(file, why);
    return false;
  }
  NoteExportFileWritten();
  return true;
}

bool ExportText(const std::filesystem::path& file, std::string_view bytes) {
  std::string why;
  if (!portal::ReplaceFileAtomically(file, bytes, &why)) {
    NoteExportFileFailed(file, why);
    return false;
  }
  NoteExportFileWritten();
  return true;
}

}  // namespace brightkins
