// Whatever value a flag holds, the settings file that the settings overlay's
// "Save to config" or the settings writer makes of it loads back to that value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flag_fixtures.h"
#include "portal_rex/settings/settings_file.h"
#include "rex/cvar.h"
#include "rex/ui/settings_overlay.h"
#include "temp_dir.h"

namespace {

using dawn::test::TempDir;
using dawn::test::WriteFileBytes;
namespace cvar = rex::cvar;

// The one text flag and the one double flag that each row of Values() is aimed at. SetUp gives
// them the defaults "default" and 2.5, and no row uses either, so a value lost on the way cannot
// pass for one that came back.
constexpr const char* kText = "test_round_text";
constexpr const char* kNumber = "test_round_number";

struct FlagValue {
  const char* flag;
  std::string value;
};

const std::vector<FlagValue>& Values() {
  // The text rows cover quoting, control characters, TOML syntax and bytes that are not valid
  // UTF-8: a lone \xFC, a sequence cut short, an encoded surrogate, an overlong form. The literal
  // after \xA4 is split because the "fe" of "fer" would otherwise be read as more hex digits.
  // Among the numbers, 5e-324 is the smallest positive double and 1.7976931348623157e308 the
  // largest finite one.
  static const std::vector<FlagValue> values = {
      {kText, ""},
      {kText, "line\nbreak"},
      {kText, "crlf\r\nand\rcr"},
      {kText, "quote \" and 'single' and \"\"\" triple"},
      {kText, "back\\slash\\"},
      {kText, "C:\\Users\\x\\figures"},
      {kText, "tab\tbell\x07 del\x7F esc\x1B"},
      {kText, "# not a comment ] [Section]"},
      {kText,
       "K\xC3\xA4"
       "fer \xE2\x80\x99 \xF0\x9F\x90\x89"},
      {kText, "/home/j\xFCrgen/Figur.dump"},
      {kText, "\xFF\xFE"},
      {kText, "cut \xE2\x80"},
      {kText, "surrogate \xED\xA0\x80"},
      {kText, "overlong \xC0\xAF"},
      {kNumber, "0"},
      {kNumber, "-0"},
      {kNumber, "1"},
      {kNumber, "0.1"},
      {kNumber, "1e-9"},
      {kNumber, "1e-300"},
      {kNumber, "-1e-300"},
      {kNumber, "5e-324"},
      {kNumber, "1e300"},
      {kNumber, "-1e300"},
      {kNumber, "1.7976931348623157e308"},
      {kNumber, "123456.789012345"},
      {kNumber, "inf"},
      {kNumber, "-inf"},
  };
  return values;
}

class SettingsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<std::string>(kText, "Round trip", "default");
    dawn::test::EnsureFlag<double>(kNumber, "Round trip", 2.5);
    ResetFlags();
  }

  // As a new start would find them: the defaults, set by no source yet.
  static void ResetFlags() {
    for (const std::string& name : cvar::ListFlags()) {
      // Copied out before UnregisterFlag, because the registration below needs the entry after the
      // registry has dropped it.
      cvar::FlagEntry entry = *cvar::GetFlagInfo(name);
      cvar::UnregisterFlag(name);
      cvar::RegisterFlag(entry);
    }
  }

  // Loads the file at a fresh start and gives the flag's exact value.
  static std::string LoadedValue(const std::filesystem::path& file, const char* flag) {
    // Without this the value set by the test would still be in the flag, and a file that left it
    // out would pass.
    ResetFlags();
    const cvar::LoadReport report = cvar::LoadConfig(file);
    // front() is evaluated only when the expectation fails, that is when problems has an entry.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    return cvar::GetFlagExactText(flag);
  }

  TempDir dir_;
};

TEST_F(SettingsRoundTrip, TheOverlaysFileLoadsBackEveryValue) {
  const auto file = dir_ / "overlay.toml";
  for (const FlagValue& value : Values()) {
    ResetFlags();
    ASSERT_TRUE(cvar::SetFlagByName(value.flag, value.value)) << value.value;
    // The comparison is with what the flag held, not with the text passed in, so a number may be
    // spelled differently from its row.
    const std::string held = cvar::GetFlagExactText(value.flag);
    WriteFileBytes(file, rex::ui::SettingsFileText());
    EXPECT_EQ(LoadedValue(file, value.flag), held) << value.value;
  }
}

TEST_F(SettingsRoundTrip, TheSettingsWritersFileLoadsBackEveryValue) {
  for (const FlagValue& value : Values()) {
    const auto file = dir_ / "writer.toml";
    // StoreSetting starts without a file for each row, so nothing stored for the row before can
    // help or hurt this one.
    std::filesystem::remove(file);
    ResetFlags();
    ASSERT_TRUE(brightkins::StoreSetting(file, value.flag, value.value)) << value.value;
    const std::string held = cvar::GetFlagExactText(value.flag);
    EXPECT_EQ(LoadedValue(file, value.flag), held) << value.value;
  }
}

TEST_F(SettingsRoundTrip, TheSettingsWriterRefusesNaN) {
  for (const char* nan : {"nan", "-nan", "NAN", "nan(1)"}) {
    EXPECT_FALSE(brightkins::StoreSetting(dir_ / "writer.toml", kNumber, nan)) << nan;
  }
  // A refusal must leave no trace: the flag keeps its default and no file is created, not even an
  // empty one.
  EXPECT_EQ(cvar::GetFlagExactText(kNumber), "2.5");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "writer.toml"));
}

}  // namespace
