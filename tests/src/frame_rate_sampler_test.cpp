/*
 * Checks FrameRateSampler with a counter that moves only when a test changes it, so the expected
 * rates are exact. Samples pass in a running frame count, and the rates come from the frames and
 * ticks since the window began. The second test covers the tick conversion where multiplying first
 * would overflow 64 bits.
 */
#include "frame_rate_sampler.h"

#include <gtest/gtest.h>

#include <limits>

namespace dawnrecomp {
namespace {

struct FakeCounter {
  std::uint64_t ticks = 0;
  // The callback captures this, so the fake must stay in place and outlive the sampler; the tests
  // declare it first.
  FrameRateSampler::Counter At(std::uint64_t frequency) {
    return {[this] { return ticks; }, frequency};
  }
};

constexpr std::uint64_t kTenMegahertz = 10'000'000;

TEST(FrameRateSampler, RatesFollowHalfSecondWindows) {
  FakeCounter counter;
  // A start other than zero shows that the rates come from tick differences, not from the
  // counter's absolute value.
  counter.ticks = 123;
  FrameRateSampler sampler(counter.At(kTenMegahertz));

  auto rates = sampler.Sample(100);  // first call: no rates yet
  EXPECT_EQ(rates.frames_per_second, 0);
  EXPECT_EQ(rates.frame_count, 100u);

  counter.ticks += kTenMegahertz / 4;  // 0.25 s: nothing changes
  rates = sampler.Sample(115);
  EXPECT_EQ(rates.frames_per_second, 0);
  EXPECT_EQ(rates.frame_count, 115u);

  counter.ticks += kTenMegahertz / 4;  // 0.5 s since the first sample, 30 frames
  rates = sampler.Sample(130);
  EXPECT_DOUBLE_EQ(rates.frames_per_second, 60.0);
  EXPECT_DOUBLE_EQ(rates.milliseconds_per_frame, 1000.0 / 60.0);

  counter.ticks += kTenMegahertz;  // a second without new frames keeps the rates
  rates = sampler.Sample(130);
  EXPECT_DOUBLE_EQ(rates.frames_per_second, 60.0);

  counter.ticks += kTenMegahertz;  // the window restarted at the frameless sample
  rates = sampler.Sample(160);
  // 30 frames over the last second give 30; a window still open since the 130-frame sample at 0.5
  // s would cover two seconds and give 15.
  EXPECT_DOUBLE_EQ(rates.frames_per_second, 30.0);
}

TEST(FrameRateSampler, ConversionDoesNotOverflowAfterLongUptimes) {
  // The largest tick count whose product with 1'000'000'000 still fits a signed 64-bit integer:
  // 9'223'372'036.
  const std::uint64_t near_overflow = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  // The remainder is converted too and rounded down: one tick beyond a second at 24 MHz is 41.67
  // ns, giving 1'000'000'041. A frequency of zero yields 0 instead of a division by zero.
  struct Case {
    std::uint64_t ticks;
    std::uint64_t frequency;
    std::int64_t nanoseconds;
  } cases[] = {
      {0, kTenMegahertz, 0},
      {kTenMegahertz * 3600 * 24 * 30, kTenMegahertz, 1'000'000'000LL * 3600 * 24 * 30},
      {near_overflow + 1, 1'000'000'000, static_cast<std::int64_t>(near_overflow + 1)},
      {24'000'001, 24'000'000, 1'000'000'041},
      {12345, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRateSampler::TicksToNanoseconds(c.ticks, c.frequency), c.nanoseconds)
        << c.ticks << " ticks at " << c.frequency;
  }

  FakeCounter counter;
  // Comes to 9'223'372'000 ticks, 36 below near_overflow. The second added later passes that
  // limit, so the window straddles it.
  counter.ticks = (near_overflow + 10) * kTenMegahertz / 1'000'000'000 * 100;
  FrameRateSampler sampler(counter.At(kTenMegahertz));
  sampler.Sample(0);
  counter.ticks += kTenMegahertz;
  EXPECT_DOUBLE_EQ(sampler.Sample(60).frames_per_second, 60.0);
}

}  // namespace
}  // namespace dawnrecomp
