/*
 * Checks how a game file is compared with a pinned SHA-256 and what the user is told. CheckXex
 * validates the pin, then reads and hashes the file, and returns a status: 0 for a match, 1 for
 * another digest, 2 for an unreadable file, 3 for a malformed pin. FormatCheckMessage turns that
 * result into text, which is compared word for word.
 */
#include "xex_check.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace dawnrecomp {
namespace {

constexpr const char* kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Starts with a newline because it directly follows the path in the "Cannot read" message.
constexpr const char* kAdvice =
    "\nPut your extracted Brightkins: Dawnrise disc contents in the game folder (default.xex must "
    "be at its top level).";

class XexCheckTest : public ::testing::Test {
 protected:
  std::filesystem::path WriteXex(const std::string& bytes) {
    const auto path = dir_ / "default.xex";
    dawn::test::WriteFileBytes(path, bytes);
    return path;
  }
  dawn::test::TempDir dir_;
};

TEST_F(XexCheckTest, PinnedDigestForms) {
  const auto path = WriteXex("abc");
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  // Case and surrounding whitespace do not matter, but what remains must be exactly 64 hex digits.
  // The refused pins have 63 or 65 digits, or the full 64 characters with a "g", a non-ASCII byte
  // or a blank among them. The digest of empty input is well formed, so it counts as a mismatch.
  struct Case {
    std::string pin;
    int status;
  } cases[] = {
      {kAbcDigest, 0},
      {upper, 0},
      {" \t\n" + std::string(kAbcDigest) + "\r\n ", 0},
      {std::string(kAbcDigest).substr(1), 3},
      {std::string(kAbcDigest) + "0", 3},
      {std::string(kAbcDigest).substr(1) + "g", 3},
      {std::string(kAbcDigest).substr(1) + "\xC3", 3},
      {std::string(kAbcDigest).substr(0, 32) + " " + std::string(kAbcDigest).substr(33), 3},
      {"", 3},
      {kEmptyDigest, 1},
  };
  for (const Case& c : cases) {
    const XexCheckResult result = CheckXex(path, c.pin);
    EXPECT_EQ(result.status, c.status) << "pin '" << c.pin << "'";
    // The digest is filled in once the file has been hashed, so for statuses 0 and 1, and in lower
    // case even when the pin is upper case.
    EXPECT_EQ(result.digest, c.status <= 1 ? kAbcDigest : "") << "pin '" << c.pin << "'";
  }
}

TEST_F(XexCheckTest, MalformedPinIsReportedBeforeTheFileIsRead) {
  // The file does not exist either, which alone would give 2; getting 3 shows that the pin is
  // checked first.
  EXPECT_EQ(CheckXex(dir_ / "missing.xex", "nothex").status, 3);
}

TEST_F(XexCheckTest, UnreadablePathsGiveStatusTwo) {
  // A directory named default.xex exists, yet it cannot be read as a file.
  std::filesystem::create_directories(dir_ / "folder" / "default.xex");
  for (const auto& path : {dir_ / "missing" / "default.xex", dir_ / "folder" / "default.xex"}) {
    const XexCheckResult result = CheckXex(path, kAbcDigest);
    EXPECT_EQ(result.status, 2) << path;
    EXPECT_TRUE(result.digest.empty());
  }
}

TEST_F(XexCheckTest, EmptyFileIsAnotherBuildWithTheEmptyDigest) {
  const XexCheckResult result = CheckXex(WriteXex(""), kAbcDigest);
  // An empty file can be read, so it is a mismatch and not a read failure.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.digest, kEmptyDigest);
}

TEST_F(XexCheckTest, MessagesAreExact) {
  // Nothing is created at this path: the message is built from the path and the result alone.
  const auto path = dir_ / "Spiele" / "Brightkins Dämmerung" / "default.xex";
  EXPECT_EQ(FormatCheckMessage(path, {0, kAbcDigest}, kAbcDigest), "");
  // The pin is passed with a leading blank and must appear trimmed in the message.
  EXPECT_EQ(FormatCheckMessage(path, {1, kEmptyDigest}, " " + std::string(kAbcDigest)),
            "default.xex is not the supported build.\nExpected SHA-256:  " +
                std::string(kAbcDigest) + "\nFound SHA-256:    " + kEmptyDigest);
  EXPECT_EQ(FormatCheckMessage(path, {2, ""}, kAbcDigest),
            "Cannot read " + path.string() + kAdvice);
  // Statuses without a message of their own, such as 7 and -1, share the text of status 3.
  for (const int status : {3, 7, -1}) {
    EXPECT_EQ(FormatCheckMessage(path, {status, ""}, kAbcDigest),
              "Internal error: the pinned SHA-256 is malformed.");
  }
}

TEST(PathToUtf8, KeepsNonAsciiCharacters) {
  const std::filesystem::path path(u8"/spiele/Brightkins D\u00e4mmerung/\u6674/default.xex");
  // U+00E4 becomes the bytes C3 A4 and U+6674 becomes E6 99 B4. A hex escape runs on through
  // following hex digits; "m" and "/" are none, so the literals end where they should.
  EXPECT_EQ(PathToUtf8(path), "/spiele/Brightkins D\xC3\xA4mmerung/\xE6\x99\xB4/default.xex");
}

}  // namespace
}  // namespace dawnrecomp
