#pragma once

// The rows that act on the game as a whole (volume, frame-rate display, quit,
// restart) and their actions; the wait of a restarted game for the old one; the
// screen's resolution for a fullscreen game with an automatic resolution.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "portal_rex/settings/settings_model.h"

namespace brightkins {

// The function that closes the game's window as its close button does. The
// application sets it once the window exists; quitting without it does nothing.
void SetQuitHandler(std::function<void()> close_window);

// Appends the volume, frame-rate display, problem report, quit and (unless the launcher started
// the game) restart rows.
void AddQuitSettings(SettingsPage& page);

// The arguments of the restarted program: argv with every earlier restart mark
// removed and exactly one "--restart_wait_pid=<pid>" appended.
std::vector<std::string> RestartArguments(std::vector<std::string> argv, pid_t pid);

// In a restarted game (restart_wait_pid not 0): waits until the old game has
// ended, at most the limit, and logs which happened.
void WaitForRestartedInstance(std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

struct ScreenSize {
  int width = 0;
  int height = 0;
};
using ScreenSizeQuery = std::function<std::optional<ScreenSize>()>;

// The primary display's desktop mode, from SDL.
std::optional<ScreenSize> PrimaryScreenSize();

// With fullscreen on and resolution empty (and no schema run): sets resolution
// to the screen's size for this run.
void ResolutionFromScreenIfAutomatic(const ScreenSizeQuery& screen_size = PrimaryScreenSize);

}  // namespace brightkins
