// Start-up defaults against what the user set: the two ways of setting a default.
#include <gtest/gtest.h>

#include "dawnrecomp_app.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "temp_dir.h"

// Checks how program defaults combine with values given by a settings file or command line, and
// which numbers floating flags accept. The flag registry is shared by the whole process, so the
// default tests first call GiveSources to put the four integer flags back to a known state. Each
// then applies a setter and reads the result back as text through the registry.
REX_DEFINE_FLAG(std::int32_t, test_rate_a, 0, "Test", "");
REX_DEFINE_FLAG(std::int32_t, test_rate_b, 0, "Test", "");
REX_DEFINE_FLAG(std::int32_t, test_rate_c, 0, "Test", "");
REX_DEFINE_FLAG(std::int32_t, test_rate_d, 0, "Test", "");

namespace dawnrecomp {
namespace {

using Setter = void (*)(std::string_view, std::string_view);

// a: not given; b: the settings file gives its default; c: the settings file
// gives another value; d: the command line gives its default.
void GiveSources() {
  for (const char* name : {"test_rate_a", "test_rate_b", "test_rate_c", "test_rate_d"}) {
    // Copied by value, because the entry has to outlive its removal from the registry to be
    // registered again.
    rex::cvar::FlagEntry entry = *rex::cvar::GetFlagInfo(name);
    rex::cvar::UnregisterFlag(name);
    rex::cvar::RegisterFlag(entry);
  }
  dawn::test::TempDir dir;
  dawn::test::WriteFileBytes(dir / "s.toml", "[Test]\ntest_rate_b = 0\ntest_rate_c = 30\n");
  rex::cvar::LoadConfig(dir / "s.toml");
  const char* argv[] = {"dawnrecomp", "--test_rate_d=0"};
  // The count includes the program name, so one real argument is passed.
  rex::cvar::Init(2, argv);
}

TEST(StartupDefaults, SetDefaultAndSetDefaultIfUnset) {
  struct Case {
    const char* label;
    Setter setter;
    const char* a;
    const char* b;
    const char* c;
    const char* d;
  } cases[] = {
      {"SetDefault", &DawnrecompApp::SetDefault, "60", "60", "30", "60"},
      {"SetDefaultIfUnset", &DawnrecompApp::SetDefaultIfUnset, "60", "0", "30", "0"},
  };
  // With SetDefault, b and d go from 0 to 60, since a given value equal to the default doesn't
  // hold it back; c stays 30. SetDefaultIfUnset leaves b and d at 0 because they were given.
  for (const Case& c : cases) {
    GiveSources();
    for (const char* name : {"test_rate_a", "test_rate_b", "test_rate_c", "test_rate_d"}) {
      c.setter(name, "60");
    }
    EXPECT_EQ(rex::cvar::GetFlagByName("test_rate_a"), c.a) << c.label;
    EXPECT_EQ(rex::cvar::GetFlagByName("test_rate_b"), c.b) << c.label;
    EXPECT_EQ(rex::cvar::GetFlagByName("test_rate_c"), c.c) << c.label;
    EXPECT_EQ(rex::cvar::GetFlagByName("test_rate_d"), c.d) << c.label;
  }
}

TEST(StartupDefaults, RefusedAndUnknownFlagsAreSurvived) {
  GiveSources();
  // Capture starts after GiveSources, so the counts below cover only the two setter calls.
  dawn::test::LogCapture log;
  DawnrecompApp::SetDefault("test_rate_a", "not a number");
  DawnrecompApp::SetDefaultIfUnset("no_such_flag", "1");
  EXPECT_EQ(rex::cvar::GetFlagByName("test_rate_a"), "0");
  EXPECT_EQ(log.Lines("warning Could not set test_rate_a to not a number"), 1) << log.Text();
  EXPECT_EQ(log.Lines("warning Could not set no_such_flag to 1"), 1) << log.Text();
}

// Every floating flag with a range keeps its value for what is no number in it.
TEST(FloatingFlags, TakeOnlyNumbersInTheirRange) {
  struct Case {
    const char* flag;
    const char* inside;
  } cases[] = {{"ui_scale", "2"}, {"portal_speaker_volume", "0.5"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rex::cvar::SetFlagByName(c.flag, c.inside)) << c.flag;
    // Read back instead of comparing with the literal, so the check doesn't depend on how the flag
    // formats numbers.
    const std::string kept = rex::cvar::GetFlagByName(c.flag);
    // NaN compares false with both bounds, so a plain below-or-above test would let it through.
    for (const char* nonsense : {"nan", "-nan", "inf", "-inf", "-5", "1e300"}) {
      EXPECT_FALSE(rex::cvar::SetFlagByName(c.flag, nonsense)) << c.flag << " " << nonsense;
      EXPECT_EQ(rex::cvar::GetFlagByName(c.flag), kept) << c.flag << " " << nonsense;
    }
  }
}

TEST(OverlayScale, OnlySaneScalesReachImGui) {
  struct Case {
    const char* text;
    float scale;
  } cases[] = {{"1.5", 1.5f}, {"1.5x", 1.5f}, {"", 1.5f},    {"nan", 1.5f},
               {"inf", 1.5f}, {"0", 1.5f},    {"100", 1.5f}, {"2", 2.0f}};
  rex::cvar::SetFlagByName("ui_scale", "1.5");
  for (const Case& c : cases) {
    // The result is ignored because refusal is expected for some rows. An accepted value carries
    // over to later rows, so "2" must come last.
    rex::cvar::SetFlagByName("ui_scale", c.text);
    EXPECT_EQ(DawnrecompApp::OverlayScale(), c.scale) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace dawnrecomp
