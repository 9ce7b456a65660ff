/*
 * Sets the output gain to values inside and outside 0 to 1, and checks the gain kept and its
 * effect on 16-bit samples: 0.25 turns 20000 into 5000, and NaN counts as silence.
 */
#include "rex/audio/audio_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rex::audio {
namespace {

TEST(AudioOutput, TheGainIsClampedAndScalesTheTitlesSamples) {
  struct Case {
    float set;
    float kept;
    std::int16_t sample_of_20000;
  } cases[] = {
      {0.5f, 0.5f, 10000}, {1.0f, 1.0f, 20000}, {1.5f, 1.0f, 20000},
      {-0.2f, 0.0f, 0},    {NAN, 0.0f, 0},      {0.25f, 0.25f, 5000},
  };
  for (const Case& c : cases) {
    SetOutputGain(c.set);
    EXPECT_EQ(GetOutputGain(), c.kept) << c.set;
    std::vector<std::int16_t> samples = {20000, -32768};
    ApplyOutputGain(samples.data(), samples.size());
    EXPECT_EQ(samples[0], c.sample_of_20000) << c.set;
    EXPECT_GE(samples[1], -32768);
  }
  // The gain outlives the test, so full volume is restored.
  SetOutputGain(1.0f);
}

}  // namespace
}  // namespace rex::audio
