#pragma once

// A console reporter that keeps every repetition's real and processor time (in
// the run's unit), so that a benchmark can set its code beside a peer after the
// table, by the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "repeated_runs.h"

namespace dawn::bench {

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { kReal, kProcessor };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (IsMeasuredRepetition(run)) {
        real_[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        processor_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
      }
    }
  }

  // The median of the run's repetitions; not a number when it did not take
  // place, so that a verdict on it is missed.
  double Time(const std::string& run, Clock clock) const {
    const std::map<std::string, std::vector<double>>& times =
        clock == Clock::kReal ? real_ : processor_;
    const auto found = times.find(run);
    return Median(found != times.end() ? found->second : std::vector<double>());
  }

  // Our median time as a multiple of the peer's; not a number unless both took
  // place.
  double Ratio(const std::string& ours, const std::string& peer, Clock clock) const {
    return Time(ours, clock) / Time(peer, clock);
  }

 private:
  std::map<std::string, std::vector<double>> real_;
  std::map<std::string, std::vector<double>> processor_;
};

}  // namespace dawn::bench
