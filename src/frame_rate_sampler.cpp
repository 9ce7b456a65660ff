/*
 * Turns a running frame count and a tick counter into a frame rate and a frame time. Sample
 * converts the ticks to nanoseconds and keeps the count and time at which the current window
 * began; once the window is long enough it computes new rates and starts the next one. Until the
 * first window is complete the rates are 0.
 */
#include "frame_rate_sampler.h"

#include "rex/clock.h"

namespace dawnrecomp {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr double kMinimumWindowSeconds = 0.5;

}  // namespace

FrameRateSampler::Counter FrameRateSampler::SteadyCounter() {
  return {[] { return static_cast<std::uint64_t>(rex::clock::NowNs()); }, kNanosecondsPerSecond};
}

FrameRateSampler::FrameRateSampler(Counter counter) : counter_(std::move(counter)) {}

std::int64_t FrameRateSampler::TicksToNanoseconds(std::uint64_t ticks,
                                                  std::uint64_t ticks_per_second) {
  if (ticks_per_second == 0) {
    return 0;
  }
  // Whole seconds and the remainder apart: the remainder is below the frequency,
  // so remainder * 10^9 stays far from overflowing for any real counter.
  const std::uint64_t seconds = ticks / ticks_per_second;
  const std::uint64_t remainder = ticks % ticks_per_second;
  // With 25,000,000 ticks at 10,000,000 per second, 2 whole seconds and a remainder of 5,000,000
  // give 2,500,000,000 ns.
  return static_cast<std::int64_t>(seconds * kNanosecondsPerSecond +
                                   remainder * kNanosecondsPerSecond / ticks_per_second);
}

FrameRateSampler::Rates FrameRateSampler::Sample(std::uint64_t frame_count) {
  const std::int64_t now = TicksToNanoseconds(counter_.ticks(), counter_.ticks_per_second);
  if (!sampling_started_) {
    sampled_frame_count_ = frame_count;
    sample_time_ns_ = now;
    sampling_started_ = true;
  } else {
    const double elapsed =
        static_cast<double>(now - sample_time_ns_) / static_cast<double>(kNanosecondsPerSecond);
    if (elapsed >= kMinimumWindowSeconds) {
      // 30 frames in 0.5 s give 60 frames per second and 16.67 ms per frame. If the count stood
      // still or fell, the old rates stay, which avoids a division by zero, but the window still
      // restarts.
      if (frame_count > sampled_frame_count_) {
        const auto frames = static_cast<double>(frame_count - sampled_frame_count_);
        frames_per_second_ = frames / elapsed;
        milliseconds_per_frame_ = elapsed / frames * 1000.0;
      }
      sampled_frame_count_ = frame_count;
      sample_time_ns_ = now;
    }
  }
  return {milliseconds_per_frame_, frames_per_second_, frame_count};
}

}  // namespace dawnrecomp
