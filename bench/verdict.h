#pragma once

// The verdict line every benchmark ends with, one per figure it checks, in a
// form scripts/bench gathers into one table:
//   verdict | bench | figure | value | target | met or MISSED
#include <cstdio>

namespace dawn::bench {

enum class Goal { kAtLeast, kAtMost };

inline bool PrintVerdict(const char* bench, const char* figure, double value, const char* unit,
                         Goal goal, double target) {
  const bool met = goal == Goal::kAtLeast ? value >= target : value <= target;
  std::printf("verdict | %s | %s | %.3f %s | %s %.3f %s | %s\n", bench, figure, value, unit,
              goal == Goal::kAtLeast ? ">=" : "<=", target, unit, met ? "met" : "MISSED");
  return met;
}

}  // namespace dawn::bench
