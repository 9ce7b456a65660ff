// The check tool as the user runs it: exit codes and exact output.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "demo_game.h"
#include "pinned_digest.h"
#include "temp_dir.h"
#include "xex_check.h"

namespace {

using dawn::test::RunChild;

constexpr const char* kAdvice =
    "\nPut your extracted Brightkins: Dawnrise disc contents in the game folder (default.xex must "
    "be at its top level).\n";

class XexCheckToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dawnrecomp::kPinnedXexSha256 != DEMO_XEX_SHA256) {
      GTEST_SKIP() << "this build pins another default.xex than the demo game's";
    }
  }

  std::filesystem::path WriteDemoXex(const std::filesystem::path& folder) {
    const auto path = folder / "default.xex";
    dawn::test::WriteFileBytes(path, dawn::demo::DemoXexBytes());
    return path;
  }

  dawn::test::TempDir dir_;
};

std::string AnotherBuildMessage(const std::filesystem::path& path) {
  return "default.xex is not the supported build.\nExpected SHA-256: " DEMO_XEX_SHA256
         "\nFound SHA-256:    " +
         *dawnrecomp::HashFile(path) + "\n";
}

TEST_F(XexCheckToolTest, TheDemoXexIsTheSupportedBuild) {
  for (const auto& folder : {dir_ / "game", dir_ / "Spiele \xC3\xA4\xE6\x99\xB4"}) {
    const auto result = RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", WriteDemoXex(folder)});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "OK\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(XexCheckToolTest, OtherBuildsExitWithTwo) {
  std::string changed = dawn::demo::DemoXexBytes();
  changed[changed.size() / 2] ^= 0x01;
  for (const std::string& bytes : {changed, std::string()}) {
    const auto path = dir_ / "default.xex";
    dawn::test::WriteFileBytes(path, bytes);
    const auto result = RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", path});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, AnotherBuildMessage(path));
  }
}

TEST_F(XexCheckToolTest, UnreadablePathsExitWithThreeNamingThePathAsTyped) {
  std::filesystem::create_directories(dir_ / "folder" / "default.xex");
  const std::string cases[] = {
      (dir_ / "missing.xex").string(),
      (dir_ / "folder" / "default.xex").string(),
      (dir_ / "Dämmerung \xE6\x99\xB4" / "default.xex").string(),
      "relative/../default.xex",
  };
  for (const std::string& path : cases) {
    const auto result = RunChild(XEXCHECK_TOOL, {"dawnrecomp_xexcheck", path},
                                 {.working_dir = dir_.path(), .env = {}, .timeout_seconds = 60});
    EXPECT_EQ(result.exit_code, 3) << path;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot read " + path + kAdvice);
  }
}

TEST_F(XexCheckToolTest, WrongArgumentCountsPrintTheUsage) {
  struct Case {
    std::vector<std::string> argv;
    std::string usage;
  } cases[] = {
      {{"/opt/tools/xexcheck"}, "usage: /opt/tools/xexcheck <path-to-default.xex>\n"},
      {{"xexcheck", "a", "b"}, "usage: xexcheck <path-to-default.xex>\n"},
      {{}, "usage: dawnrecomp_xexcheck <path-to-default.xex>\n"},
      {{""}, "usage: dawnrecomp_xexcheck <path-to-default.xex>\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunChild(XEXCHECK_TOOL, c.argv);
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.usage);
  }
}

TEST_F(XexCheckToolTest, AMalformedPinnedDigestExitsWithFourWhateverTheFile) {
  for (const auto& path : {WriteDemoXex(dir_.path()), dir_ / "missing.xex"}) {
    const auto result = RunChild(XEXCHECK_MALFORMED_PIN_TOOL, {"xexcheck", path});
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Internal error: the pinned SHA-256 is malformed.\n");
  }
}

TEST(DemoGame, PinnedDigestIsTheDemoXexDigest) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  EXPECT_EQ(dawnrecomp::HashFile(dir / "default.xex"), DEMO_XEX_SHA256);
}

}  // namespace
