#pragma once

// The verdict line every benchmark ends with, one per figure it checks, in a
// form scripts/bench gathers into one table:
//   verdict | bench | figure | value | peer | bar | met or MISSED
// The peer names what the figure was measured beside; the bar is the project's
// goal for that figure. A value that is not a number (a run that did not take
// place) misses either bar.
#include <cstdio>

namespace dawn::bench {

enum class Goal { kAtLeast, kAtMost };

inline bool PrintVerdict(const char* bench, const char* figure, const char* peer, double value,
                         const char* unit, Goal goal, double bar) {
  const bool met = goal == Goal::kAtLeast ? value >= bar : value <= bar;
  std::printf("verdict | %s | %s | %.3f %s | %s | %s %.3f %s | %s\n", bench, figure, value, unit,
              peer, goal == Goal::kAtLeast ? ">=" : "<=", bar, unit, met ? "met" : "MISSED");
  return met;
}

}  // namespace dawn::bench
