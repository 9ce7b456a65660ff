#pragma once

// The clock the portal's time-outs and spacings are measured on: the
// program's clock (rex/clock.h), in nanoseconds. Modules take it as a function
// so tests can move time themselves.

#include <cstdint>
#include <functional>

#include "rex/clock.h"

namespace brightkins::portal {

using SteadyClock = std::function<std::int64_t()>;

inline std::int64_t SteadyNowNs() {
  return rex::clock::NowNs();
}

}  // namespace brightkins::portal
