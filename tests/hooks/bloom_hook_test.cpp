#include "hooks/bloom_hook.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "guest_memory_fixture.h"
#include "rex/cvar.h"

namespace {

constexpr float kUntouched = -3.0f;

struct BloomCase {
  const char* strength;
  bool writes;
  float glow;  // the second float
};

void PrintTo(const BloomCase& c, std::ostream* out) {
  *out << c.strength;
}

class BloomHookTest : public ::testing::TestWithParam<BloomCase> {
 protected:
  void SetUp() override {
    block_ = guest_.Allocate(24);
    for (std::uint32_t i = 0; i < 6; ++i) {
      guest_.SetFloat(block_ + i * 4, kUntouched);
    }
  }
  void TearDown() override { rex::cvar::SetFlagByName("bloom_strength", "0"); }

  std::array<float, 6> Block() const {
    std::array<float, 6> values{};
    for (std::uint32_t i = 0; i < 6; ++i) {
      values[i] = guest_.Float(block_ + i * 4);
    }
    return values;
  }

  dawn::test::GuestMemory guest_;
  std::uint32_t block_ = 0;
};

TEST_P(BloomHookTest, WritesTheParametersForAStrengthWithinZeroToTwo) {
  const BloomCase& c = GetParam();
  ASSERT_TRUE(rex::cvar::SetFlagByName("bloom_strength", c.strength));
  std::uint64_t r3 = block_;
  dawnrecomp::BloomHook(r3);

  EXPECT_EQ(r3, block_);
  if (c.writes) {
    EXPECT_EQ(Block(), (std::array<float, 6>{0.7f, c.glow, 1.0f, 0.85f, 0.86f, 0.86f}))
        << c.strength;
  } else {
    for (const float value : Block()) {
      EXPECT_EQ(value, kUntouched) << c.strength;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Strengths, BloomHookTest,
                         ::testing::Values(BloomCase{"1", true, 0.25f},
                                           BloomCase{"0.3", true, 0.25f * 0.3f},
                                           BloomCase{"2", true, 0.5f}, BloomCase{"5", true, 0.5f},
                                           BloomCase{"inf", true, 0.5f}, BloomCase{"0", false, 0},
                                           BloomCase{"-1", false, 0}, BloomCase{"-inf", false, 0},
                                           BloomCase{"nan", false, 0},
                                           BloomCase{"-nan", false, 0}));

TEST_F(BloomHookTest, WritesNothingWithoutAParameterBlock) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("bloom_strength", "1"));
  std::uint64_t r3 = 0;
  dawnrecomp::BloomHook(r3);  // would fault on a write to guest address 0
  EXPECT_EQ(r3, 0u);
  for (const float value : Block()) {
    EXPECT_EQ(value, kUntouched);
  }
}

// Text that is no number is refused by the flag, so the last good strength stays.
TEST_F(BloomHookTest, KeepsTheLastStrengthWhenTextIsNoNumber) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("bloom_strength", "1"));
  for (const char* text : {"strong", "1.5x", "", " "}) {
    EXPECT_FALSE(rex::cvar::SetFlagByName("bloom_strength", text)) << '"' << text << '"';
  }
  std::uint64_t r3 = block_;
  dawnrecomp::BloomHook(r3);
  EXPECT_EQ(Block()[1], 0.25f);
}

}  // namespace
