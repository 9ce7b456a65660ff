#include "hooks/intro_skip_hook.h"

#include <gtest/gtest.h>

#include <string>

#include "guest_memory_fixture.h"
#include "hooks/ultrawide_hook.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "sdk_flags.h"

namespace {

using dawn::test::GuestMemory;

constexpr std::uint32_t kFrameSize = 0x100;
constexpr std::uint32_t kSizeField = 116;
constexpr std::uint32_t kFrameCount = 120;
constexpr std::uint32_t kWidth = 132;
constexpr std::uint32_t kHeight = 136;

struct Flags {
  bool intro;
  bool opening;
};

struct MovieCase {
  const char* what;
  std::uint32_t size_field;
  std::uint32_t frames;
  Flags flags;
  std::uint32_t frames_after;
};

void PrintTo(const MovieCase& c, std::ostream* out) {
  *out << c.what;
}

class IntroSkipTest : public ::testing::TestWithParam<MovieCase> {
 protected:
  void SetUp() override {
    dawn::test::EnsureSdkFlags();
    rex::cvar::SetFlagByName("ultrawide_fov", "false");
    frame_ = guest_.Allocate(kFrameSize);
  }
  void TearDown() override {
    rex::cvar::SetFlagByName("skip_intro", "false");
    rex::cvar::SetFlagByName("skip_opening_movie", "false");
    rex::cvar::SetFlagByName("ultrawide_fov", "true");
  }

  std::uint64_t OpenMovie(std::uint32_t size_field, std::uint32_t frames) {
    guest_.SetWord(frame_ + kSizeField, size_field);
    guest_.SetWord(frame_ + kFrameCount, frames);
    guest_.SetWord(frame_ + kWidth, 1280);
    guest_.SetWord(frame_ + kHeight, 720);
    std::uint64_t r1 = frame_;
    dawnrecomp::BinkHeaderLoaded(r1);
    return r1;
  }

  GuestMemory guest_;
  std::uint32_t frame_ = 0;
};

TEST_P(IntroSkipTest, LeavesTheFrameCountTheFlagsAskFor) {
  const MovieCase& c = GetParam();
  rex::cvar::SetFlagByName("skip_intro", c.flags.intro ? "true" : "false");
  rex::cvar::SetFlagByName("skip_opening_movie", c.flags.opening ? "true" : "false");
  dawn::test::LogCapture log;

  const std::uint64_t r1 = OpenMovie(c.size_field, c.frames);

  EXPECT_EQ(guest_.Word(frame_ + kFrameCount), c.frames_after) << c.what;
  EXPECT_EQ(r1, frame_);
  EXPECT_EQ(guest_.Word(frame_ + kSizeField), c.size_field);
  EXPECT_EQ(log.Lines("Skipping movie"), c.frames_after == 1 ? 1 : 0) << log.Text();
}

constexpr Flags kIntro{true, false};
constexpr Flags kOpening{false, true};
constexpr Flags kBoth{true, true};
constexpr Flags kNone{false, false};

INSTANTIATE_TEST_SUITE_P(
    MovieTable, IntroSkipTest,
    ::testing::Values(MovieCase{"first logo, intro", 5580680, 311, kIntro, 1},
                      MovieCase{"second logo, intro", 2466496, 255, kIntro, 1},
                      MovieCase{"third logo, intro", 11974736, 240, kIntro, 1},
                      MovieCase{"legal eng, intro", 399536, 66, kIntro, 1},
                      MovieCase{"legal ger, intro", 434324, 66, kIntro, 1},
                      MovieCase{"legal fre, intro", 415324, 66, kIntro, 1},
                      MovieCase{"legal spa, intro", 420552, 66, kIntro, 1},
                      MovieCase{"legal ita, intro", 377556, 66, kIntro, 1},
                      MovieCase{"legal dut, intro", 450464, 66, kIntro, 1},
                      MovieCase{"legal dan, intro", 415200, 66, kIntro, 1},
                      MovieCase{"legal fin, intro", 419852, 66, kIntro, 1},
                      MovieCase{"legal nor, intro", 342004, 66, kIntro, 1},
                      MovieCase{"legal swe, intro", 413216, 67, kIntro, 1},
                      MovieCase{"opening, intro only", 87816576, 1869, kIntro, 1869},
                      MovieCase{"opening, opening only", 87816576, 1869, kOpening, 1},
                      MovieCase{"logo, opening only", 5580680, 311, kOpening, 311},
                      MovieCase{"legal, both", 399536, 66, kBoth, 1},
                      MovieCase{"opening, both", 87816576, 1869, kBoth, 1},
                      MovieCase{"logo, flags off", 5580680, 311, kNone, 311},
                      MovieCase{"opening, flags off", 87816576, 1869, kNone, 1869},
                      MovieCase{"known size, other frame count", 399536, 70, kBoth, 70},
                      MovieCase{"swedish size with 66 frames", 413216, 66, kBoth, 66},
                      MovieCase{"unknown movie", 1234567, 90, kBoth, 90}));

TEST_F(IntroSkipTest, LogsTheSkippedMovieByName) {
  rex::cvar::SetFlagByName("skip_intro", "true");
  dawn::test::LogCapture log;
  OpenMovie(399536, 66);
  EXPECT_EQ(log.Lines("Skipping movie movies/eng/legal.bik (66 frames)"), 1) << log.Text();
}

// The letterboxing of every movie hangs on this hook, whatever the skip flags say.
TEST_F(IntroSkipTest, ReportsEveryMovieToTheLetterboxingWithItsSize) {
  rex::cvar::SetFlagByName("ultrawide_fov", "true");
  rex::cvar::SetFlagByName("resolution", "2560x1080");
  rex::cvar::SetFlagByName("present_letterbox", "false");
  dawn::test::LogCapture log;

  OpenMovie(1234567, 90);

  EXPECT_EQ(rex::cvar::GetFlagByName("present_letterbox"), "true");
  EXPECT_EQ(log.Lines("Ultrawide: movie 1280x720 with bars at the sides"), 1) << log.Text();
  dawnrecomp::MovieClosed();
  EXPECT_EQ(rex::cvar::GetFlagByName("present_letterbox"), "false");
  rex::cvar::SetFlagByName("resolution", "");
}

TEST(IntroSkipFlags, ReadOnlyTheExactTrueTexts) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case& c :
       {Case{"1", "true"}, Case{"yes", "true"}, Case{"true", "true"}, Case{"TRUE", "false"},
        Case{"on", "false"}, Case{"", "false"}, Case{"0", "false"}}) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("skip_intro", c.text)) << c.text;
    EXPECT_EQ(rex::cvar::GetFlagByName("skip_intro"), c.shown) << c.text;
  }
  rex::cvar::SetFlagByName("skip_intro", "false");
}

}  // namespace
