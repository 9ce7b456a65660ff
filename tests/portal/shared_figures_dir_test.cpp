/*
 * Runs SharedFiguresDir on small folder trees in a temporary directory and checks the path it
 * returns, the files it copied and the lines it logged. Figures go from a game's own "figures"
 * folder into one "Figures" folder shared by the games, and the originals stay where they are. A
 * marker file in the per-game folder records a complete copy: once it is there, later calls copy
 * nothing, and after a failure it is left out so that the next call tries again. Log lines are
 * often compared as a whole list, so a stray line fails a test too.
 */
#include "portal/shared_figures_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files_test_support.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using dawn::test::ReadFileBytes;
using dawn::test::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using dawn::test::kTestSeriesNames;

// The exact text of the marker, with the shared path once in the English half and once in the
// German half. A change to the wording in the program has to be made here as well.
std::string MarkerText(const fs::path& shared) {
  return "These figures were copied to the folder every game now shares:\n" + shared.string() +
         "\nThis folder is the old copy and is no longer used.\n\n"
         "Diese Figuren wurden in den Ordner kopiert, den jetzt alle Spiele nutzen:\n" +
         shared.string() + "\nDieser Ordner ist die alte Kopie und wird nicht mehr benutzt.\n";
}

class SharedFiguresDirTest : public ::testing::Test {
 protected:
  // The notice is kept outside the fixture and logged by the next SharedFiguresDir. Taking it here
  // stops one left by an earlier test from adding a line to this test's log.
  void SetUp() override { TakeDataFolderNotice(); }

  fs::path root() const { return temp_ / "Brightkins"; }
  fs::path user_data() const { return root() / "Dawnrise"; }
  // Note the case: a game's own folder is Brightkins/Dawnrise/figures, while the shared one is
  // Brightkins/Figures, beside the game folders.
  fs::path per_game() const { return user_data() / "figures"; }
  fs::path shared() const { return root() / "Figures"; }
  fs::path marker() const { return per_game() / "MOVED_TO_SHARED_FOLDER.txt"; }

  dawn::test::TempDir temp_;
  dawn::test::LogCapture log_;
};

TEST_F(SharedFiguresDirTest, CopiesTheMissingFiguresOnceAndKeepsSharedOnes) {
  WriteFileBytes(per_game() / "Dawnrise" / "Spark.dump", std::string(1024, 'a'));
  WriteFileBytes(per_game() / "Tallhold" / "Gale.dump", std::string(1024, 'b'));
  WriteFileBytes(per_game() / "Loose.dump", std::string(1024, 'c'));
  // The same relative path exists on both sides with different contents. The shared copy must win,
  // and this file is the "1 were already there" of the log line; the three above it are the files
  // counted as copied.
  WriteFileBytes(per_game() / "Tallhold" / "Shared.dump", "per-game copy");
  WriteFileBytes(shared() / "Tallhold" / "Shared.dump", "shared copy");

  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_EQ(ReadFileBytes(shared() / "Dawnrise" / "Spark.dump"), std::string(1024, 'a'));
  EXPECT_EQ(ReadFileBytes(shared() / "Tallhold" / "Gale.dump"), std::string(1024, 'b'));
  EXPECT_EQ(ReadFileBytes(shared() / "Loose.dump"), std::string(1024, 'c'));
  EXPECT_EQ(ReadFileBytes(shared() / "Tallhold" / "Shared.dump"), "shared copy");
  EXPECT_EQ(ReadFileBytes(per_game() / "Tallhold" / "Shared.dump"), "per-game copy");
  // No temporary file may remain beside a finished copy.
  EXPECT_FALSE(fs::exists(shared() / "Loose.dump.partial"));
  EXPECT_EQ(ReadFileBytes(marker()), MarkerText(shared()));
  EXPECT_THAT(log_.AllLines(), ElementsAre("info Portal: copied 3 figure files from " +
                                           per_game().string() + " into the shared folder " +
                                           shared().string() + " (1 were already there)"));

  // With the marker there, nothing is copied again.
  WriteFileBytes(per_game() / "Later.dump", "later");
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_FALSE(fs::exists(shared() / "Later.dump"));
}

// The longest name a folder takes is copied like any other, and a copy that
// fails names its file and why; someone else's temporary-looking file is left
// alone.
TEST_F(SharedFiguresDirTest, LongNamesAreCopiedAndAFailedCopyIsNamed) {
  // 250 characters and ".dump" make 255, the usual limit for one file name on Linux. A temporary
  // name made by adding a suffix to it would be too long, so the copy has to name its temporary
  // file in another way.
  const std::string longest = std::string(250, 'n') + ".dump";
  WriteFileBytes(per_game() / longest, std::string(1024, 'l'));
  // Has the name a temporary copy of Other.dump might be given. Both must survive: Other.dump
  // arrives with its own contents and this file keeps its text.
  WriteFileBytes(shared() / "Other.dump.partial", "someone else's");
  WriteFileBytes(per_game() / "Other.dump", std::string(1024, 'o'));
  // Holds the place of the folder Inner.dump needs, so that one copy fails with "Not a directory"
  // while the other two succeed.
  WriteFileBytes(shared() / "Blocked", "a file where a folder would go");
  WriteFileBytes(per_game() / "Blocked" / "Inner.dump", std::string(1024, 'b'));
  dawn::test::LogCapture log;
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_EQ(ReadFileBytes(shared() / longest), std::string(1024, 'l'));
  EXPECT_EQ(ReadFileBytes(shared() / "Other.dump"), std::string(1024, 'o'));
  EXPECT_EQ(ReadFileBytes(shared() / "Other.dump.partial"), "someone else's");
  EXPECT_EQ(
      log.Lines("warning Portal: cannot copy " + (per_game() / "Blocked" / "Inner.dump").string() +
                " to " + (shared() / "Blocked" / "Inner.dump").string() +
                " (cannot create a temporary file beside it (Not a directory))"),
      1)
      << log.Text();
  EXPECT_FALSE(fs::exists(marker())) << "the failed file is tried again at the next start";
}

TEST_F(SharedFiguresDirTest, EmptyPerGameFolderGetsTheMarker) {
  fs::create_directories(per_game());
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  // Nothing to copy counts as a complete copy, so the marker is written and the count of 0 is
  // logged.
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_THAT(log_.AllLines(), ElementsAre("info Portal: copied 0 figure files from " +
                                           per_game().string() + " into the shared folder " +
                                           shared().string() + " (0 were already there)"));
}

TEST_F(SharedFiguresDirTest, MissingOrLinkedPerGameFolderCopiesNothing) {
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_TRUE(fs::is_directory(shared()));
  EXPECT_FALSE(fs::exists(per_game()));

  WriteFileBytes(temp_ / "elsewhere" / "Spark.dump", "spark");
  fs::create_directories(user_data());
  // From here the per-game path is a link to a folder that does hold a figure. It is not followed:
  // the shared folder stays empty, the link's target gets no marker, and the log stays empty over
  // both calls.
  fs::create_directory_symlink(temp_ / "elsewhere", per_game());
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_TRUE(fs::is_empty(shared()));
  EXPECT_FALSE(fs::exists(temp_ / "elsewhere" / "MOVED_TO_SHARED_FOLDER.txt"));
  EXPECT_THAT(log_.AllLines(), IsEmpty());
}

// The parent of the user data folder, games, is not the family folder, so Brightkins/Figures is
// created inside it and the figures are copied there.
TEST_F(SharedFiguresDirTest, UserDataOutsideTheFamilyFolder) {
  const fs::path save = temp_ / "games" / "save";
  WriteFileBytes(save / "figures" / "Spark.dump", "spark");
  EXPECT_EQ(SharedFiguresDir(save, kTestSeriesNames), temp_ / "games" / "Brightkins" / "Figures");
  EXPECT_EQ(ReadFileBytes(temp_ / "games" / "Brightkins" / "Figures" / "Spark.dump"), "spark");
}

// A relative name with no parent gives no place for a shared folder. The per-game path is returned
// as it is, and nothing is created in the working directory.
TEST_F(SharedFiguresDirTest, BareNameGivesItsOwnFiguresFolder) {
  EXPECT_EQ(SharedFiguresDir("save", kTestSeriesNames), fs::path("save") / "figures");
  EXPECT_FALSE(fs::exists("save"));
  EXPECT_FALSE(fs::exists("Figures"));
}

TEST_F(SharedFiguresDirTest, SharedFolderThatCannotBeMadeFallsBackToThePerGameOne) {
  WriteFileBytes(per_game() / "Spark.dump", "spark");
  // A plain file in the place of the shared folder makes creating it fail. The figures then stay
  // in use where they are, and without a marker a later start can still move them.
  WriteFileBytes(shared(), "a plain file where the folder should be");
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), per_game());
  EXPECT_FALSE(fs::exists(marker()));
  const auto lines = log_.AllLines();
  // ASSERT rather than EXPECT, because lines[0] is read below. Only the start and the end of the
  // line are compared; the reason between them is left open.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("warning Portal: cannot create the shared figures "
                                              "folder " +
                                              shared().string() + " ("));
  EXPECT_THAT(lines[0], ::testing::EndsWith("); using " + per_game().string()));
}

TEST_F(SharedFiguresDirTest, LogsAndClearsTheDataFolderNotice) {
  fs::path user_data = temp_ / "old";
  fs::path cache;
  dawn::test::ScopedEnvironment env;
  dawn::test::IsolateDataFolders(env, temp_ / "home");
  // Leaves the notice that the next SharedFiguresDir logs. That call also takes it, so
  // TakeDataFolderNotice then returns an empty text and the second call adds no line.
  UseSharedDataFolder(user_data, cache, "Dawnrise", dawn::test::SettingsSchemaFlagSet());

  SharedFiguresDir(user_data, kTestSeriesNames);
  EXPECT_THAT(log_.AllLines(), ElementsAre("info Data folder: " + user_data.string()));
  EXPECT_EQ(TakeDataFolderNotice(), "");
  SharedFiguresDir(user_data, kTestSeriesNames);
  EXPECT_EQ(log_.AllLines().size(), 1u);
}

// A figure file that is a link to a file elsewhere is copied by its contents
// into the shared folder; nothing is written beside the link's target.
TEST_F(SharedFiguresDirTest, LinkedFigureFileLandsInsideTheSharedFolder) {
  WriteFileBytes(temp_ / "outside" / "deep" / "Real.dump", "real");
  fs::create_directories(per_game());
  fs::create_symlink(temp_ / "outside" / "deep" / "Real.dump", per_game() / "Linked.dump");
  EXPECT_EQ(SharedFiguresDir(user_data(), kTestSeriesNames), shared());
  EXPECT_EQ(ReadFileBytes(shared() / "Linked.dump"), "real");
  // Lists all that lies under the link's target folder. A temporary file or a copy written there
  // would show up as a third entry. The order is certain, since each folder holds one entry and a
  // folder is listed before its contents.
  std::vector<fs::path> outside;
  for (const auto& entry : fs::recursive_directory_iterator(temp_ / "outside")) {
    outside.push_back(entry.path().lexically_relative(temp_ / "outside"));
  }
  EXPECT_THAT(outside, ElementsAre(fs::path("deep"), fs::path("deep/Real.dump")));
}

// A file that cannot be read, or a folder that cannot be walked, leaves the
// marker out so that the next start copies what was missed; the rest is used
// meanwhile.
TEST_F(SharedFiguresDirTest, UnreadableFileOrFolderLeavesTheMarkerOut) {
  for (const char* locked : {"Locked.dump", "Closed"}) {
    SCOPED_TRACE(locked);
    // Each round gets a tree of its own; in a common one, the marker written at the end of the
    // first round would stop the copying in the second.
    const fs::path user_data = temp_ / locked / "Brightkins" / "Dawnrise";
    const fs::path per_game = user_data / "figures";
    const fs::path shared = temp_ / locked / "Brightkins" / "Figures";
    const fs::path marker = per_game / "MOVED_TO_SHARED_FOLDER.txt";
    WriteFileBytes(per_game / "Spark.dump", "spark");
    WriteFileBytes(per_game / "Locked.dump", "locked");
    WriteFileBytes(per_game / "Closed" / "Inner.dump", "inner");
    fs::create_directories(shared);
    fs::permissions(per_game / locked, fs::perms::none);

    // Permissions do not hold back root, so the call runs in an unprivileged child. Its checks
    // come back as the exit code: 1 for a wrong folder, 2 for a marker written too early, 3 for a
    // log that is empty or has a line other than a Portal warning.
    const int child = dawn::test::RunUnprivileged(temp_.path(), [&] {
      dawn::test::LogCapture child_log;
      if (SharedFiguresDir(user_data, kTestSeriesNames) != shared) {
        return 1;
      }
      if (fs::exists(marker)) {
        return 2;
      }
      const auto lines = child_log.AllLines();
      const bool all_warnings = std::all_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.starts_with("warning Portal: ");
      });
      return !lines.empty() && all_warnings ? 0 : 3;
    });
    EXPECT_EQ(child, 0);
    EXPECT_FALSE(fs::exists(marker));

    // Stands for the next start with the obstacle gone. As no marker was written, this call copies
    // what was missed, and only then does the marker appear.
    fs::permissions(per_game / locked, fs::perms::owner_all);
    EXPECT_EQ(SharedFiguresDir(user_data, kTestSeriesNames), shared);
    EXPECT_EQ(ReadFileBytes(shared / "Locked.dump"), "locked");
    EXPECT_EQ(ReadFileBytes(shared / "Closed" / "Inner.dump"), "inner");
    EXPECT_EQ(ReadFileBytes(shared / "Spark.dump"), "spark");
    EXPECT_TRUE(fs::exists(marker));
  }
}

}  // namespace
}  // namespace brightkins
