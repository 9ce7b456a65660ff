/*
 * Checks the flag registry from four sides: how text becomes a value, which source wins, what a
 * settings file may contain, and what a snapshot restores. The flags defined at the top are shared
 * by the fixture's tests, which push values through the command line, environment, settings file
 * or direct setters and then read back text and source. Because the registry is global to the
 * process, each fixture test starts and ends by registering these flags anew, and flags added
 * inside a test are unregistered there. Environment variables set by a test are also removed by
 * it.
 */
#include "rex/cvar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

REX_DEFINE_FLAG(bool, test_bool, false, "Test", "a bool");
// Both bounds of the range matter below: 101 and -1 are refused and leave 7 in place.
REX_DEFINE_FLAG(std::int32_t, test_int, 7, "Test", "an int", {.range = rex::cvar::Range{0, 100}});
REX_DEFINE_FLAG(double, test_double, 1.0, "Test", "a double");
// A value must match one of the allowed texts exactly, including case: "usb" is taken, "USB" is
// refused.
REX_DEFINE_FLAG(std::string, test_mode, "software", "Test", "a string with allowed values",
                {.allowed_values = {"software", "usb", "none"},
                 .lifecycle = rex::cvar::Lifecycle::kStartOnly});
REX_DEFINE_FLAG(std::string, test_text, "", "Other", "a free string");

namespace rex::cvar {
namespace {

using dawn::test::TempDir;
using dawn::test::WriteFileBytes;

// Every test starts from the defaults, as a new process would.
class FlagTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Registering a flag again puts its value and source back to the default, which merely setting
  // the default text would not do, since that would record the program as the source.
  static void Reset() {
    for (const char* name : {"test_bool", "test_int", "test_double", "test_mode", "test_text"}) {
      // The entry is copied by value before the flag is unregistered, because the same entry is
      // needed to register it again.
      FlagEntry entry = *GetFlagInfo(name);
      UnregisterFlag(name);
      RegisterFlag(entry);
    }
  }
};

// Pins down how lenient each type is. A bool takes any of these texts but is true only for "1",
// "yes" and "true", so "TRUE" and "on" succeed and yield false. An int reads its leading digits
// ("42abc" gives 42), while a double refuses trailing text ("2x") but accepts a leading space.
// Doubles are shown with six decimals.
TEST_F(FlagTest, ValueTextRules) {
  struct Case {
    const char* flag;
    const char* text;
    bool taken;
    const char* shown;
  } cases[] = {
      {"test_bool", "1", true, "true"},        {"test_bool", "yes", true, "true"},
      {"test_bool", "true", true, "true"},     {"test_bool", "TRUE", true, "false"},
      {"test_bool", "on", true, "false"},      {"test_double", "0.25", true, "0.250000"},
      {"test_double", "", false, "1.000000"},  {"test_double", "2x", false, "1.000000"},
      {"test_double", " 3", true, "3.000000"}, {"test_int", "42abc", true, "42"},
      {"test_int", "abc", false, "7"},         {"test_int", "101", false, "7"},
      {"test_int", "-1", false, "7"},          {"test_mode", "usb", true, "usb"},
      {"test_mode", "USB", false, "software"}, {"test_text", "a b\tc", true, "a b\tc"},
  };
  for (const Case& c : cases) {
    // Without this, a refused value would show what the previous case left behind: the empty text
    // for test_double must show 1.000000, not the 0.25 set just before.
    Reset();
    EXPECT_EQ(SetFlagByName(c.flag, c.text), c.taken) << c.flag << " = '" << c.text << "'";
    EXPECT_EQ(GetFlagByName(c.flag), c.shown) << c.flag << " = '" << c.text << "'";
  }
  EXPECT_FALSE(SetFlagByName("no_such_flag", "1"));
  // An unknown name reads as empty text, the same as a string flag that is empty, so only
  // GetFlagInfo tells the two apart.
  EXPECT_EQ(GetFlagByName("no_such_flag"), "");
}

TEST_F(FlagTest, InfoAndStorage) {
  const auto info = GetFlagInfo("test_mode");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, FlagType::kString);
  EXPECT_EQ(info->category, "Test");
  EXPECT_EQ(info->default_value, "software");
  EXPECT_EQ(info->lifecycle, Lifecycle::kStartOnly);
  EXPECT_EQ(GetFlagInfo("test_double")->default_value, "1.000000");
  EXPECT_FALSE(GetFlagInfo("no_such_flag"));
  // A set by name must reach the typed storage behind FLAGS_test_int, which code reads directly
  // without going through the registry.
  SetFlagByName("test_int", "12");
  EXPECT_EQ(FLAGS_test_int.Get(), 12);
}

// The sources are read from strongest to weakest, so the result cannot come from the last writer
// winning. For test_int the command line gives 50, the environment 40 and the file 30, and 50
// stays. For test_double the environment's 4.5 holds against the file's 2.5.
TEST_F(FlagTest, PrecedenceOfSources) {
  TempDir dir;
  const auto config = dir / "dawnrecomp.toml";
  // The section name does not select the flag: test_bool and test_text are found under
  // "Elsewhere", though their categories are "Test" and "Other". A key without a flag is not
  // reported as a problem.
  WriteFileBytes(config,
                 "[Test]\ntest_int = 30\ntest_double = 2.5\n\n[\"Elsewhere\"]\ntest_text = "
                 "\"from file\" # a comment\ntest_bool = true\nunknown_key = 3\n");
  setenv("PRECEDENCE_TEST_DOUBLE", "4.5", 1);
  setenv("PRECEDENCE_TEST_INT", "40", 1);
  // A bool followed by a separate word takes that word as its value, so "false" here is no
  // positional argument.
  const char* argv[] = {"program", "--test_int=50", "--test_bool", "false"};
  EXPECT_TRUE(Init(4, argv).problems.empty());
  EXPECT_TRUE(ApplyEnvironment("PRECEDENCE_").problems.empty());
  EXPECT_TRUE(LoadConfig(config).problems.empty());
  unsetenv("PRECEDENCE_TEST_DOUBLE");
  unsetenv("PRECEDENCE_TEST_INT");

  EXPECT_EQ(GetFlagByName("test_int"), "50");
  EXPECT_EQ(GetFlagSource("test_int"), Source::kCommandLine);
  EXPECT_EQ(GetFlagByName("test_double"), "4.500000");
  EXPECT_EQ(GetFlagSource("test_double"), Source::kEnvironment);
  EXPECT_EQ(GetFlagByName("test_text"), "from file");
  EXPECT_EQ(GetFlagSource("test_text"), Source::kSettingsFile);
  EXPECT_EQ(GetFlagByName("test_bool"), "false");
  EXPECT_EQ(GetFlagSource("test_bool"), Source::kCommandLine);
  EXPECT_EQ(GetFlagSource("test_mode"), Source::kDefault);

  // A source set the bool to its default: it is no longer unset, yet not non-default.
  EXPECT_FALSE(HasNonDefaultValue("test_bool"));
  EXPECT_TRUE(HasNonDefaultValue("test_int"));
  // The program outranks every source.
  EXPECT_TRUE(SetFlagByName("test_int", "9"));
  EXPECT_EQ(GetFlagSource("test_int"), Source::kProgram);
}

// A bool followed by another option counts as true, whereas the other flags take the next argument
// as their value. The refused "x" leaves test_int at 7.
TEST_F(FlagTest, CommandLineForms) {
  const char* argv[] = {"program",    "--test_text", "two words",  "--test_bool",
                        "--test_int", "x",           "positional", "--unknown=1"};
  const LoadReport report = Init(8, argv);
  EXPECT_EQ(GetFlagByName("test_text"), "two words");
  EXPECT_EQ(GetFlagByName("test_bool"), "true");
  EXPECT_EQ(GetFlagByName("test_int"), "7");
  // The positional argument and the refused value; the unknown flag waits for its flag.
  EXPECT_EQ(report.problems.size(), 2u);
  const std::vector<std::string> unclaimed = ListUnclaimedCommandLineFlags();
  EXPECT_NE(std::ranges::find(unclaimed, "unknown"), unclaimed.end());
}

// A flag registered after the sources were read (a key bind) takes their values
// in the usual precedence.
TEST_F(FlagTest, LateFlagsTakeTheValuesGivenBeforeThem) {
  TempDir dir;
  WriteFileBytes(dir / "late.toml", "[Binds]\nlate_file = \"F2\"\nlate_both = \"F3\"\n");
  const char* argv[] = {"program", "--late_both=F9", "--late_line", "F5"};
  Init(4, argv);
  // The variable name is the prefix plus the flag name in upper case: "LATE_" and "late_env" give
  // LATE_LATE_ENV.
  setenv("LATE_LATE_ENV", "Home", 1);
  ApplyEnvironment("LATE_");
  LoadConfig(dir / "late.toml");

  struct Case {
    const char* name;
    const char* value;
    Source source;
  } cases[] = {
      {"late_file", "F2", Source::kSettingsFile}, {"late_both", "F9", Source::kCommandLine},
      {"late_line", "F5", Source::kCommandLine},  {"late_env", "Home", Source::kEnvironment},
      {"late_none", "F1", Source::kDefault},
  };
  // Each storage is allocated on its own, so its address stays the same when the vector grows. The
  // registered entries refer to these storages and must be unregistered before the vector goes out
  // of scope.
  std::vector<std::unique_ptr<FlagStorage<std::string>>> storages;
  for (const Case& c : cases) {
    storages.push_back(std::make_unique<FlagStorage<std::string>>("F1"));
    ASSERT_TRUE(
        RegisterFlag(MakeFlagEntry<std::string>(c.name, "Binds", "late", *storages.back(), "F1")));
    EXPECT_EQ(GetFlagByName(c.name), c.value) << c.name;
    EXPECT_EQ(GetFlagSource(c.name), c.source) << c.name;
  }
  unsetenv("LATE_LATE_ENV");
  for (const Case& c : cases) {
    UnregisterFlag(c.name);
  }
  const std::vector<std::string> unclaimed = ListUnclaimedCommandLineFlags();
  // Registering the flag claimed its command line value, and unregistering it does not put the
  // name back on the list.
  EXPECT_EQ(std::ranges::find(unclaimed, "late_both"), unclaimed.end());
}

// A file that does not parse is dropped whole: test_int = 30 stands on a valid line before the
// error, yet 7 remains. A file that parses but holds a refused value loses just that entry, so
// test_int = 5 after the bad test_mode is still taken. A missing file is no problem at all.
TEST_F(FlagTest, BrokenSettingsFilesAreReportedAndSurvived) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* text;
    const char* problem_part;
  } cases[] = {
      {"truncated.toml", "[Test]\ntest_int = 30\ntest_text = \"open", ":3 does not parse"},
      {"bad value.toml", "[Test]\ntest_int = 30\ntest_text = what\n", ":3 does not parse"},
      {"D\xC3\xA4mmerung.toml", "[Test\n", ":1 does not parse"},
  };
  for (const Case& c : cases) {
    Reset();
    const auto path = dir / c.name;
    WriteFileBytes(path, c.text);
    const LoadReport report = LoadConfig(path);
    ASSERT_EQ(report.problems.size(), 1u) << c.name;
    // The message must carry the full path and the line of the error, also for names with a space
    // or non-ASCII bytes.
    EXPECT_NE(report.problems[0].find(path.string() + c.problem_part), std::string::npos)
        << report.problems[0];
    EXPECT_EQ(GetFlagByName("test_int"), "7") << "nothing of a broken file is taken";
  }
  Reset();
  WriteFileBytes(dir / "refused.toml", "[Test]\ntest_mode = \"hdmi\"\ntest_int = 5\n");
  const LoadReport report = LoadConfig(dir / "refused.toml");
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("refused.toml:2"), std::string::npos) << report.problems[0];
  EXPECT_EQ(GetFlagByName("test_int"), "5");
  EXPECT_TRUE(LoadConfig(dir / "missing.toml").problems.empty());
}

// Only a regular file is read; anything else in its place is named with the
// reason and the defaults stay. A pipe must not stall the start.
TEST_F(FlagTest, WhatIsNoReadableSettingsFileSaysWhy) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.toml");
  // Opening a pipe for reading normally blocks until a writer appears, and this one has none, so
  // the file type has to be checked without a blocking open.
  ASSERT_EQ(mkfifo((dir / "pipe.toml").c_str(), 0600), 0);
  WriteFileBytes(dir / "locked.toml", "[Test]\ntest_int = 30\n");
  ASSERT_EQ(chmod((dir / "locked.toml").c_str(), 0), 0);
  struct Case {
    const char* name;
    const char* problem;
  };
  std::vector<Case> cases = {
      {"folder.toml", " is a folder, not a settings file; the settings are the defaults"},
      {"pipe.toml", " is not a regular file; the settings are the defaults"},
  };
  // Root can read a file whatever its permission bits say, so the locked case would produce no
  // problem there.
  if (geteuid() != 0) {
    cases.push_back({"locked.toml",
                     " cannot be read (Permission denied); the settings are the "
                     "defaults"});
  }
  for (const Case& c : cases) {
    const LoadReport report = LoadConfig(dir / c.name);
    ASSERT_EQ(report.problems.size(), 1u) << c.name;
    EXPECT_EQ(report.problems[0], "Settings: " + (dir / c.name).string() + c.problem);
    EXPECT_EQ(GetFlagByName("test_int"), "7");
  }
}

// The sources run from weakest to strongest here, so each one really changes the value and must
// trigger exactly one call. A source outranked by an earlier one would change nothing.
TEST_F(FlagTest, ChangeCallbacksFireOnEveryChangePath) {
  std::vector<std::string> seen;
  RegisterChangeCallback("test_text", [&seen](std::string_view name, std::string_view value) {
    seen.push_back(std::string(name) + "=" + std::string(value));
  });
  TempDir dir;
  WriteFileBytes(dir / "c.toml", "test_text = \"file\"\n");
  LoadConfig(dir / "c.toml");
  setenv("CALLBACK_TEST_TEXT", "env", 1);
  ApplyEnvironment("CALLBACK_");
  unsetenv("CALLBACK_TEST_TEXT");
  const char* argv[] = {"program", "--test_text=line"};
  Init(2, argv);
  SetFlagByName("test_text", "program");
  SetFlagByName("test_text", "program");  // no change, no call
  EXPECT_EQ(seen, (std::vector<std::string>{"test_text=file", "test_text=env", "test_text=line",
                                            "test_text=program"}));
}

TEST_F(FlagTest, ASnapshotPutsBackValuesSourcesCallbacksAndLaterFlags) {
  SetFlagByName("test_int", "9");
  int before_calls = 0;
  RegisterChangeCallback("test_text",
                         [&before_calls](std::string_view, std::string_view) { ++before_calls; });
  // Taken after test_int became 9 and the first callback was registered, so both belong to the
  // restored state, while everything below is undone.
  const FlagSnapshot snapshot;

  FLAGS_test_double.Set(0.1);  // written past the registry, still restored
  SetFlagByName("test_int", "11");
  const char* argv[] = {"program", "--test_text=line", "--test_later=5"};
  Init(3, argv);
  int after_calls = 0;
  RegisterChangeCallback("test_text",
                         [&after_calls](std::string_view, std::string_view) { ++after_calls; });
  // Outlives the test, so a failed check cannot leave the registry pointing at it.
  static FlagStorage<std::int32_t> later_storage(3);
  RegisterFlag(MakeFlagEntry<std::int32_t>("test_later", "Test", "", later_storage, 3));
  ASSERT_EQ(GetFlagByName("test_later"), "5");
  snapshot.Restore();

  // The exact text is "1" where GetFlagByName would give "1.000000".
  EXPECT_EQ(GetFlagExactText("test_double"), "1");
  EXPECT_EQ(GetFlagByName("test_int"), "9");
  EXPECT_EQ(GetFlagSource("test_int"), Source::kProgram);
  EXPECT_EQ(GetFlagByName("test_text"), "");
  EXPECT_EQ(GetFlagSource("test_text"), Source::kDefault);
  // A flag registered after the snapshot stays registered but falls back to its own default: the 5
  // came from a command line that the restore has forgotten.
  EXPECT_EQ(GetFlagByName("test_later"), "3");
  EXPECT_EQ(ListUnclaimedCommandLineFlags(), std::vector<std::string>{});
  SetFlagByName("test_text", "program");
  // The restore itself changes test_text from "line" to empty without calling this callback,
  // otherwise the count would be 3.
  EXPECT_EQ(before_calls, 2);  // the command line's change, then this one
  EXPECT_EQ(after_calls, 0);
  UnregisterFlag("test_later");
}

TEST(FlagSnapshotTest, ARestoredFlagRunsItsOwnChangeHook) {
  static int hook_calls = 0;
  static FlagStorage<bool> storage(false);
  // Static variables outlive the test body, so the count is cleared in case the test is repeated
  // in one process.
  hook_calls = 0;
  RegisterFlag(MakeFlagEntry<bool>("test_hooked", "Test", "", storage, false,
                                   {.on_change = [] { ++hook_calls; }}));
  const FlagSnapshot snapshot;
  SetFlagByName("test_hooked", "true");
  snapshot.Restore();
  snapshot.Restore();  // nothing changed: no call
  EXPECT_EQ(GetFlagByName("test_hooked"), "false");
  // One call for the set to true and one for the first restore back to false. A flag's own hook
  // thus runs on restore, unlike the callbacks registered by name.
  EXPECT_EQ(hook_calls, 2);
  UnregisterFlag("test_hooked");
}

}  // namespace
}  // namespace rex::cvar
