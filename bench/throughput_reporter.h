#pragma once

// A console reporter that keeps every repetition's throughput, so that a
// benchmark can print its code's share of a peer's throughput after the table,
// by the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "repeated_runs.h"

namespace dawn::bench {

inline double PrintThroughputRatio(const char* label, double ours, double peer,
                                   const char* peer_label) {
  const double ratio = ours > 0 && peer > 0 ? ours / peer : 0.0;
  std::printf("%s: %.0f MB/s beside %s %.0f MB/s, %.3fx %s's throughput\n", label, ours / 1e6,
              peer_label, peer / 1e6, ratio, peer_label);
  return ratio;
}

class ThroughputReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsMeasuredRepetition(run)) {
        continue;
      }
      for (const char* rate : {"bytes_per_second", "items_per_second"}) {
        const auto counter = run.counters.find(rate);
        if (counter != run.counters.end()) {
          bytes_per_second_[run.benchmark_name()].push_back(counter->second.value);
        }
      }
    }
  }

  // The median of the run's bytes (or else items) per second; 0 when it did
  // not take place.
  double BytesPerSecond(const std::string& run) const {
    const auto found = bytes_per_second_.find(run);
    return found != bytes_per_second_.end() ? Median(found->second) : 0.0;
  }

  // Prints both throughputs and their ratio; the ratio is 0 unless both runs
  // took place.
  double PrintRatio(const char* label, const std::string& ours, const std::string& peer,
                    const char* peer_label) const {
    return PrintThroughputRatio(label, BytesPerSecond(ours), BytesPerSecond(peer), peer_label);
  }

 private:
  std::map<std::string, std::vector<double>> bytes_per_second_;
};

}  // namespace dawn::bench
