#pragma once

// A restarted game's wait for the game that started it: the real portal and the
// game's files are free only once the old process has let go of them.

#include <chrono>

namespace brightkins {

// In a restarted game (restart_wait_pid not 0): waits until the old game has
// ended, at most the limit, and logs which happened.
void WaitForRestartedInstance(std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

}  // namespace brightkins
