#pragma once

#include <cstdint>
#include <functional>

namespace dawnrecomp {

// Frames per second and frame time over windows of at least half a second,
// read from a performance counter and the guest frame count.
class FrameRateSampler {
 public:
  struct Counter {
    std::function<std::uint64_t()> ticks;
    std::uint64_t ticks_per_second = 0;
  };
  struct Rates {
    double milliseconds_per_frame = 0;
    double frames_per_second = 0;
    std::uint64_t frame_count = 0;
  };

  // The steady clock, in nanoseconds.
  static Counter SteadyCounter();

  explicit FrameRateSampler(Counter counter);

  // One sample with the current frame count; the rates change only when at least
  // half a second has passed since the last recomputation.
  Rates Sample(std::uint64_t frame_count);

  // Counter ticks as nanoseconds, without the overflow of ticks * 10^9.
  static std::int64_t TicksToNanoseconds(std::uint64_t ticks, std::uint64_t ticks_per_second);

 private:
  Counter counter_;
  std::int64_t sample_time_ns_ = 0;
  bool sampling_started_ = false;
  std::uint64_t sampled_frame_count_ = 0;
  double frames_per_second_ = 0;
  double milliseconds_per_frame_ = 0;
};

}  // namespace dawnrecomp
