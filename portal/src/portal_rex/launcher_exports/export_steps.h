#pragma once

// What the launcher exports share: asking the UI thread for the game's
// pictures and records (the providers live there), the pauses between passes,
// and the run's account of the files it meant to write and those that failed.
// Any thread unless a comment says otherwise.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string_view>

#include "portal/figure_image.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/providers/program_services.h"
#include "rex/clock.h"

namespace brightkins {

// The timings of the program's services.
ExportTimings CurrentExportTimings();

enum class UiAnswer { kAnswered, kTimedOut, kNoContext };

// Runs gather on the UI thread and waits for its answer at most answer_wait.
// The task owns its promise together with the caller, so an answer that comes
// after the wait is dropped without anything dangling.
template <typename Answer>
UiAnswer AskUiThread(std::function<Answer()> gather, Answer& answer) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = promise->get_future();
  const bool posted =
      PostToMenuUi([promise, gather = std::move(gather)] { promise->set_value(gather()); });
  if (!posted) {
    return UiAnswer::kNoContext;
  }
  if (!rex::clock::WaitForFuture(future, CurrentExportTimings().answer_wait)) {
    return UiAnswer::kTimedOut;
  }
  answer = future.get();
  return UiAnswer::kAnswered;
}

// Sleeps steps pause steps, ending early once the portal menu shuts down;
// false when it did.
bool PauseSteps(int steps);
bool ExportShuttingDown();
// The time the pause steps slept so far in this process, as the clock saw it:
// a step the system wakes late is still a pause, not the export's work.
std::chrono::milliseconds ExportPausesSlept();

// The run's account, read by the export's progress lines and its exit code.
void PlanExportFiles(std::uint64_t count);
void NoteExportFileWritten();
// Logs the failure with its reason; the export then ends with a failure code.
void NoteExportFileFailed(const std::filesystem::path& file, std::string_view why);
std::uint64_t ExportFilesPlanned();
std::uint64_t ExportFilesWritten();
std::uint64_t ExportFilesFailed();
// Nothing planned, written or failed, as before a run (a test's start).
void ResetExportAccount();

// Sides of at least 1 and the pixel bytes they need.
bool UsablePicture(const FigureImage* picture);

// SavePng and ReplaceFileAtomically with the account kept.
bool ExportPng(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
               const std::uint8_t* rgba);
bool ExportText(const std::filesystem::path& file, std::string_view bytes);

}  // namespace brightkins
