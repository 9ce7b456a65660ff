#pragma once

// A console reporter that keeps each run's throughput, so that a benchmark can
// print its code's share of a peer's throughput after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dawn::bench {

class ThroughputReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bytes_per_second_[run.benchmark_name()] = run.counters.at("bytes_per_second").value;
    }
  }

  // Prints both throughputs and their ratio, when both runs took place.
  void PrintRatio(const char* label, const std::string& ours, const std::string& peer,
                  const char* peer_label) const {
    const auto our_run = bytes_per_second_.find(ours);
    const auto peer_run = bytes_per_second_.find(peer);
    if (our_run != bytes_per_second_.end() && peer_run != bytes_per_second_.end()) {
      std::printf("%s: %.0f MB/s beside %s %.0f MB/s, %.3fx %s's throughput\n", label,
                  our_run->second / 1e6, peer_label, peer_run->second / 1e6,
                  our_run->second / peer_run->second, peer_label);
    }
  }

 private:
  std::map<std::string, double> bytes_per_second_;
};

}  // namespace dawn::bench
