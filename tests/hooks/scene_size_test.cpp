#include <gtest/gtest.h>

#include "hooks/scene_size_hook.h"
#include "log_capture.h"

namespace {

using dawnrecomp::ParseSceneSize;
using dawnrecomp::SceneSize;
using dawnrecomp::SwapSceneSize;

struct ParseCase {
  const char* text;
  SceneSize size;
  bool warns;
};

TEST(ParseSceneSize, TakesSizesWithinTheLimitsAndWarnsOfTheRest) {
  for (const ParseCase& c : {
           ParseCase{"", {0, 0}, false},
           ParseCase{"1920x1080", {1920, 1080}, false},
           ParseCase{"800x600", {800, 600}, false},
           ParseCase{"1280x720", {1264, 704}, false},
           ParseCase{"320x240", {320, 240}, false},
           ParseCase{"7680x4320", {7680, 4320}, false},
           ParseCase{"319x240", {0, 0}, true},
           ParseCase{"320x239", {0, 0}, true},
           ParseCase{"7681x4320", {0, 0}, true},
           ParseCase{"100x100", {0, 0}, true},
           ParseCase{"8000x4000", {0, 0}, true},
           ParseCase{"wide", {0, 0}, true},
           ParseCase{"1920", {0, 0}, true},
           ParseCase{"-1920x1080", {0, 0}, true},
       }) {
    dawn::test::LogCapture log;
    EXPECT_EQ(ParseSceneSize(c.text), c.size) << c.text;
    EXPECT_EQ(log.Lines("is not WIDTHxHEIGHT; keeping the game's size"), c.warns ? 1 : 0)
        << c.text << ": " << log.Text();
  }
}

TEST(ParseSceneSize, SaysWhenTheScreensSizeIsDrawnSmaller) {
  dawn::test::LogCapture log;
  ParseSceneSize("1280x720");
  EXPECT_EQ(log.Lines("Scene size: 1280x720 is the screen's size; drawing 1264x704 instead (#30)"),
            1)
      << log.Text();
}

struct SwapCase {
  SceneSize configured;
  std::uint32_t tiles;
  std::uint32_t width;
  std::uint32_t height;
  bool swapped;
  std::uint32_t width_after;
  std::uint32_t height_after;
};

TEST(SwapSceneSize, ScalesTheGamesTargetsToTheConfiguredSize) {
  for (const SwapCase& c : {
           SwapCase{{1920, 1080}, 4096, 1120, 704, true, 1920, 1080},
           SwapCase{{1920, 1080}, 4096, 560, 352, true, 960, 540},
           SwapCase{{1920, 1080}, 4096, 280, 176, true, 480, 270},
           SwapCase{{1920, 1080}, 4096, 640, 480, false, 640, 480},
           SwapCase{{1920, 1080}, 4096, 1120, 352, false, 1120, 352},
           SwapCase{{1920, 1080}, 2048, 1120, 704, false, 1120, 704},
           SwapCase{{1264, 704}, 2048, 1120, 704, false, 1120, 704},
           SwapCase{{1264, 704}, 4096, 1120, 704, true, 1264, 704},
           SwapCase{{800, 600}, 2048, 1120, 704, true, 800, 600},
           SwapCase{{800, 600}, 0, 560, 352, true, 400, 300},
           SwapCase{{800, 600}, 2048, 280, 176, true, 200, 150},
           SwapCase{{1120, 704}, 2048, 1120, 704, true, 1120, 704},
           SwapCase{{0, 0}, 4096, 1120, 704, false, 1120, 704},
       }) {
    std::uint64_t width = c.width;
    std::uint64_t height = c.height;
    EXPECT_EQ(SwapSceneSize(c.configured, c.tiles, width, height, "texture"), c.swapped)
        << c.configured.width << "x" << c.configured.height << " " << c.width << "x" << c.height;
    EXPECT_EQ(width, c.width_after);
    EXPECT_EQ(height, c.height_after);
  }
}

// Only the low 32 bits are the guest's; whatever the slot held above is replaced.
TEST(SwapSceneSize, MatchesAndWritesTheLow32Bits) {
  std::uint64_t width = 0xDEAD'0000'0000'0000ull | 1120;
  std::uint64_t height = 0xBEEF'0000'0000'0000ull | 704;
  EXPECT_TRUE(SwapSceneSize({800, 600}, 0, width, height, "texture"));
  EXPECT_EQ(width, 800u);
  EXPECT_EQ(height, 600u);
}

}  // namespace
