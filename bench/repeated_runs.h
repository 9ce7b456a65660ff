#pragma once

// How every bench here runs its benchmarks, so that a verdict does not flip on
// a busy machine: each benchmark is repeated, after a warm-up, and the
// repetitions of all of a bench's benchmarks run in one shuffled order, so that
// ours and its peer meet the same moments of the machine; the verdicts take the
// median of the repetitions. Arguments on the command line override these.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dawn::bench {

inline constexpr int kRepetitions = 9;
inline constexpr double kRepetitionSeconds = 0.2;

// benchmark::Initialize with the repeated, shuffled runs above as defaults: each
// benchmark's repetitions, each at least that long.
inline void InitializeRepeated(int* argc, char*** argv, int repetitions = kRepetitions,
                               double seconds = kRepetitionSeconds) {
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  texts = {"--benchmark_repetitions=" + std::to_string(repetitions),
           "--benchmark_enable_random_interleaving=true",
           "--benchmark_min_time=" + std::to_string(seconds), "--benchmark_min_warmup_time=0.05"};
  args = {(*argv)[0]};
  for (std::string& text : texts) {
    args.push_back(text.data());
  }
  args.insert(args.end(), *argv + 1, *argv + *argc);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  benchmark::Initialize(argc, *argv);
}

// The middle value (the mean of the two middle ones for an even count); not a
// number for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 != 0) {
    return upper;
  }
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

// Whether a run is one repetition's own result (not an aggregate line, not a
// failed run).
inline bool IsMeasuredRepetition(const benchmark::BenchmarkReporter::Run& run) {
  return run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration && !run.error_occurred;
}

}  // namespace dawn::bench
