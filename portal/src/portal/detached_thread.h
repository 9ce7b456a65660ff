#pragma once

// Background work on a thread of its own that nobody joins. Starting a
// thread fails under a process limit; callers go on without the work (or end
// the program) instead of being ended by the exception.

#include <functional>
#include <string>

namespace brightkins::portal {

// Runs task on a new detached thread. False when no thread could be started,
// with the system's reason in why (when given); task has not run then.
bool StartDetached(std::function<void()> task, std::string* why = nullptr);

}  // namespace brightkins::portal
