#include "hooks/ultrawide_hook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "guest_memory_fixture.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "sdk_flags.h"

namespace {

using dawnrecomp::ParseResolution;
using dawnrecomp::WindowSize;

constexpr std::uint32_t kUiWidth = 0x82BB45DC;
constexpr std::uint32_t kUiHeight = 0x82BB45E0;
constexpr std::uint32_t kUiHalfWidth = 0x82BB45E4;
constexpr double kGameAspect = 16.0 / 9.0;

struct ResolutionCase {
  const char* text;
  std::optional<WindowSize> size;
};

TEST(ParseResolution, ReadsSizesAndNamedSizes) {
  for (const ResolutionCase& c : {
           ResolutionCase{"2560x1080", WindowSize{2560, 1080}},
           ResolutionCase{"3440 X 1440", WindowSize{3440, 1440}},
           ResolutionCase{" 1920_x-1080 ", WindowSize{1920, 1080}},
           ResolutionCase{"480p", WindowSize{640, 480}},
           ResolutionCase{"540p", WindowSize{960, 540}},
           ResolutionCase{"720P", WindowSize{1280, 720}},
           ResolutionCase{"900p", WindowSize{1600, 900}},
           ResolutionCase{"1080p", WindowSize{1920, 1080}},
           ResolutionCase{"1440p", WindowSize{2560, 1440}},
           ResolutionCase{"1800p", WindowSize{3200, 1800}},
           ResolutionCase{"2160p", WindowSize{3840, 2160}},
           ResolutionCase{"4K", WindowSize{3840, 2160}},
           ResolutionCase{"2147483647x1", WindowSize{2147483647, 1}},
           ResolutionCase{"", std::nullopt},
           ResolutionCase{"x1080", std::nullopt},
           ResolutionCase{"1920x", std::nullopt},
           ResolutionCase{"x", std::nullopt},
           ResolutionCase{"0x0", std::nullopt},
           ResolutionCase{"1920x0", std::nullopt},
           ResolutionCase{"2147483648x1080", std::nullopt},
           ResolutionCase{"+1920x1080", std::nullopt},
           ResolutionCase{"1920x1080x2", std::nullopt},
           ResolutionCase{"1920.5x1080", std::nullopt},
           ResolutionCase{"8k", std::nullopt},
           ResolutionCase{"1080", std::nullopt},
       }) {
    EXPECT_EQ(ParseResolution(c.text), c.size) << '"' << c.text << '"';
  }
}

class UltrawideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureSdkFlags();
    Set("ultrawide_fov", "true");
    Set("ultrawide_hud", "false");
    Set("present_letterbox", "false");
    Set("present_use_actual_aspect", "true");
    guest_.SetFloat(kUiWidth, 1280);
    guest_.SetFloat(kUiHeight, 720);
    guest_.SetFloat(kUiHalfWidth, 640);
  }
  void TearDown() override {
    dawnrecomp::MovieClosed();
    Set("resolution", "");
    Set("ultrawide_fov", "true");
    Set("ultrawide_hud", "false");
  }
  static void Set(const char* name, const char* value) {
    ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name << " = " << value;
  }
  static std::string Flag(const char* name) { return rex::cvar::GetFlagByName(name); }

  dawn::test::GuestMemory guest_;
};

struct ActiveCase {
  const char* resolution;
  bool fov;
  bool active;
};

TEST_F(UltrawideTest, IsActiveOnlyForWindowsWiderThan16By9PlusOnePercent) {
  for (const ActiveCase& c : {
           ActiveCase{"2560x1080", true, true},
           ActiveCase{"1940x1080", true, true},
           ActiveCase{"1939x1080", true, false},
           ActiveCase{"1920x1080", true, false},
           ActiveCase{"1280x800", true, false},
           ActiveCase{"4k", true, false},
           ActiveCase{"1080p", true, false},
           ActiveCase{"", true, false},
           ActiveCase{"wide", true, false},
           ActiveCase{"2560x1080", false, false},
       }) {
    Set("resolution", c.resolution);
    Set("ultrawide_fov", c.fov ? "true" : "false");
    EXPECT_EQ(dawnrecomp::UltrawideActive(), c.active) << c.resolution << " fov " << c.fov;
  }
}

struct AspectCase {
  const char* resolution;
  bool fov;
  double f13;
  double f13_after;
};

TEST_F(UltrawideTest, WidensTheGamesAspectToTheWindow) {
  const double wide = static_cast<float>(2560.0 / 1080.0);
  for (const AspectCase& c : {
           AspectCase{"2560x1080", true, kGameAspect, wide},
           AspectCase{"1940x1080", true, kGameAspect, static_cast<float>(1940.0 / 1080.0)},
           AspectCase{"2560x1080", true, 3.0, 3.0},
           AspectCase{"2560x1080", true, 0.0, 0.0},
           AspectCase{"2560x1080", true, -1.0, -1.0},
           AspectCase{"2560x1080", false, kGameAspect, kGameAspect},
           AspectCase{"1920x1080", true, kGameAspect, kGameAspect},
           AspectCase{"1280x800", true, kGameAspect, kGameAspect},
           AspectCase{"4k", true, kGameAspect, kGameAspect},
       }) {
    Set("resolution", c.resolution);
    Set("ultrawide_fov", c.fov ? "true" : "false");
    double f13 = c.f13;
    dawnrecomp::UltrawideAspectHook(f13);
    EXPECT_EQ(f13, c.f13_after) << c.resolution << " from " << c.f13;
    EXPECT_EQ(guest_.Float(kUiWidth), 1280.0f) << "the HUD is left alone without ultrawide_hud";
  }
}

TEST_F(UltrawideTest, LaysOutTheHudInItsOwnProportionsWithUltrawideHud) {
  Set("resolution", "2560x1080");
  Set("ultrawide_hud", "true");
  double f13 = kGameAspect;
  dawnrecomp::UltrawideAspectHook(f13);
  const float aspect = static_cast<float>(2560.0 / 1080.0);
  EXPECT_EQ(guest_.Float(kUiHeight), 720.0f);
  EXPECT_EQ(guest_.Float(kUiWidth), 720.0f * aspect);
  EXPECT_EQ(guest_.Float(kUiHalfWidth), 720.0f * aspect * 0.5f);
}

TEST_F(UltrawideTest, LeavesTheHudWhenTheGameHasNoUiHeight) {
  Set("resolution", "2560x1080");
  Set("ultrawide_hud", "true");
  guest_.SetFloat(kUiHeight, 0);
  double f13 = kGameAspect;
  dawnrecomp::UltrawideAspectHook(f13);
  EXPECT_EQ(guest_.Float(kUiWidth), 1280.0f);
  EXPECT_EQ(guest_.Float(kUiHalfWidth), 640.0f);
}

// The game sets up its view again and again; the line says only what changed.
TEST_F(UltrawideTest, LogsTheUiScreenWhenItChanges) {
  Set("resolution", "2560x1080");
  Set("ultrawide_hud", "true");
  const auto set_up_view = [](int times) {
    for (int i = 0; i < times; ++i) {
      double f13 = kGameAspect;
      dawnrecomp::UltrawideAspectHook(f13);
    }
  };
  set_up_view(1);
  dawn::test::LogCapture log;
  set_up_view(10);
  EXPECT_EQ(log.Lines("Ultrawide: UI screen"), 0) << log.Text();
  guest_.SetFloat(kUiHeight, 600);
  set_up_view(10);
  EXPECT_EQ(log.Lines("Ultrawide: UI screen"), 1) << log.Text();
  EXPECT_EQ(log.Lines(fmt::format("Ultrawide: UI screen {} x 600",
                                  600.0f * static_cast<float>(2560.0 / 1080.0))),
            1)
      << log.Text();
  guest_.SetFloat(kUiHeight, 720);
  set_up_view(10);
  EXPECT_EQ(log.Lines("Ultrawide: UI screen"), 2) << log.Text();
}

TEST_F(UltrawideTest, LetterboxesAMovieOnAnUltrawideWindowAndPutsTheFlagsBack) {
  for (const char* actual_aspect : {"true", "false"}) {
    Set("resolution", "2560x1080");
    Set("present_use_actual_aspect", actual_aspect);
    dawn::test::LogCapture log;

    dawnrecomp::MovieOpened(1280, 720);
    EXPECT_EQ(Flag("present_letterbox"), "true");
    EXPECT_EQ(Flag("present_use_actual_aspect"), "false");
    EXPECT_EQ(log.Lines("Ultrawide: movie 1280x720 with bars at the sides"), 1) << log.Text();

    dawnrecomp::MovieClosed();
    EXPECT_EQ(Flag("present_letterbox"), "false");
    EXPECT_EQ(Flag("present_use_actual_aspect"), actual_aspect);
  }
}

TEST_F(UltrawideTest, PairsEachLetterboxedMovieWithOneClose) {
  Set("resolution", "2560x1080");
  dawnrecomp::MovieOpened(1280, 720);
  dawnrecomp::MovieOpened(640, 480);  // the switch is on already: changes nothing
  EXPECT_EQ(Flag("present_use_actual_aspect"), "false");
  dawnrecomp::MovieClosed();
  EXPECT_EQ(Flag("present_letterbox"), "false");
  EXPECT_EQ(Flag("present_use_actual_aspect"), "true");
  Set("present_use_actual_aspect", "false");
  dawnrecomp::MovieClosed();  // no letterboxed movie left
  EXPECT_EQ(Flag("present_use_actual_aspect"), "false");
}

struct UntouchedCase {
  const char* resolution;
  const char* fov;
  const char* letterbox;
};

TEST_F(UltrawideTest, LeavesThePresenterAloneOtherwise) {
  for (const UntouchedCase& c : {
           UntouchedCase{"1920x1080", "true", "false"},
           UntouchedCase{"2560x1080", "false", "false"},
           UntouchedCase{"2560x1080", "true", "true"},  // letterboxing set by the user
       }) {
    Set("resolution", c.resolution);
    Set("ultrawide_fov", c.fov);
    Set("present_letterbox", c.letterbox);
    dawnrecomp::MovieOpened(1280, 720);
    EXPECT_EQ(Flag("present_letterbox"), c.letterbox) << c.resolution;
    EXPECT_EQ(Flag("present_use_actual_aspect"), "true") << c.resolution;
    dawnrecomp::MovieClosed();
    EXPECT_EQ(Flag("present_letterbox"), c.letterbox) << c.resolution;
    EXPECT_EQ(Flag("present_use_actual_aspect"), "true") << c.resolution;
  }
}

}  // namespace
