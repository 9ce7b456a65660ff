#pragma once

// What only the application knows and hands the portal library once, when
// its dialogs are created: how to close its window and how long the launcher
// exports wait and pause. Any thread.

#include <chrono>
#include <functional>

namespace brightkins {

// How long a worker waits for one answer of the UI thread, one step of the
// pauses between passes, and how long an export run may take before its
// watchdog ends the process.
struct ExportTimings {
  std::chrono::milliseconds answer_wait{10'000};
  std::chrono::milliseconds pause_step{500};
  std::chrono::seconds watchdog_limit{180};
};

struct ProgramServices {
  // Closes the game's window as its close button does: the settings' quit and
  // restart rows. Empty: quitting does nothing.
  std::function<void()> close_window{};
  // The launcher exports' waits and pauses: the program takes the pause step
  // from a flag of the simulated title, the in-process tests shorten them.
  ExportTimings export_timings{};
};

// Replaces every service at once; set before an export starts.
void SetProgramServices(ProgramServices services);
// A copy of the services as set (the defaults before).
ProgramServices CurrentProgramServices();

}  // namespace brightkins
