// The check tool as the user runs it: exit codes and exact output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "demo_game.h"
#include "pinned_digest.h"
#include "temp_dir.h"
#include "xex_check.h"

namespace {

using dawn::test::RunChild;
using dawnrecomp::PathToUtf8;

// Joined straight onto the typed path in the expected error text, so the leading newline ends the
// "Cannot read" line and the advice stands on a line of its own.
constexpr const char* kAdvice =
    "\nPut your extracted Brightkins: Dawnrise disc contents in the game folder (default.xex must "
    "be at its top level).\n";

class XexCheckToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected texts embed the demo digest, so with another pin the demo file would rightly be
    // refused and these tests would fail. A skip in SetUp keeps the body from running, for each
    // test of this fixture; the DemoGame tests below do not use it and run whatever the pin.
    if (dawnrecomp::kPinnedXexSha256 != DEMO_XEX_SHA256) {
      GTEST_SKIP() << "this build pins another default.xex than the demo game's";
    }
  }

  // Returns the path so that a test can write the file and name it in one argument list. Callers
  // pass folders they have not created, so this relies on WriteFileBytes to make them.
  std::filesystem::path WriteDemoXex(const std::filesystem::path& folder) {
    const auto path = folder / "default.xex";
    dawn::test::WriteFileBytes(path, dawn::demo::DemoXexBytes());
    return path;
  }

  dawn::test::TempDir dir_;
};

// Hashes the file as it lies on disk, so call it while the file still holds the bytes the tool
// saw. The result is dereferenced unchecked: the file must be readable.
std::string AnotherBuildMessage(const std::filesystem::path& path) {
  return "default.xex is not the supported build.\nExpected SHA-256: " DEMO_XEX_SHA256
         "\nFound SHA-256:    " +
         *dawnrecomp::HashFile(path) + "\n";
}

TEST_F(XexCheckToolTest, TheDemoXexIsTheSupportedBuild) {
  // The second folder has letters outside ASCII, so the path must survive the command line as
  // UTF-8 and still open the file.
  for (const auto& folder : {dir_ / "game", dir_ / u8"Spiele \u00e4\u6674"}) {
    const auto result =
        RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", PathToUtf8(WriteDemoXex(folder))});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "OK\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(XexCheckToolTest, OtherBuildsExitWithTwo) {
  std::string changed = dawn::demo::DemoXexBytes();
  // One flipped bit in the middle leaves the size as it was, so a check of the length alone would
  // not notice.
  changed[changed.size() / 2] ^= 0x01;
  // An empty file can still be read and hashed, so it counts as another build (2) and not as
  // unreadable (3). The second round overwrites the first one's file.
  for (const std::string& bytes : {changed, std::string()}) {
    const auto path = dir_ / "default.xex";
    dawn::test::WriteFileBytes(path, bytes);
    const auto result = RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", PathToUtf8(path)});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, AnotherBuildMessage(path));
  }
}

TEST_F(XexCheckToolTest, UnreadablePathsExitWithThreeNamingThePathAsTyped) {
  // Makes a directory that bears the file's name: the path exists, yet it cannot be read as a
  // file.
  std::filesystem::create_directories(dir_ / "folder" / "default.xex");
  // The last case shows that the path is echoed without being normalised: tidied up,
  // "relative/../default.xex" would be printed as "default.xex".
  const std::string cases[] = {
      PathToUtf8(dir_ / "missing.xex"),
      PathToUtf8(dir_ / "folder" / "default.xex"),
      PathToUtf8(dir_ / u8"D\u00e4mmerung \u6674" / "default.xex"),
      "relative/../default.xex",
  };
  for (const std::string& path : cases) {
    // The relative case resolves against the temporary folder, which has no default.xex at its top
    // level. Run elsewhere, it could meet a real file and end with another exit code.
    const auto result = RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", path},
                                 {.working_dir = dir_.path(), .env = {}, .timeout_seconds = 60});
    EXPECT_EQ(result.exit_code, 3) << path;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot read " + path + kAdvice);
  }
}

TEST_F(XexCheckToolTest, WrongArgumentCountsPrintTheUsage) {
  // argv is the whole vector, program name included, so a correct call would have two entries.
  struct Case {
    std::vector<std::string> argv;
    std::string usage;
  };
  // One entry is too few and three are too many. The usage repeats argv[0] in full, folders and
  // UTF-8 bytes included; an empty name falls back to dawnrecomp_xexcheck.
  std::vector<Case> cases = {
      {{"/opt/tools/xexcheck"}, "usage: /opt/tools/xexcheck <path-to-default.xex>\n"},
      {{"xexcheck", "a", "b"}, "usage: xexcheck <path-to-default.xex>\n"},
      {{"C:/Spiele/D\xC3\xA4mmerung/xexcheck.exe"},
       "usage: C:/Spiele/D\xC3\xA4mmerung/xexcheck.exe <path-to-default.xex>\n"},
      {{""}, "usage: dawnrecomp_xexcheck <path-to-default.xex>\n"},
  };
  // The Windows C runtime names the program itself when the command line is empty.
#ifndef _WIN32
  cases.push_back({{}, "usage: dawnrecomp_xexcheck <path-to-default.xex>\n"});
#endif
  for (const Case& c : cases) {
    const auto result = RunChild(XEXCHECK_TOOL, c.argv);
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.usage);
  }
}

TEST_F(XexCheckToolTest, AMalformedPinnedDigestExitsWithFourWhateverTheFile) {
  // A good file and a missing one must give the same answer: the pin's fault outranks both the OK
  // and the exit code 3 that a missing file otherwise gets.
  for (const auto& path : {WriteDemoXex(dir_.path()), dir_ / "missing.xex"}) {
    const auto result = RunChild(XEXCHECK_MALFORMED_PIN_TOOL, {"xexcheck", PathToUtf8(path)});
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Internal error: the pinned SHA-256 is malformed.\n");
  }
}

// The Windows build carries only the demo default.xex, not the folder's writer.
#ifndef _WIN32
TEST(DemoGame, PinnedDigestIsTheDemoXexDigest) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  // The result is compared without being dereferenced, so a file that cannot be hashed fails the
  // expectation.
  EXPECT_EQ(dawnrecomp::HashFile(dir / "default.xex"), DEMO_XEX_SHA256);
}

// The writer fills a new folder and its own folder again, and refuses a folder
// of files it did not write, leaving them as they are.
TEST(DemoGame, TheWriterRefusesAFolderOfFilesItDidNotWrite) {
  dawn::test::TempDir dir;
  const std::filesystem::path game = dir / "game";
  // The first run creates the folder; the second finds the files and the marker that the first one
  // left.
  for (int run = 0; run < 2; ++run) {
    const auto result = RunChild(DEMO_GAME_TOOL, {"dawn_demo_game", PathToUtf8(game)});
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  EXPECT_EQ(dawnrecomp::HashFile(game / "default.xex"), DEMO_XEX_SHA256);
  // A demo folder written before the marker existed.
  std::filesystem::remove(game / ".dawn-demo-game");
  // Without the marker the folder is still accepted, so the marker cannot be the only sign by
  // which the writer knows its own files.
  EXPECT_EQ(RunChild(DEMO_GAME_TOOL, {"dawn_demo_game", PathToUtf8(game)}).exit_code, 0);

  const std::filesystem::path users = dir / "users-game";
  dawn::test::WriteFileBytes(users / "default.xex", "the user's own game");
  const auto result = RunChild(DEMO_GAME_TOOL, {"dawn_demo_game", PathToUtf8(users)});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "dawn_demo_game: " + PathToUtf8(users) +
                            " holds files the demo writer did not write (it has no "
                            ".dawn-demo-game); name a new or empty folder\n");
  // The refusal has to come before the first write: the user's file is unchanged and no textures
  // folder was begun.
  EXPECT_EQ(dawn::test::ReadFileBytes(users / "default.xex"), "the user's own game");
  EXPECT_FALSE(std::filesystem::exists(users / "textures"));
}

// A full disk (a file-size limit below the fonts' pictures) stops the writer at
// the first file that does not fit, naming it; that file keeps what it held,
// and no temporary is left beside it.
TEST(DemoGame, AFileThatDoesNotFitKeepsWhatItHeld) {
  dawn::test::TempDir dir;
  const std::filesystem::path game = dir / "game";
  // This run has no size limit. It fills the folder so that the names of the textures are known
  // before the limited run.
  ASSERT_EQ(RunChild(DEMO_GAME_TOOL, {"dawn_demo_game", PathToUtf8(game)}).exit_code, 0);
  const std::vector<std::filesystem::path> textures = dawn::test::FolderContents(game / "textures");
  // Which file will be the first not to fit is not known here, so every texture gets the same
  // short content to check afterwards.
  for (const std::filesystem::path& name : textures) {
    dawn::test::WriteFileBytes(game / "textures" / name, "kept");
  }
  // The shell counts the limit in 512-byte blocks, so 64 allows 32768 bytes a file. The operands
  // after the script become $0 (the tool) and "$@" (the folder); exec replaces the shell, so the
  // exit code and error text are the writer's own.
  const auto result = RunChild("/bin/sh", {"sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\"",
                                           DEMO_GAME_TOOL, PathToUtf8(game)});
  // A write past the limit also raises SIGXFSZ, which by default ends a process; exit code 1 shows
  // that the writer met the failure as an error.
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const std::string prefix = "dawn_demo_game: cannot write " + PathToUtf8(game / "textures") + "/";
  // Must hold before the name is cut out below: substr throws when its start lies beyond the end
  // of the text.
  ASSERT_TRUE(result.err.starts_with(prefix)) << result.err;
  EXPECT_TRUE(result.err.ends_with(": cannot write it (File too large)\n")) << result.err;
  // Takes what stands between the prefix and the next colon: "a.bin: cannot write it" after the
  // prefix gives "a.bin". The search starts behind the prefix because that holds a colon itself,
  // after the program name.
  const std::string failed =
      result.err.substr(prefix.size(), result.err.find(':', prefix.size()) - prefix.size());
  EXPECT_EQ(dawn::test::ReadFileBytes(game / "textures" / failed), "kept") << failed;
  // An equal listing means that nothing was added, such as a temporary, and nothing was lost.
  EXPECT_EQ(dawn::test::FolderContents(game / "textures"), textures);
}
#endif

}  // namespace
