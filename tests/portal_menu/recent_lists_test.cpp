/*
 * Checks how a player's recent choices are kept as a text file in the figures folder, by reading
 * lists back and by comparing the exact bytes. RememberRecentChoice puts one set of files at the
 * front and ReadRecentList returns the sets newest first. On disk each set is a line of paths
 * relative to the folder, joined by '|' and ended by CRLF. Both functions find the folder through
 * the portal_figures_dir flag, so the fixture points it at a temporary directory before each test.
 */
#include "portal_rex/portal_menu/recent_lists.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "log_capture.h"
#include "menu_fixture.h"
#include "temp_dir.h"
#include "unprivileged_child.h"

namespace dawn::test {
namespace {

using brightkins::ReadRecentList;
using brightkins::RecentList;
using brightkins::RememberRecentChoice;

class RecentLists : public ::testing::Test {
 protected:
  // The folder has to exist first, as the tests write list files straight into it.
  void SetUp() override {
    std::filesystem::create_directories(temp_ / "Figures");
    SetFlag("portal_figures_dir", (temp_ / "Figures").string());
  }
  std::filesystem::path Figure(const char* name) const { return temp_ / "Figures" / name; }

  TempDir temp_;
};

TEST_F(RecentLists, EachPlayerHasAFileNumberedFromOne) {
  EXPECT_EQ(brightkins::RecentListPath(0), temp_ / "Figures" / "portal_menu_recent_p1.txt");
  EXPECT_EQ(brightkins::RecentListPath(3), temp_ / "Figures" / "portal_menu_recent_p4.txt");
  EXPECT_TRUE(ReadRecentList(0).empty()) << "a missing file is an empty list";
}

TEST_F(RecentLists, AChoiceGoesInFrontAndDropsEverySetSharingAFile) {
  const auto a = Figure("Dawnrise/A.dump");
  const auto b = Figure("B.dump");
  const auto top = Figure("Mixmorph/Top.dump");
  RememberRecentChoice(1, {a});
  RememberRecentChoice(1, {b});
  RememberRecentChoice(1, {top});
  RememberRecentChoice(1, {a});
  // The second {a} moves to the front without being repeated. The pair {top, b} then shares a file
  // with two older sets, so both go and {a} alone stays behind it.
  EXPECT_EQ(ReadRecentList(1), (RecentList{{a}, {top}, {b}})) << "the same figure twice: once";
  RememberRecentChoice(1, {top, b});
  EXPECT_EQ(ReadRecentList(1), (RecentList{{top, b}, {a}}))
      << "a pair removes the older entries of its files";
  EXPECT_EQ(ReadFileBytes(brightkins::RecentListPath(1)),
            "Mixmorph/Top.dump|B.dump\r\nDawnrise/A.dump\r\n");
}

// The choices are F0 to F12 and the limit is 12 sets, so F0 falls out, F12 leads and F1 is last.
TEST_F(RecentLists, AThirteenthChoiceDropsTheOldest) {
  for (int i = 0; i < 13; ++i) {
    RememberRecentChoice(0, {Figure(("F" + std::to_string(i) + ".dump").c_str())});
  }
  const RecentList list = ReadRecentList(0);
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front().front(), Figure("F12.dump"));
  EXPECT_EQ(list.back().front(), Figure("F1.dump"));
  // Trimmed when written, not only when read.
  const std::string text = ReadFileBytes(brightkins::RecentListPath(0));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
  EXPECT_EQ(text.find("F0.dump"), std::string::npos) << text;
}

TEST_F(RecentLists, EmptyPiecesAndCarriageReturnsAreSkipped) {
  // The first line gives two files despite its empty pieces, the next two lines give no set at
  // all, and the last shows that a plain newline ends a line as well as CRLF.
  WriteFileBytes(brightkins::RecentListPath(2), "a.dump||sub/b.dump|\r\n||\r\n\nc.dump\n");
  EXPECT_EQ(ReadRecentList(2),
            (RecentList{{Figure("a.dump"), Figure("sub/b.dump")}, {Figure("c.dump")}}));
}

TEST_F(RecentLists, AFileOutsideTheFiguresFolderReadsBackToTheSameFile) {
  const auto outside = temp_ / "Elsewhere" / "X.dump";
  RememberRecentChoice(0, {outside});
  EXPECT_EQ(ReadFileBytes(brightkins::RecentListPath(0)), "../Elsewhere/X.dump\r\n");
  const RecentList list = ReadRecentList(0);
  ASSERT_EQ(list.size(), 1u);
  // The path read back still contains "..", so it is normalised before the comparison.
  EXPECT_EQ(list[0][0].lexically_normal(), outside);
}

TEST_F(RecentLists, AFailedWriteKeepsTheOldListAndLeavesNoTemporary) {
  RememberRecentChoice(0, {Figure("A.dump")});
  const auto folder = temp_ / "Figures";
  // Without write permission on the folder no new file can be created in it, while the old list
  // stays readable. Root ignores these bits, hence the unprivileged child.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const std::optional<int> result = RunUnprivileged(
      [this] {
        RememberRecentChoice(0, {Figure("B.dump")});
        return 0;
      },
      {temp_.path()});
  // Restored before the skip below, so the temporary directory can be removed on either path.
  chmod(folder.c_str(), 0755);
  if (!result) {
    GTEST_SKIP() << "no ordinary user to run as";
  }
  EXPECT_EQ(*result, 0) << "the failure is silent";
  EXPECT_EQ(ReadRecentList(0), (RecentList{{Figure("A.dump")}}));
  // One entry is the list itself; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

// A pipe (or a link to one) would block the UI thread in open; it is neither
// read nor replaced. A list far past what the menu writes is not read either.
TEST_F(RecentLists, WhatIsNoSmallFileIsNoList) {
  const auto pipe = temp_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(brightkins::RecentListPath(0).c_str(), 0600), 0);
  std::filesystem::create_symlink(pipe, brightkins::RecentListPath(1));
  // 300 * 1024 is 307200 bytes, above the limit of 262144.
  WriteFileBytes(brightkins::RecentListPath(2), std::string(300 * 1024, 'x'));
  const struct {
    std::uint32_t player;
    const char* why;
  } cases[] = {
      {0, "it is not a regular file"},
      {1, "it is not a regular file"},
      {2, "it is larger than 262144 bytes"},
  };
  for (const auto& [player, why] : cases) {
    LogCapture log;
    EXPECT_TRUE(ReadRecentList(player).empty()) << player;
    EXPECT_TRUE(log.Has("Portal menu: recent list " + brightkins::RecentListPath(player).string() +
                        " not read: " + why))
        << log.Text();
    // Writing after each refused read shows the difference: the pipe and the link must survive,
    // while the oversized regular file is replaced by a list of one.
    RememberRecentChoice(player, {Figure("A.dump")});
  }
  EXPECT_TRUE(std::filesystem::is_fifo(brightkins::RecentListPath(0)));
  EXPECT_TRUE(std::filesystem::is_symlink(brightkins::RecentListPath(1)));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(ReadRecentList(2), (RecentList{{Figure("A.dump")}})) << "a file is replaced";
}

TEST_F(RecentLists, WithoutAFiguresFolderThereIsNoList) {
  SetFlag("portal_figures_dir", "");
  RememberRecentChoice(0, {Figure("A.dump")});
  EXPECT_TRUE(ReadRecentList(0).empty());
  // A bare file name would resolve against the working directory, so a stray list is looked for
  // there.
  EXPECT_FALSE(std::filesystem::exists("portal_menu_recent_p1.txt"));
}

}  // namespace
}  // namespace dawn::test
