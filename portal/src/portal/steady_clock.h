#pragma once

// The monotonic clock the portal's time-outs and spacings are measured on, in
// nanoseconds. Modules take it as a function so tests can move time themselves.

#include <chrono>
#include <cstdint>
#include <functional>

namespace brightkins::portal {

using SteadyClock = std::function<std::int64_t()>;

inline std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace brightkins::portal
