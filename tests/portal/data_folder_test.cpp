/*
 * Runs the choice of the data folder and the move into it against real files below a temporary
 * home. The pointer file, or else the documents folder, gives the root, and the root plus the
 * title gives the target. A start-up then uses a target that is already there, copies the old
 * folder to it, or creates it empty. The copy grows in a staging folder beside the target and is
 * renamed at the end, so a failed copy leaves the old folder in use. Notices and warnings wait in
 * the program until a test takes them.
 */
#include "portal/data_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "files_test_support.h"
#include "temp_dir.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using dawn::test::ReadFileBytes;
using dawn::test::WriteFileBytes;
using ::testing::EndsWith;
using ::testing::StartsWith;

using dawn::test::kTestSeriesNames;

// Every regular file below folder: relative path -> contents.
std::map<std::string, std::string> ReadTree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Throws when folder is missing, which fails the test. Linked folders are not entered, but a
  // link to a file counts as a regular file. Empty folders leave no entry, so tests that care
  // about them check separately.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // Relative keys let two trees in different places compare equal when names and contents
      // match.
      files[entry.path().lexically_relative(folder).string()] = ReadFileBytes(entry.path());
    }
  }
  return files;
}

// A home folder of its own, no XDG variables, and the SDK's path flags empty.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first in a test: the expected paths below are built from home(), so the code
    // under test must see the same home.
    dawn::test::IsolateDataFolders(env_, home());
    // Throws away a notice left by an earlier test, since the text outlives the fixture.
    TakeDataFolderNotice();
  }

  // Goes in with the SDK's choice and comes back with the folders to use. A test that does not
  // look at the cache passes an empty path for it.
  struct Paths {
    fs::path user_data;
    fs::path cache;
  };
  // One start-up: the SDK's paths before, the ones to use after.
  static Paths Start(Paths paths, std::string_view title = "Dawnrise") {
    // Both paths are changed in place. Start took its own copy, so the caller's values stay
    // available for comparison.
    UseSharedDataFolder(paths.user_data, paths.cache, title, dawn::test::SettingsSchemaFlagSet());
    return paths;
  }

  fs::path home() const { return temp_ / "home"; }
  fs::path default_root() const { return home() / "Documents" / "Brightkins"; }
  // Holds as long as XDG_CONFIG_HOME is unset; a test that sets it has to expect another place.
  fs::path pointer_file() const { return home() / ".config" / "Brightkins" / "data-folder.txt"; }
  // Where the SDK puts the user data by default: an old per-game folder.
  fs::path old_folder() const { return home() / ".local" / "share" / "dawnrecomp"; }

  // Three files of 1000 + 512 + 24 = 1536 bytes at different depths, plus an empty folder. Tests
  // rely on these counts, and on there being a second file to fail on.
  void WriteOldGameData() {
    WriteFileBytes(old_folder() / "settings.bin", std::string(1000, 's'));
    WriteFileBytes(old_folder() / "figures" / "Dawnrise" / "Spark.dump", std::string(512, 'f'));
    WriteFileBytes(old_folder() / "cache" / "shader.bin", std::string(24, 'c'));
    fs::create_directories(old_folder() / "empty");
  }

  // Declared before env_, so it is destroyed after it: the folder outlasts the environment that
  // was pointed into it.
  dawn::test::TempDir temp_;
  dawn::test::ScopedEnvironment env_;
};

// --- where the folders are -------------------------------------------------

struct DocumentsCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Functions rather than plain values, because the cases are built before a fixture exists and
  // the temporary home is not known until then.
  std::function<void(const fs::path& home, dawn::test::ScopedEnvironment&)> arrange;
  std::function<fs::path(const fs::path& home)> expected;
};

// GoogleTest finds this by argument lookup and prints the name in its messages; without it the raw
// bytes of the struct would be shown.
void PrintTo(const DocumentsCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

// DataFolderTest already derives from Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in Test a second time.
class DocumentsFolderTest : public DataFolderTest,
                            public ::testing::WithParamInterface<DocumentsCase> {};

TEST_P(DocumentsFolderTest, FollowsTheDesktopThenHome) {
  // Must run before the lookups, which read the environment and the files as they are at the call.
  GetParam().arrange(home(), env_);
  EXPECT_EQ(DocumentsFolder(), GetParam().expected(home()));
  EXPECT_EQ(DefaultDataRoot(), GetParam().expected(home()) / "Brightkins");
}

// Covers the sources one by one: the environment variable, the desktop's user-dirs file, Documents
// in the home folder, and Documents in the current folder when there is no home.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentsFolderTest,
    ::testing::Values(DocumentsCase{"NothingSetGivesHomeDocuments",
                                    [](const fs::path&, dawn::test::ScopedEnvironment&) {},
                                    [](const fs::path& home) { return home / "Documents"; }},
                      DocumentsCase{"NoHomeGivesDotDocuments",
                                    [](const fs::path&, dawn::test::ScopedEnvironment& env) {
                                      env.Unset("HOME");
                                    },
                                    [](const fs::path&) { return fs::path(".") / "Documents"; }},
                      DocumentsCase{"EnvironmentVariable",
                                    [](const fs::path&, dawn::test::ScopedEnvironment& env) {
                                      env.Set("XDG_DOCUMENTS_DIR", "/srv/docs");
                                    },
                                    [](const fs::path&) { return fs::path("/srv/docs"); }},
                      DocumentsCase{"UserDirsFileWithHome",
                                    [](const fs::path& home, dawn::test::ScopedEnvironment&) {
                                      // The comment and the desktop entry have to be passed over,
                                      // $HOME replaced, and the space in the folder name kept.
                                      WriteFileBytes(
                                          home / ".config" / "user-dirs.dirs",
                                          "# written by the desktop\n"
                                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                          "XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"\n");
                                    },
                                    [](const fs::path& home) { return home / "Meine Dokumente"; }},
                      DocumentsCase{"UserDirsFileInConfigHomeWithAbsolutePath",
                                    [](const fs::path& home, dawn::test::ScopedEnvironment& env) {
                                      env.Set("XDG_CONFIG_HOME", (home / "cfg").string());
                                      // The file holds a backslash before each inner quote. Those
                                      // quotes belong to the path and must not end the value; the
                                      // backslashes are removed.
                                      WriteFileBytes(
                                          home / "cfg" / "user-dirs.dirs",
                                          "XDG_DOCUMENTS_DIR=\"/data/my \\\"docs\\\"\"\n");
                                    },
                                    [](const fs::path&) { return fs::path("/data/my \"docs\""); }},
                      DocumentsCase{"RelativeUserDirsValueIsIgnored",
                                    [](const fs::path& home, dawn::test::ScopedEnvironment&) {
                                      // The value starts with neither $HOME nor a slash, so the
                                      // lookup goes on to the home folder as if the entry were
                                      // missing.
                                      WriteFileBytes(home / ".config" / "user-dirs.dirs",
                                                     "XDG_DOCUMENTS_DIR=\"Documents2\"\n");
                                    },
                                    [](const fs::path& home) { return home / "Documents"; }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DataFolderTest, PointerFileLiesInTheRoamingConfigFolder) {
  EXPECT_EQ(DataFolderPointerFile(), pointer_file());
  env_.Set("XDG_CONFIG_HOME", "/etc/xdg-user");
  EXPECT_EQ(DataFolderPointerFile(), fs::path("/etc/xdg-user/Brightkins/data-folder.txt"));
  env_.Unset("XDG_CONFIG_HOME");
  env_.Unset("HOME");
  // With neither variable set there is no place for the pointer file, and an empty path says so.
  // WriteDataFolder returns false in the same state.
  EXPECT_EQ(DataFolderPointerFile(), fs::path());
}

struct PointerCase {
  const char* name;
  std::string contents;
  std::string expected;  // empty: the default root
};

void PrintTo(const PointerCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class ReadDataFolderTest : public DataFolderTest,
                           public ::testing::WithParamInterface<PointerCase> {};

TEST_P(ReadDataFolderTest, TakesTheFirstLine) {
  WriteFileBytes(pointer_file(), GetParam().contents);
  // The default root depends on the fixture's home, so the table marks it with an empty string and
  // it is filled in here.
  const fs::path expected =
      GetParam().expected.empty() ? default_root() : fs::path(GetParam().expected);
  EXPECT_EQ(ReadDataFolder(), expected);
}

// A leading UTF-8 byte order mark, trailing blanks and the line end are cut off; other bytes stay
// as they are. When nothing is left, the default root is used. In new cases, a hex escape swallows
// following characters that are hex digits, so text beginning with a to f or a digit needs its own
// literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDataFolderTest,
    ::testing::Values(PointerCase{"MarkPathCrLf", "\xEF\xBB\xBF/mnt/games/Brightkins\r\n",
                                  "/mnt/games/Brightkins"},
                      PointerCase{"OnlyTheFirstLineCounts", "/a/b \t\r\n/c/d\r\n", "/a/b"},
                      PointerCase{"Utf8Path", "/home/j\xC3\xBCrgen/Sp\xC3\xA4le\n",
                                  "/home/j\xC3\xBCrgen/Sp\xC3\xA4le"},
                      PointerCase{"OnlyTheMark", "\xEF\xBB\xBF", ""},
                      PointerCase{"OnlyBlanks", " \t \r\n", ""}, PointerCase{"Empty", "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A relative root would depend on where the program was started, the root
// folder would fill the top of the drive, and a file is no folder: each gives
// the default root and a warning naming the pointer's text.
TEST_F(DataFolderTest, PointerToARelativePathTheRootOrAFileIsRefused) {
  WriteFileBytes(temp_ / "a file", "not a folder");
  struct Case {
    std::string line;
    std::string warning_part;
  };
  // The last entry is the root in another spelling, which a plain comparison with "/" would miss.
  const std::vector<Case> cases = {
      {"games/Brightkins", "names the relative path 'games/Brightkins'; only an absolute path"},
      {(temp_ / "a file").string(), (temp_ / "a file").string() + " (named by "},
      {"/", "names the root folder '/'; a folder of the root is needed"},
      {"//.", "names the root folder '//.'"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(pointer_file(), c.line + "\r\n");
    EXPECT_EQ(ReadDataFolder(), default_root()) << c.line;
    // Taking the warnings also empties the list, so the count of one holds for each case.
    // ReadDataFolder itself has to raise the warning, as no start-up runs here.
    const std::vector<std::string> warnings = TakeDataFolderWarnings();
    ASSERT_EQ(warnings.size(), 1u) << c.line;
    EXPECT_THAT(warnings[0], ::testing::HasSubstr(c.warning_part));
    EXPECT_THAT(warnings[0], EndsWith(default_root().string()));
  }
  TakeDataFolderNotice();
}

// A pointer naming a folder inside the old per-game folder would copy the
// folder into itself: refused, nothing moves, no note in the live folder.
TEST_F(DataFolderTest, ATargetInsideTheOldFolderIsRefused) {
  WriteOldGameData();
  // Taken before the start-up, because the comparison has to show that the old folder gained no
  // file.
  const auto before = ReadTree(old_folder());
  WriteFileBytes(pointer_file(), (old_folder() / "shared").string() + "\r\n");
  const Paths paths = Start({old_folder(), old_folder() / "cache"});
  EXPECT_EQ(paths.user_data, old_folder());
  EXPECT_EQ(paths.cache, old_folder() / "cache");
  EXPECT_EQ(ReadTree(old_folder()), before) << "no note, no staging folder";
  EXPECT_THAT(TakeDataFolderNotice(),
              ::testing::HasSubstr(
                  "(the target " + (old_folder() / "shared" / "Dawnrise").string() +
                  " lies inside " + old_folder().string() + "); the old folder stays in use"));

  // The nesting the other way round: the source lies inside the target. The target also exists,
  // yet the message is about nesting, so that check comes before the one for an existing target.
  const CopyResult inside = CopyDataFolder(old_folder() / "figures", old_folder(), {});
  EXPECT_FALSE(inside.ok);
  EXPECT_THAT(inside.error, EndsWith(" lies inside the target " + old_folder().string()));
  EXPECT_EQ(ReadTree(old_folder()), before);
}

TEST_F(DataFolderTest, MissingPointerFileGivesTheDefaultRoot) {
  EXPECT_EQ(ReadDataFolder(), default_root());
}

TEST_F(DataFolderTest, WriteDataFolderWritesTheRootOrRemovesTheFile) {
  ASSERT_TRUE(WriteDataFolder(temp_ / "elsewhere"));
  // The mark and the line end are part of the format written; the next check reads the same file
  // back to the plain path.
  EXPECT_EQ(ReadFileBytes(pointer_file()),
            "\xEF\xBB\xBF" + (temp_ / "elsewhere").string() + "\r\n");
  EXPECT_EQ(ReadDataFolder(), temp_ / "elsewhere");

  // The default root is stored as no file at all, so the file has to disappear rather than hold
  // that path.
  ASSERT_TRUE(WriteDataFolder(default_root()));
  EXPECT_FALSE(fs::exists(pointer_file()));

  // Writes the file again so that the next call has something to remove; an empty path means the
  // default root too.
  ASSERT_TRUE(WriteDataFolder(temp_ / "elsewhere"));
  ASSERT_TRUE(WriteDataFolder({}));
  EXPECT_FALSE(fs::exists(pointer_file()));

  env_.Unset("HOME");
  EXPECT_FALSE(WriteDataFolder(temp_ / "elsewhere"));
}

struct RootCase {
  fs::path user_data;
  fs::path expected;
};

TEST(RootFromGameFolder, FindsTheFamilyFolder) {
  // A folder with a series name gives its parent. Another name gives Brightkins beside it, so
  // /mnt/games/save becomes /mnt/games/Brightkins. A bare name has no parent and comes back
  // unchanged.
  const RootCase cases[] = {
      {"/home/u/Documents/Brightkins/Dawnrise", "/home/u/Documents/Brightkins"},
      {"/home/u/Documents/Brightkins/Dreamforge", "/home/u/Documents/Brightkins"},
      {"/mnt/games/save", "/mnt/games/Brightkins"},
      {"/mnt/games/dawnrise", "/mnt/games/Brightkins"},  // case counts
      {"save", "save"},
  };
  for (const auto& [user_data, expected] : cases) {
    EXPECT_EQ(RootFromGameFolder(user_data, kTestSeriesNames), expected) << user_data;
  }
}

// Folder names must match exactly, including case and a trailing blank. Program names cannot be
// derived from the title: dawnrecomp belongs to Dawnrise, while dawnriserecomp is unknown and
// gives an empty string.
TEST(SeriesNames, ProgramsAndFolderNames) {
  EXPECT_TRUE(IsSeriesFolderName("Cagewarden", kTestSeriesNames));
  EXPECT_FALSE(IsSeriesFolderName("cagewarden", kTestSeriesNames));
  EXPECT_FALSE(IsSeriesFolderName("Cagewarden ", kTestSeriesNames));
  EXPECT_EQ(SeriesOfProgram("dawnrecomp", kTestSeriesNames), "Dawnrise");
  EXPECT_EQ(SeriesOfProgram("dreamforgerecomp", kTestSeriesNames), "Dreamforge");
  EXPECT_EQ(SeriesOfProgram("mixmorphrecomp", kTestSeriesNames), "Mixmorph");
  EXPECT_EQ(SeriesOfProgram("dawnriserecomp", kTestSeriesNames), "");
  EXPECT_EQ(SeriesOfProgram("", kTestSeriesNames), "");
}

// --- the folder copy -------------------------------------------------------

TEST_F(DataFolderTest, CopyDataFolderCopiesEveryFileAndRenamesAtTheEnd) {
  WriteOldGameData();
  const fs::path target = temp_ / "new" / "Dawnrise";
  const CopyResult result = CopyDataFolder(old_folder(), target, {});
  ASSERT_TRUE(result.ok) << result.error;
  // The empty folder is copied but not counted; the counters cover files and their bytes.
  EXPECT_EQ(result.files, 3u);
  EXPECT_EQ(result.bytes, 1000u + 512u + 24u);
  EXPECT_EQ(ReadTree(target), ReadTree(old_folder()));
  // ReadTree leaves out empty folders, so the comparison above would not notice this one missing.
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_FALSE(fs::exists(temp_ / "new" / "Dawnrise.partial"));
  EXPECT_TRUE(VerifyCopy(old_folder(), target));
}

TEST_F(DataFolderTest, CopyDataFolderStartsByRemovingALeftOverStagingFolder) {
  WriteOldGameData();
  const fs::path target = temp_ / "Dawnrise";
  // Stands for a copy that was interrupted. If it stayed, the rename at the end would carry
  // stale/half.bin into the finished target.
  WriteFileBytes(temp_ / "Dawnrise.partial" / "stale" / "half.bin", "half");
  const CopyResult result = CopyDataFolder(old_folder(), target, {});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_FALSE(fs::exists(target / "stale"));
  EXPECT_EQ(ReadTree(target), ReadTree(old_folder()));
}

TEST_F(DataFolderTest, CopyDataFolderRefusesAnExistingTarget) {
  WriteOldGameData();
  // Even an empty folder counts as an existing target.
  fs::create_directories(temp_ / "Dawnrise");
  const CopyResult result = CopyDataFolder(old_folder(), temp_ / "Dawnrise", {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the target is already there: " + (temp_ / "Dawnrise").string());
}

// A file that cannot be written halfway through: the copy stops, the staging
// folder goes, the target never appears and the source is as it was.
TEST_F(DataFolderTest, CopyDataFolderFailingHalfwayLeavesNoTrace) {
  WriteOldGameData();
  const auto before = ReadTree(old_folder());
  const fs::path target = temp_ / "Dawnrise";
  const fs::path staging = temp_ / "Dawnrise.partial";
  int calls = 0;
  // The callback runs before a file is copied. On the second call it puts a folder where that file
  // should go, so the copy fails after one success. The path is built from source because the
  // order of the files is not fixed, which is also why the error is matched by its beginning.
  const CopyResult result = CopyDataFolder(old_folder(), target, [&](const fs::path& source) {
    if (++calls == 2) {
      fs::create_directories(staging / source.lexically_relative(old_folder()));
    }
  });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.files, 1u);
  EXPECT_THAT(result.error, StartsWith("cannot copy " + old_folder().string()));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(ReadTree(old_folder()), before);
}

// A copy cut short (a full disk, a file shrinking meanwhile) fails on its size.
TEST_F(DataFolderTest, CopyDataFolderRefusesACopyOfTheWrongSize) {
  WriteOldGameData();
  const auto before = ReadTree(old_folder());
  const fs::path target = temp_ / "Dawnrise";
  int copies = 0;
  // Takes the place of the copy step. It copies for real, then cuts one byte off the second file
  // and reports no error, so comparing sizes is the one way left to notice.
  const auto truncating = [&](const fs::path& source, const fs::path& destination,
                              std::error_code& error) {
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    if (!error && ++copies == 2) {
      fs::resize_file(destination, fs::file_size(destination) - 1, error);
    }
  };
  const CopyResult result = CopyDataFolder(old_folder(), target, {}, truncating);
  EXPECT_FALSE(result.ok);
  // The short file is not counted, though its copy step reported success.
  EXPECT_EQ(result.files, 1u);
  EXPECT_THAT(result.error, StartsWith("the copy of " + old_folder().string()));
  EXPECT_THAT(result.error, EndsWith(" has the wrong size"));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(temp_ / "Dawnrise.partial"));
  EXPECT_EQ(ReadTree(old_folder()), before);
}

TEST_F(DataFolderTest, CopyDataFolderSkipsLinksAndStaysInsideTheTarget) {
  WriteFileBytes(old_folder() / "save.bin", "save");
  WriteFileBytes(temp_ / "outside" / "secret.bin", "secret");
  // One link to a file and one to a folder, both leading out of the source. Following either would
  // bring secret.bin into the target.
  fs::create_symlink(temp_ / "outside" / "secret.bin", old_folder() / "secret.bin");
  fs::create_directory_symlink(temp_ / "outside", old_folder() / "outside");
  const fs::path target = temp_ / "copy" / "Dawnrise";
  const CopyResult result = CopyDataFolder(old_folder(), target, {});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files, 1u);
  // ReadTree reads through links to files, so a link copied as a link would show up here as well.
  EXPECT_EQ(ReadTree(target), (std::map<std::string, std::string>{{"save.bin", "save"}}));
  EXPECT_EQ(ReadTree(temp_ / "outside"),
            (std::map<std::string, std::string>{{"secret.bin", "secret"}}));
}

TEST_F(DataFolderTest, CopyDataFolderOfAMissingFolderFailsWithoutATarget) {
  const CopyResult result = CopyDataFolder(temp_ / "nothing", temp_ / "Dawnrise", {});
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error, StartsWith("cannot read " + (temp_ / "nothing").string() + ": "));
  // Neither the target nor the staging folder may be left, or the next start would take an empty
  // target for a finished move.
  EXPECT_FALSE(fs::exists(temp_ / "Dawnrise"));
  EXPECT_FALSE(fs::exists(temp_ / "Dawnrise.partial"));
}

TEST_F(DataFolderTest, VerifyCopyWantsEveryFileButTheMovedNote) {
  WriteOldGameData();
  const fs::path copy = temp_ / "Dawnrise";
  ASSERT_TRUE(CopyDataFolder(old_folder(), copy, {}).ok);
  // The note is written to the old folder after the copy, so the old folder now has a file the
  // copy lacks. VerifyCopy must overlook that one.
  WriteMovedToNote(old_folder(), copy);
  EXPECT_TRUE(VerifyCopy(old_folder(), copy));

  // Done while the copy is still complete, so the refusal comes from the link itself and not from
  // a missing file.
  fs::create_directory_symlink(copy, temp_ / "link");
  EXPECT_FALSE(VerifyCopy(old_folder(), temp_ / "link"));

  fs::remove(copy / "figures" / "Dawnrise" / "Spark.dump");
  EXPECT_FALSE(VerifyCopy(old_folder(), copy));
  EXPECT_FALSE(VerifyCopy(old_folder(), temp_ / "missing"));
}

TEST_F(DataFolderTest, MovedNoteNamesTheNewFolder) {
  fs::create_directories(old_folder());
  WriteFileBytes(old_folder() / "MOVED_TO.txt", "an older, longer note that is replaced");
  WriteMovedToNote(old_folder(), "/new/place");
  // Comparing the whole text shows that the earlier note is replaced and not added to. The path
  // stands alone on the first line.
  EXPECT_EQ(ReadFileBytes(old_folder() / "MOVED_TO.txt"),
            "/new/place\r\nThis folder was copied there (Brightkins: one data folder for every "
            "game). The copy is what the games use now; Lanternhall asks whether this old folder "
            "may be deleted.\r\n");
}

// --- the start-up migration ------------------------------------------------

TEST_F(DataFolderTest, FirstRunCreatesTheSharedFolder) {
  const fs::path target = default_root() / "Dawnrise";
  // There is no old folder yet, so nothing is copied and the target is created empty. The cache
  // moves below it.
  const Paths paths = Start({old_folder(), old_folder() / "cache"});
  EXPECT_EQ(paths.user_data, target);
  EXPECT_EQ(paths.cache, target / "cache");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(TakeDataFolderNotice(), "Data folder: " + target.string());
  // Taking the notice clears it, so the second call gives an empty string.
  EXPECT_EQ(TakeDataFolderNotice(), "");
}

TEST_F(DataFolderTest, OldFolderIsMovedWithItsFigureFiles) {
  WriteOldGameData();
  // Brings the total to 1000 + 512 + 24 + 512 = 2048 bytes in four files, the 2 KB of the notice
  // below.
  WriteFileBytes(old_folder() / "figures" / "Tallhold" / "Gale.dump", std::string(512, 'g'));
  const auto before = ReadTree(old_folder());
  const fs::path target = default_root() / "Dawnrise";
  const Paths paths = Start({old_folder(), old_folder() / "cache"});

  EXPECT_EQ(paths.user_data, target);
  EXPECT_EQ(paths.cache, target / "cache");
  EXPECT_EQ(ReadTree(target), before);
  auto old_now = ReadTree(old_folder());
  // Must stop the test if the note is missing, because the operator[] below would add an empty
  // entry.
  ASSERT_TRUE(old_now.contains("MOVED_TO.txt"));
  EXPECT_THAT(old_now["MOVED_TO.txt"], StartsWith(target.string() + "\r\n"));
  // With the note taken out, the old folder must equal its former state: the move is a copy and
  // removes nothing.
  old_now.erase("MOVED_TO.txt");
  EXPECT_EQ(old_now, before);
  EXPECT_EQ(TakeDataFolderNotice(), "Data folder: " + target.string() + ", copied from " +
                                        old_folder().string() +
                                        " (4 files, 2 KB); the old folder stays until "
                                        "Lanternhall asks");

  // The next start finds the target and copies nothing again.
  WriteFileBytes(old_folder() / "newer.bin", "newer");
  EXPECT_EQ(Start({old_folder(), {}}).user_data, target);
  // Once the target exists, later changes in the old folder are not carried over.
  EXPECT_FALSE(fs::exists(target / "newer.bin"));
  EXPECT_EQ(TakeDataFolderNotice(), "Data folder: " + target.string());
}

TEST_F(DataFolderTest, KilobytesAreRoundedDown) {
  // 1536 / 1024 is 1.5, which the notice shows as 1 KB.
  WriteFileBytes(old_folder() / "a.bin", std::string(1536, 'a'));
  Start({old_folder(), {}});
  EXPECT_THAT(TakeDataFolderNotice(), ::testing::HasSubstr(" (1 files, 1 KB)"));
}

TEST_F(DataFolderTest, RedirectFileNamesAnotherFolder) {
  WriteOldGameData();
  const auto before = ReadTree(old_folder());
  const fs::path elsewhere = temp_ / "big disk" / "Brightkins";
  WriteFileBytes(pointer_file(), "\xEF\xBB\xBF" + elsewhere.string() + "\r\n");
  const Paths paths = Start({old_folder(), old_folder() / "cache"});
  EXPECT_EQ(paths.user_data, elsewhere / "Dawnrise");
  EXPECT_EQ(paths.cache, elsewhere / "Dawnrise" / "cache");
  EXPECT_EQ(ReadTree(elsewhere / "Dawnrise"), before);
  // With a pointer in force, the default root must not even be created.
  EXPECT_FALSE(fs::exists(default_root()));
}

TEST_F(DataFolderTest, ExistingTargetIsUsedAsItIs) {
  WriteOldGameData();
  const fs::path target = default_root() / "Dawnrise";
  // Differs from the old folder's settings.bin, so overwriting or merging would show. No note is
  // written either, since nothing was moved.
  WriteFileBytes(target / "settings.bin", "older");
  EXPECT_EQ(Start({old_folder(), {}}).user_data, target);
  EXPECT_EQ(ReadFileBytes(target / "settings.bin"), "older");
  EXPECT_FALSE(fs::exists(old_folder() / "MOVED_TO.txt"));
  EXPECT_EQ(TakeDataFolderNotice(), "Data folder: " + target.string());
}

TEST_F(DataFolderTest, EmptyOrLinkedOldFolderIsNotCopied) {
  fs::create_directories(old_folder());
  // An empty old folder counts as none: the target is created without a copy and no note is left.
  EXPECT_EQ(Start({old_folder(), {}}).user_data, default_root() / "Dawnrise");
  EXPECT_FALSE(fs::exists(old_folder() / "MOVED_TO.txt"));
  EXPECT_EQ(TakeDataFolderNotice(), "Data folder: " + (default_root() / "Dawnrise").string());

  WriteFileBytes(temp_ / "real" / "save.bin", "save");
  fs::create_directory_symlink(temp_ / "real", temp_ / "linked");
  // Needs a title of its own. The start above already created the Dawnrise folder, and an existing
  // target would hide whether the link was followed.
  EXPECT_EQ(Start({temp_ / "linked", {}}, "Tallhold").user_data, default_root() / "Tallhold");
  EXPECT_TRUE(fs::is_empty(default_root() / "Tallhold"));
}

// Runs that leave the paths alone: the user named the folder, or a settings
// schema is being written.
TEST_F(DataFolderTest, FlagsThatKeepThePaths) {
  const struct {
    const char* flag;
    std::function<std::string(const fs::path& old_folder)> expected_notice;
  } cases[] = {
      {"user_data_root",
       [](const fs::path& old) { return "Data folder: " + old.string() + " (--user_data_root)"; }},
      {"settings_schema", [](const fs::path&) { return std::string(); }},
  };
  // Gives the start-up something to move, so a flag that was ignored would create the default
  // root. One set of files serves both cases because neither run changes it.
  WriteOldGameData();
  for (const auto& [flag, expected_notice] : cases) {
    dawn::test::SetStringFlag(flag, (temp_ / "named by the user").string());
    const Paths paths = Start({old_folder(), temp_ / "cache"});
    EXPECT_EQ(paths.user_data, old_folder()) << flag;
    EXPECT_EQ(paths.cache, temp_ / "cache") << flag;
    EXPECT_FALSE(fs::exists(default_root())) << flag;
    EXPECT_EQ(TakeDataFolderNotice(), expected_notice(old_folder())) << flag;
    // The flag would otherwise still be set in the next case. The checks above do not stop the
    // test, so this line is reached.
    dawn::test::SetStringFlag(flag, "");
  }
}

TEST_F(DataFolderTest, CacheRootFlagKeepsTheCachePath) {
  dawn::test::SetStringFlag("cache_root", (temp_ / "my cache").string());
  // This flag fixes the cache alone; the user data still goes to the shared folder.
  const Paths paths = Start({old_folder(), temp_ / "my cache"});
  EXPECT_EQ(paths.user_data, default_root() / "Dawnrise");
  EXPECT_EQ(paths.cache, temp_ / "my cache");
}

// The data root lies below a plain file: the copy cannot even start.
TEST_F(DataFolderTest, TargetThatCannotBeCreatedKeepsTheOldFolder) {
  WriteOldGameData();
  const auto before = ReadTree(old_folder());
  WriteFileBytes(temp_ / "plain-file", "x");
  // The pointer is accepted because it is absolute and names nothing that exists yet. Creating the
  // staging folder below a plain file is what fails.
  WriteFileBytes(pointer_file(), (temp_ / "plain-file" / "Brightkins").string() + "\n");
  const Paths paths = Start({old_folder(), old_folder() / "cache"});
  EXPECT_EQ(paths.user_data, old_folder());
  EXPECT_EQ(paths.cache, old_folder() / "cache");
  EXPECT_EQ(ReadTree(old_folder()), before);
  const std::string target = (temp_ / "plain-file" / "Brightkins" / "Dawnrise").string();
  // The system's own error text stands in the middle and can differ, so the parts before and after
  // it are matched.
  EXPECT_THAT(
      TakeDataFolderNotice(),
      ::testing::AllOf(StartsWith("Data folder: could not copy " + old_folder().string() + " to " +
                                  target + " (cannot create " + target + ".partial: "),
                       EndsWith("); the old folder stays in use")));
}

// A file that cannot be read halfway through the move: no note, no switch, no
// half copy; the next start, with the file readable again, moves everything.
TEST_F(DataFolderTest, MoveFailingHalfwayLeavesEverythingAsItWas) {
  WriteOldGameData();
  WriteFileBytes(old_folder() / "zz-locked.bin", "locked");
  // Makes the file unreadable to an ordinary user. Root ignores permissions, which is why the
  // start-up below runs unprivileged.
  fs::permissions(old_folder() / "zz-locked.bin", fs::perms::none);
  const fs::path target = default_root() / "Dawnrise";
  fs::create_directories(default_root());

  // The unprivileged run hands back one number, so each kind of trouble has a code that shows up
  // in the failure message.
  enum Outcome { kAsItWas = 0, kSwitched = 1, kNoteWritten = 2, kCopyLeft = 3, kNotice = 4 };
  const int outcome = dawn::test::RunUnprivileged(temp_.path(), [&] {
    const Paths paths = Start({old_folder(), old_folder() / "cache"});
    if (paths.user_data != old_folder() || paths.cache != old_folder() / "cache") {
      return kSwitched;
    }
    if (fs::exists(old_folder() / "MOVED_TO.txt")) {
      return kNoteWritten;
    }
    if (fs::exists(target) || fs::exists(target.string() + ".partial")) {
      return kCopyLeft;
    }
    const std::string notice = TakeDataFolderNotice();
    // The notice must name the locked file as well, so a copy that failed for another reason does
    // not pass.
    if (notice.find("could not copy") == std::string::npos ||
        notice.find("cannot copy " + (old_folder() / "zz-locked.bin").string()) ==
            std::string::npos) {
      return kNotice;
    }
    return kAsItWas;
  });
  EXPECT_EQ(outcome, kAsItWas);
  // Checks the root from outside as well: no target and no staging folder. It was created before
  // the run, as is_empty throws on a missing path.
  EXPECT_TRUE(fs::is_empty(default_root()));

  fs::permissions(old_folder() / "zz-locked.bin", fs::perms::owner_read | fs::perms::owner_write);
  // Taken after the permissions are back, because ReadTree has to read the locked file too. This
  // start finds no target and copies again from the beginning.
  const auto before = ReadTree(old_folder());
  EXPECT_EQ(Start({old_folder(), {}}).user_data, target);
  EXPECT_EQ(ReadTree(target), before);
  EXPECT_TRUE(fs::exists(old_folder() / "MOVED_TO.txt"));
}

// A title is a name from data: it names one folder inside the data root.
TEST_F(DataFolderTest, TitleNeverLeavesTheDataRoot) {
  for (const char* title : {"../../escape", "..", "a/b", "C:\\games"}) {
    const fs::path user_data = Start({old_folder(), {}}, title).user_data;
    // The parent must be the root itself, so a title with separators may not add levels.
    EXPECT_EQ(user_data.parent_path(), default_root()) << title;
    // The check above would let a folder named .. pass, because the parent of root/.. is textually
    // the root.
    EXPECT_NE(user_data.filename(), "..") << title;
  }
  EXPECT_FALSE(fs::exists(home() / "Documents" / "escape"));
  EXPECT_FALSE(fs::exists(temp_ / "escape"));
}

}  // namespace
}  // namespace brightkins
