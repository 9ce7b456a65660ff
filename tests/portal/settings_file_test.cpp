// The settings file writer: the lines it writes, what it keeps, and that the
// flag system reads back what it stored.
#include "portal_rex/settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "flag_fixtures.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "unprivileged_child.h"

namespace {

using brightkins::SettingValueText;
using brightkins::StoreSetting;
using brightkins::UpdateSettingsText;
using dawn::test::ReadFileBytes;
using dawn::test::WriteFileBytes;
using rex::cvar::FlagType;

// Tests the settings writer in three layers: editing the text of a file, turning a flag's value
// into TOML, and storing a setting, which touches both the flag and the file on disk. The text
// edits are table rows that give the text before, the section, key and value to set, and the
// complete text expected after, so an unwanted change elsewhere in the text fails as well. The
// storing tests work in a temporary folder with flags registered for them and a captured log. They
// look at the file's exact bytes, above all after a refusal or a failed write, when the old
// content has to survive.
struct UpdateCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

class UpdateSettingsTextTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateSettingsTextTest, GivesTheExpectedText) {
  const UpdateCase& c = GetParam();
  // The result can be empty, which is how a refusal is told. An empty result equals no text at
  // all, so a refused edit fails here too.
  EXPECT_EQ(UpdateSettingsText(c.before, c.section, c.key, c.value), c.after);
}

// The first line with the key is replaced wherever it stands, even under another section. A new
// key goes right below its header, and a missing section is appended after one empty line. The
// written line takes the line end of the text's first line. A trailing comment keeps its column if
// the value leaves room: in "k = 1     # note" the hash is at column 10, so "k = 222" (7
// characters) gets 3 blanks, while k = "abcdef" (12 characters) is past it and gets two.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdateSettingsTextTest,
    ::testing::Values(
        UpdateCase{"empty_file", "", "Graphics", "hd_textures", "false",
                   "[\"Graphics\"]\nhd_textures = false\n"},
        UpdateCase{"crlf_kept", "[\"Game\"]\r\nlanguage = \"auto\"\n", "Game", "language",
                   "\"german\"", "[\"Game\"]\r\nlanguage = \"german\"\r\n"},
        UpdateCase{"lf_chosen_by_first_line", "a = 1\nb = 2\r\n", "X", "b", "3", "a = 1\nb = 3\n"},
        UpdateCase{"last_line_gets_its_end", "[\"X\"]\nk = 1", "X", "k", "2", "[\"X\"]\nk = 2\n"},
        UpdateCase{"blanks_and_indent_normalised", "[X]\n   k=1\n", "X", "k", "2", "[X]\nk = 2\n"},
        UpdateCase{"comment_keeps_its_column", "k = 1     # note\n", "X", "k", "222",
                   "k = 222   # note\n"},
        UpdateCase{"comment_after_two_spaces", "k = 1     # note\n", "X", "k", "\"abcdef\"",
                   "k = \"abcdef\"  # note\n"},
        UpdateCase{"hash_in_quotes_is_value", "k = \"a#b\\\"#c\"\n", "X", "k", "\"d\"",
                   "k = \"d\"\n"},
        UpdateCase{"commented_line_not_replaced", "[\"X\"]\n# k = 1\n", "X", "k", "2",
                   "[\"X\"]\nk = 2\n# k = 1\n"},
        UpdateCase{"key_under_other_section_replaced_in_place", "[\"A\"]\nk = 1\n[\"X\"]\n", "X",
                   "k", "2", "[\"A\"]\nk = 2\n[\"X\"]\n"},
        UpdateCase{"only_first_occurrence", "[A]\nk = 1\n[B]\nk = 1\n", "X", "k", "2",
                   "[A]\nk = 2\n[B]\nk = 1\n"},
        UpdateCase{"unquoted_header_with_trailing_blanks", "[X]  \nother = 1\n", "X", "k", "2",
                   "[X]  \nk = 2\nother = 1\n"},
        UpdateCase{"indented_header_found", "  [ \"X\" ]  # mine\n", "X", "k", "2",
                   "  [ \"X\" ]  # mine\nk = 2\n"},
        UpdateCase{"subtable_is_not_the_section", "[X.sub]\n", "X", "k", "2",
                   "[X.sub]\n\n[\"X\"]\nk = 2\n"},
        UpdateCase{"quoted_key_matched", "\"k\" = 1\n", "X", "k", "2", "k = 2\n"},
        UpdateCase{"header_after_byte_order_mark", "\xEF\xBB\xBF[X]\n", "X", "k", "2",
                   "\xEF\xBB\xBF[X]\nk = 2\n"},
        UpdateCase{"appended_after_empty_line", "[A]\na = 1\n\n", "X", "k", "2",
                   "[A]\na = 1\n\n[\"X\"]\nk = 2\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// A raw break would let one setting start further lines, here a header [Y]. A carriage return
// counts as a break too, and the section and key are checked like the value.
TEST(UpdateSettingsText, RefusesLineBreaksInKeySectionOrValue) {
  EXPECT_FALSE(UpdateSettingsText("", "X", "k", "1\n[Y]"));
  EXPECT_FALSE(UpdateSettingsText("", "X", "k\r", "1"));
  EXPECT_FALSE(UpdateSettingsText("", "X\nY", "k", "1"));
}

// A whole number is taken from the front of the text, so 250ms gives 250, while a double has to
// fit entirely, so 1.5x becomes a quoted string. 4294967295 is the largest 32-bit unsigned value
// and must not pass through a signed type. -0 is written as -0.0 because TOML reads a bare -0 as
// an integer, which has no negative zero. Control characters are escaped, since a TOML basic
// string may not hold them raw.
TEST(SettingValueText, IsAValidTomlValueOfTheFlagsType) {
  const struct {
    FlagType type;
    const char* value;
    const char* text;
  } cases[] = {
      {FlagType::kBool, "yes", "true"},
      {FlagType::kBool, "on", "false"},
      {FlagType::kInt32, "250ms", "250"},
      {FlagType::kInt32, "-5", "-5"},
      {FlagType::kInt32, "two", "\"two\""},
      {FlagType::kUInt32, "4294967295", "4294967295"},
      {FlagType::kDouble, "0.5", "0.5"},
      {FlagType::kDouble, "1", "1"},
      {FlagType::kDouble, "1.5x", "\"1.5x\""},
      {FlagType::kDouble, "1e-9", "1e-09"},
      {FlagType::kDouble, "1e300", "1e+300"},
      {FlagType::kDouble, "-0", "-0.0"},
      {FlagType::kString, "C:\\a \"b\"", "\"C:\\\\a \\\"b\\\"\""},
      {FlagType::kString, "one\ntwo\r\x01\x7f", "\"one\\ntwo\\r\\u0001\\u007F\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingValueText(c.type, c.value), c.text) << c.value;
  }
}

// Registers flags of differing type, range and lifecycle, whose categories become the section
// headers in the file.
class StoreSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<bool>("test_store_bool", "Graphics", true);
    dawn::test::EnsureFlag<std::string>("test_store_text", "Game", "");
    rex::cvar::FlagOptions ranged;
    ranged.range = rex::cvar::Range{0, 10};
    dawn::test::EnsureFlag<std::int32_t>("test_store_range", "Portal", 5, ranged);
    // Set after test_store_range has been registered, so the two flags share the range 0 to 10 and
    // differ in lifecycle. The tests give both the value 11 and expect opposite results.
    ranged.lifecycle = rex::cvar::Lifecycle::kStoredForRestart;
    dawn::test::EnsureFlag<std::int32_t>("test_store_later", "Core", 5, ranged);
    rex::cvar::FlagOptions choices;
    choices.allowed_values = {"a", "b"};
    dawn::test::EnsureFlag<std::string>("test_store_choice", "Game", "a", choices);
  }

  dawn::test::TempDir dir_;
  // Built from dir_, which therefore has to be declared before it. Nothing creates the file here;
  // a test that needs one writes it.
  std::filesystem::path file_ = dir_ / "dawnrecomp.toml";
  dawn::test::LogCapture log_;
};

// A missing file is treated like an empty text. The header is the category the flag was registered
// with.
TEST_F(StoreSettingTest, MissingFileGetsHeaderAndLine) {
  EXPECT_TRUE(StoreSetting(file_, "test_store_bool", "false"));
  EXPECT_EQ(ReadFileBytes(file_), "[\"Graphics\"]\ntest_store_bool = false\n");
  EXPECT_TRUE(log_.Has("info Settings: test_store_bool = false"));
}

// Having no file to write to is not a failure: the call still returns true.
TEST_F(StoreSettingTest, EmptyPathSetsTheFlagOnly) {
  EXPECT_TRUE(StoreSetting({}, "test_store_text", "x"));
  EXPECT_EQ(rex::cvar::GetFlagByName("test_store_text"), "x");
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(StoreSettingTest, RefusalsChangeNeitherFlagNorFile) {
  const std::string original = "# mine\n[\"Portal\"]\ntest_store_range = 5\n";
  WriteFileBytes(file_, original);
  const struct {
    const char* name;
    const char* value;
    const char* log;
  } cases[] = {
      {"no_such_flag", "1", "warning Settings: no setting no_such_flag"},
      {"test_store_choice", "c", "warning Settings: test_store_choice does not take 'c'"},
      {"test_store_choice", "", "warning Settings: test_store_choice does not take ''"},
      {"test_store_range", "11", "warning Settings: test_store_range rejected '11'"},
  };
  for (const auto& c : cases) {
    // Also read for the name that does not exist, so that row compares two answers for an unknown
    // flag.
    const std::string before = rex::cvar::GetFlagByName(c.name);
    EXPECT_FALSE(StoreSetting(file_, c.name, c.value)) << c.name;
    EXPECT_EQ(rex::cvar::GetFlagByName(c.name), before);
    EXPECT_TRUE(log_.Has(c.log)) << c.log;
  }
  // One comparison covers the four refusals, since a write by any of them would have left its
  // value in the file.
  EXPECT_EQ(ReadFileBytes(file_), original);
}

// 11 is outside 0 to 10, so the running flag refuses it and stays at 5. For this lifecycle the
// call still succeeds and the file takes the value.
TEST_F(StoreSettingTest, LifecycleZeroStoresARefusedValueForTheNextStart) {
  EXPECT_TRUE(StoreSetting(file_, "test_store_later", "11"));
  EXPECT_EQ(rex::cvar::GetFlagByName("test_store_later"), "5");
  EXPECT_EQ(ReadFileBytes(file_), "[\"Core\"]\ntest_store_later = 11\n");
}

TEST_F(StoreSettingTest, AFileThatDoesNotParseIsNeverOverwritten) {
  const std::string broken = "[\"Game\"]\ntest_store_text = \"unclosed\nother = 1\n";
  WriteFileBytes(file_, broken);
  const std::string before = rex::cvar::GetFlagByName("test_store_text");
  EXPECT_FALSE(StoreSetting(file_, "test_store_text", "new"));
  EXPECT_EQ(ReadFileBytes(file_), broken);
  EXPECT_EQ(rex::cvar::GetFlagByName("test_store_text"), before);
  EXPECT_TRUE(log_.Has("does not parse (line 2")) << log_.Text();
}

TEST_F(StoreSettingTest, AnUnreadableFileIsNeverOverwritten) {
  WriteFileBytes(file_, "[\"Game\"]\nkept = 1\n");
  ::chmod(file_.c_str(), 0);
  // The child's result: 1 when the setting was stored, 2 when the warning is missing.
  const std::optional<int> outcome = dawn::test::RunUnprivileged(
      [&] {
        // Root could read the file in spite of mode 0, hence the child without privileges. Its
        // findings come back as a number: 0 is right, 2 is a refusal without the warning, 3 is
        // stored and no warning.
        const bool stored = StoreSetting(file_, "test_store_text", "new");
        return (stored ? 1 : 0) | (log_.Has("Settings: cannot read") ? 0 : 2);
      },
      {dir_.path()});
  ::chmod(file_.c_str(), 0644);
  if (!outcome) {
    GTEST_SKIP() << "no unprivileged user to run the check as";
  }
  EXPECT_EQ(*outcome, 0);
  // Readable again because the mode was put back right after the child's run, before the skip
  // could leave the test.
  EXPECT_EQ(ReadFileBytes(file_), "[\"Game\"]\nkept = 1\n");
}

TEST_F(StoreSettingTest, AFolderInPlaceOfTheFileIsRefused) {
  std::filesystem::create_directory(file_);
  EXPECT_FALSE(StoreSetting(file_, "test_store_text", "new"));
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(StoreSettingTest, AFailedWriteReportsFalseAndLeavesTheOldFile) {
  WriteFileBytes(file_, "[\"Game\"]\n");
  // A file-size limit makes the write fail as a full disk would, even as root.
  // Its signal is ignored, or it would end the test binary whenever a write
  // (the test output, when it goes to a file) crosses the limit.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // The new text is longer than 4 bytes, as its header alone takes 9. Lowering the soft limit and
  // leaving the hard one lets the process raise it again without privileges.
  limit.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool stored = StoreSetting(file_, "test_store_text", "new");
  // Lifted before the checks, so that their output is not cut off. The signal's handler comes back
  // after the limit, so no write meets the limit with the default action in force.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(stored);
  EXPECT_EQ(ReadFileBytes(file_), "[\"Game\"]\n");
  EXPECT_TRUE(log_.Has("warning Settings: cannot write " + file_.string() +
                       " (cannot write it (File too large))"))
      << log_.Text();
}

// A new file put in place of the old one would come with default permissions, so 0600 shows that
// the mode was carried over. The temporary file beside it has to be gone afterwards.
TEST_F(StoreSettingTest, TheFileIsReplacedWithItsPermissionsKept) {
  WriteFileBytes(file_, "[\"Game\"]\n");
  ::chmod(file_.c_str(), 0600);
  EXPECT_TRUE(StoreSetting(file_, "test_store_text", "new"));
  struct stat status {};
  ASSERT_EQ(::stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dawnrecomp.toml.tmp"));
}

// The value contains what would be a header and a setting line. With its breaks written as \n and
// \r it remains one string on one line, and test_store_bool gets no line of its own.
TEST_F(StoreSettingTest, ALineBreakInAValueNeverAddsALine) {
  WriteFileBytes(file_, "[\"Game\"]\ntest_store_text = \"old\"\n");
  const std::string value = "x\n[\"Graphics\"]\ntest_store_bool = false\r\n";
  EXPECT_TRUE(StoreSetting(file_, "test_store_text", value));
  EXPECT_EQ(ReadFileBytes(file_),
            "[\"Game\"]\ntest_store_text = \"x\\n[\\\"Graphics\\\"]\\ntest_store_bool = "
            "false\\r\\n\"\n");
}

// The byte E9 at the end is not valid UTF-8, and a TOML file has to be UTF-8, so no string can
// carry it. The text becomes an array of its byte values: c, a and f are 99, 97 and 102, and E9 is
// 233.
TEST_F(StoreSettingTest, ATextThatIsNotUtf8IsStoredAsItsBytes) {
  WriteFileBytes(file_, "[\"Game\"]\n");
  EXPECT_TRUE(StoreSetting(file_, "test_store_text", "caf\xe9"));
  EXPECT_EQ(ReadFileBytes(file_), "[\"Game\"]\ntest_store_text = [99, 97, 102, 233]\n");
}

// The first call has to recognise the indented header and puts its line directly below it, above
// the existing one. The second replaces that existing line, which loses its two leading blanks.
TEST_F(StoreSettingTest, AnIndentedSectionIsNotDuplicated) {
  WriteFileBytes(file_, "  [Game]\n  test_store_choice = \"a\"\n");
  EXPECT_TRUE(StoreSetting(file_, "test_store_text", "one"));
  EXPECT_TRUE(StoreSetting(file_, "test_store_choice", "b"));
  EXPECT_EQ(ReadFileBytes(file_),
            "  [Game]\ntest_store_text = \"one\"\ntest_store_choice = \"b\"\n");
}

}  // namespace
