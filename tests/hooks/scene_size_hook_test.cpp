// The configured scene size is fixed at the first hook call of a process, so
// every test of this program runs with scene_size 1920x1080; the EDRAM layout is
// read at each call.

#include <gtest/gtest.h>

#include "hooks/scene_size_hook.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "sdk_flags.h"

namespace {

class SceneSizeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dawn::test::EnsureSdkFlags();
    ASSERT_TRUE(rex::cvar::SetFlagByName("scene_size", "1920x1080"));
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SceneSizeEnvironment);

void UseEdramTiles(const char* tiles) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("edram_tile_count", tiles));
}

struct Grid {
  std::uint64_t columns;
  std::uint64_t rows;
  std::uint64_t width;
  std::uint64_t height;
};

// The game's grid set-up: both hooks on the registers the game loaded.
Grid RunGrid() {
  std::uint64_t r11 = 1120;
  std::uint64_t r10 = 704;
  std::uint64_t r9 = 35;
  dawnrecomp::SceneSizeGridHook(r9, r10, r11);
  std::uint64_t r8 = 22;
  dawnrecomp::SceneSizeTileRowsHook(r8, r10);
  return {r9, r8, r11, r10};
}

TEST(SceneSizeHooks, GiveEveryTargetAndTheGridTheConfiguredSize) {
  UseEdramTiles("4096");
  struct Texture {
    std::uint64_t width, height, width_after, height_after;
  };
  for (const Texture& t : {Texture{1120, 704, 1920, 1080}, Texture{560, 352, 960, 540},
                           Texture{280, 176, 480, 270}, Texture{640, 480, 640, 480}}) {
    std::uint64_t r5 = t.width;
    std::uint64_t r6 = t.height;
    dawnrecomp::SceneSizeTextureHook(r5, r6);
    EXPECT_EQ(r5, t.width_after) << t.width;
    EXPECT_EQ(r6, t.height_after) << t.height;
  }
  std::uint64_t r3 = 1120;
  std::uint64_t r4 = 704;
  dawnrecomp::SceneSizeTextureHeaderHook(r3, r4);
  EXPECT_EQ(r3, 1920u);
  EXPECT_EQ(r4, 1080u);

  const Grid grid = RunGrid();
  EXPECT_EQ(grid.columns, 60u);
  EXPECT_EQ(grid.rows, 34u);
  EXPECT_EQ(grid.width, 1920u);
  EXPECT_EQ(grid.height, 1080u);
}

TEST(SceneSizeHooks, KeepTheGamesSizeWithASmallerEdramAndWarnOnce) {
  UseEdramTiles("2048");
  dawn::test::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    std::uint64_t r5 = 1120;
    std::uint64_t r6 = 704;
    dawnrecomp::SceneSizeTextureHook(r5, r6);
    EXPECT_EQ(r5, 1120u);
    EXPECT_EQ(r6, 704u);
    const Grid grid = RunGrid();
    EXPECT_EQ(grid.columns, 35u);
    EXPECT_EQ(grid.rows, 22u);
  }
  EXPECT_EQ(log.Lines("Scene size: 1920x1080 needs the 4096-tile EDRAM (D3D12, resolution scale "
                      "up to 5); keeping 1120x704"),
            1)
      << log.Text();
}

// The swap log stops after the process's first 24 swaps; the swaps go on.
TEST(SceneSizeHooks, StopLoggingSwapsAfterTheFirst24) {
  UseEdramTiles("4096");
  const auto swap_half_target = [] {
    std::uint64_t r5 = 560;
    std::uint64_t r6 = 352;
    dawnrecomp::SceneSizeTextureHook(r5, r6);
    return r5;
  };
  {
    dawn::test::LogCapture log;
    for (int i = 0; i < 30; ++i) {
      swap_half_target();
    }
    const int lines = log.Lines("Scene size: texture 560x352 -> 960x540");
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 24);
  }
  dawn::test::LogCapture log;
  EXPECT_EQ(swap_half_target(), 960u);
  EXPECT_EQ(log.Lines("Scene size:"), 0) << log.Text();
}

}  // namespace
