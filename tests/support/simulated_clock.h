#pragma once

// The program's clock on simulated time for one test: it stands still at its
// reading when the test began and moves only when the test moves it, so
// delays, fades and repeats are checked to the nanosecond. A move goes as a
// title frame does: the threads whose waits it reached run, in the order of
// their deadlines, before it returns. Real time resumes from the clock's
// reading when the outermost guard ends, so a fixture's guard and a rig's
// inside it share one simulated time.

#include <chrono>
#include <cstdint>

#include "rex/clock.h"

namespace dawn::test {

class SimulatedClock {
 public:
  SimulatedClock() {
    if (Guards()++ == 0) {
      rex::clock::UseSimulatedTime();
    }
  }
  ~SimulatedClock() {
    if (--Guards() == 0) {
      rex::clock::ResumeRealTime();
    }
  }
  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  static std::int64_t Now() { return rex::clock::NowNs(); }
  static void Advance(std::chrono::nanoseconds step) { rex::clock::AdvanceFrame(step); }

 private:
  // Guards are made and ended on the test's own thread.
  static int& Guards() {
    static int guards = 0;
    return guards;
  }
};

}  // namespace dawn::test
