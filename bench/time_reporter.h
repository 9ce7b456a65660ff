#pragma once

// A console reporter that keeps each run's real and processor time (in the
// run's unit), so that a benchmark can set its code beside a peer after the
// table.
#include <benchmark/benchmark.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace dawn::bench {

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { kReal, kProcessor };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      real_[run.benchmark_name()] = run.GetAdjustedRealTime();
      processor_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }

  // The run's time; not a number when it did not take place, so that a verdict
  // on it is missed.
  double Time(const std::string& run, Clock clock) const {
    const std::map<std::string, double>& times = clock == Clock::kReal ? real_ : processor_;
    const auto found = times.find(run);
    return found != times.end() ? found->second : std::numeric_limits<double>::quiet_NaN();
  }

  // Our time as a multiple of the peer's; not a number unless both took place.
  double Ratio(const std::string& ours, const std::string& peer, Clock clock) const {
    return Time(ours, clock) / Time(peer, clock);
  }

 private:
  std::map<std::string, double> real_;
  std::map<std::string, double> processor_;
};

}  // namespace dawn::bench
