#pragma once

// The running program as a process: its arguments, a fresh start of it, and
// the wait for another process (an earlier instance) to end. Linux and Windows
// forms.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace brightkins {

// The arguments the program was started with, its name first.
std::vector<std::string> OwnArguments();

pid_t OwnProcessId();

// Starts the program's own executable again with these arguments (the first
// is its name); no handle or descriptor but the standard three is handed on.
bool StartProgramAgain(const std::vector<std::string>& arguments);

enum class ProcessWait { kAlreadyGone, kEnded, kStillRunning };

// Waits until the process has ended, at most the limit.
ProcessWait WaitUntilProcessEnds(std::uint32_t pid, std::chrono::milliseconds limit);

}  // namespace brightkins
