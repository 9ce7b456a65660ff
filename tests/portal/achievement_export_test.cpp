// The launcher's achievement list: its bytes, its pictures and what its starter
// is told, on a runtime with a kernel state but without a window. The export's
// thread waits a second before each look at the title, so each case takes
// about that long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "portal/path_names.h"
#include "portal_rex/achievements/achievement_export.h"
#include "portal_rex/achievements/achievements_ui.h"
#include "rex/runtime.h"
#include "temp_dir.h"
#include "title.h"

namespace brightkins {
namespace {

using rex::system::util::XdbfSection;
using namespace std::chrono_literals;

// Far longer than the export's one-second attempts, so only a hang fails it.
constexpr auto kEndWait = 20s;

// Holds a zero, a line feed and a carriage return, so a write that stops at a zero or translates
// line ends would change the bytes.
const std::vector<std::uint8_t> kPictureBytes = {0x89, 'P', 'N', 'G', 0x00, 0x0A, 0x0D, 0x09};

// What the export told its starter, from the export's thread.
class Reports {
 public:
  // The two file callbacks capture this, so the Reports object must outlive the export's use of
  // them. The end callback holds its own share of the promise instead.
  AchievementExportReport Report() {
    return {.file_written =
                [this](const std::filesystem::path& file) {
                  std::lock_guard lock(mutex_);
                  written_.push_back(file.filename().string());
                },
            .file_failed =
                [this](const std::filesystem::path& file, std::string_view) {
                  std::lock_guard lock(mutex_);
                  failed_.push_back(file.filename().string());
                },
            .ended = [ended = ended_] { ended->set_value(); }};
  }
  // False means the wait timed out. Waiting does not consume the future, so asking again is fine.
  bool Ended() { return ended_future_.wait_for(kEndWait) == std::future_status::ready; }
  std::vector<std::string> Written() {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<std::string> Failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  // Guards both name lists, which the export's thread fills while the test may read them; the
  // getters return copies for that reason.
  std::mutex mutex_;
  std::vector<std::string> written_;
  std::vector<std::string> failed_;
  // Shared with the export's thread, which may still be inside set_value when
  // the test goes on.
  std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
  // Must stay declared after ended_, whose promise it is made from; a promise hands out its future
  // once.
  std::future<void> ended_future_ = ended_->get_future();
};

class AchievementExportTest : public ::testing::Test {
 protected:
  // Three sections for three outcomes: image 7 has bytes, image 8 is empty, and 9 has bytes but is
  // metadata and not an image. Only 7 may end up as a picture file.
  void SetUp() override {
    ASSERT_TRUE(runtime_.Setup(nullptr, nullptr));
    rex::system::KernelState& kernel = *runtime_.kernel_state();
    kernel.set_title_id(0x0A1B2C3D);
    kernel.set_title_xdbf(rex::system::util::XdbfGameData({
        {XdbfSection::kImage, 7, kPictureBytes},
        {XdbfSection::kImage, 8, {}},
        {XdbfSection::kMetadata, 9, kPictureBytes},
    }));
  }
  // Runs before the fixture's members are destroyed, while the runtime the module was given still
  // exists.
  void TearDown() override { ResetAchievementsUi(); }

  // As the program starts it: the export first, the module ready a moment later.
  void Start() {
    StartAchievementCache(folder(), reports_.Report());
    InitAchievementsUi(nullptr, nullptr, nullptr, &runtime_,
                       [this] { return runtime_.kernel_state()->achievement_manager(); });
  }
  void LoadAchievements(std::vector<rex::system::AchievementRecord> records) {
    runtime_.kernel_state()->achievement_manager()->LoadAchievements(std::move(records));
  }
  // Two levels below the temporary directory, so the export has to create the parent as well
  // unless a test has put something there.
  std::filesystem::path folder() const { return dir_ / "out" / "Dawnrise"; }

  dawn::test::LogCapture log_;
  dawn::test::TempDir dir_;
  rex::Runtime runtime_{{}, dawn::title::TitleImageInfo()};
  Reports reports_;
};

TEST_F(AchievementExportTest, WritesTheListInTheTitlesOrderWithItsPictures) {
  // Columns come out as id, score, picture file, label, unlocked text and locked text. Tab, line
  // feed and carriage return each turn into one space, so "Line\nbreak\r" is written as "Line
  // break " with its trailing space. A missing, empty or non-image picture leaves the third column
  // blank but keeps the row.
  LoadAchievements({
      {{12, "Tab\there", "Line\nbreak\r", "", 7, 10}, 0},
      {{3, "Shared", "Same picture", "Unlock it", 7, 20}, 0},
      {{40, "No picture", "d", "l", 0, 5}, 0},
      {{5, "Missing picture", "d", "l", 99, 0}, 0},
      {{6, "Empty picture", "d", "l", 8, 15}, 0},
      {{7, "Metadata only", "d", "l", 9, 1}, 0},
  });
  // An old list must be replaced as a whole, not appended to.
  dawn::test::WriteFileBytes(folder() / "achievements.txt", "left by an earlier run\n");
  Start();
  ASSERT_TRUE(reports_.Ended());

  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "achievements.txt"),
            "title\t0A1B2C3D\n"
            "12\t10\tach-7.png\tTab here\tLine break \t\n"
            "3\t20\tach-7.png\tShared\tSame picture\tUnlock it\n"
            "40\t5\t\tNo picture\td\tl\n"
            "5\t0\t\tMissing picture\td\tl\n"
            "6\t15\t\tEmpty picture\td\tl\n"
            "7\t1\t\tMetadata only\td\tl\n");
  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "ach-7.png"),
            std::string(kPictureBytes.begin(), kPictureBytes.end()));
  EXPECT_EQ(reports_.Written(),
            (std::vector<std::string>{"ach-7.png", "ach-7.png", "achievements.txt"}))
      << "the shared picture is written once per achievement, the list last";
  EXPECT_TRUE(reports_.Failed().empty());
  EXPECT_EQ(dawn::test::FolderContents(folder()),
            (std::vector<std::filesystem::path>{"ach-7.png", "achievements.txt"}))
      << "no temporaries left";
  // The log counts achievements that have a picture, not files: 12 and 3 share ach-7.png and still
  // make 2.
  EXPECT_TRUE(log_.Has("Achievements: 6 (2 pictures) for the launcher in " + PathToUtf8(folder())))
      << log_.Text();
}

TEST_F(AchievementExportTest, AListThatCannotBeWrittenLeavesTheFolderAsItWas) {
  LoadAchievements({{{1, "One", "d", "l", 7, 10}, 0}});
  // A directory with something in it holds the list's name, so neither a rename nor a plain remove
  // can clear the way for the file.
  std::filesystem::create_directories(folder() / "achievements.txt" / "in the way");
  Start();
  ASSERT_TRUE(reports_.Ended());
  EXPECT_EQ(reports_.Failed(), std::vector<std::string>{"achievements.txt"});
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "achievements.txt" / "in the way"));
  EXPECT_FALSE(log_.Has("for the launcher")) << log_.Text();
}

TEST_F(AchievementExportTest, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
  LoadAchievements({{{1, "One", "d", "l", 7, 10}, 0}});
  // A plain file named "out" makes creating "out/Dawnrise" impossible. The failure is reported
  // under the list's name, since that is what the starter is waiting for.
  dawn::test::WriteFileBytes(dir_ / "out", "a file where the folder should be");
  Start();
  ASSERT_TRUE(reports_.Ended());
  EXPECT_EQ(reports_.Failed(), std::vector<std::string>{"achievements.txt"});
  EXPECT_TRUE(reports_.Written().empty());
}

TEST_F(AchievementExportTest, NothingIsWrittenWithoutAKernelState) {
  // This runtime is not set up, so it has no kernel state. The manager does hold an achievement,
  // which rules out an empty list as the reason for writing nothing.
  rex::Runtime bare{{}, dawn::title::TitleImageInfo()};
  rex::system::AchievementManager manager;
  manager.LoadAchievements({{{1, "One", "d", "l", 7, 10}, 0}});
  StartAchievementCache(folder(), reports_.Report());
  InitAchievementsUi(nullptr, nullptr, nullptr, &bare, [&manager] { return &manager; });
  // The export still reports its end, though it reports neither a written nor a failed file.
  // Waiting here also keeps the two locals alive for as long as the export may use them.
  ASSERT_TRUE(reports_.Ended());
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_TRUE(reports_.Written().empty() && reports_.Failed().empty());
}

// Last: the stop stays set for the rest of the process. Once the stop has
// returned, the program may take its achievement manager down.
TEST_F(AchievementExportTest, AStopDuringTheWaitEndsTheExportWithoutWriting) {
  // Atomic because the getter below can be called from the export's thread as well as the test's.
  std::atomic<bool> stopped{false};
  std::atomic<int> asked_after_the_stop{0};
  StartAchievementCache(folder(), reports_.Report());
  InitAchievementsUi(nullptr, nullptr, nullptr, &runtime_, [&] {
    if (stopped.load()) {
      ++asked_after_the_stop;
    }
    return runtime_.kernel_state()->achievement_manager();
  });
  StopAchievementsUi();
  // Set only after the stop has returned, so the counter catches just those calls that come too
  // late.
  stopped.store(true);
  ASSERT_TRUE(reports_.Ended()) << "a stopped export does not wait out its 120 attempts";
  // Nothing was loaded before the stop, which kept the export waiting. Loading now would give an
  // export that was still alive something to write, so the missing folder means it really ended.
  LoadAchievements({{{1, "One", "d", "l", 7, 10}, 0}});
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_EQ(asked_after_the_stop.load(), 0);
}

}  // namespace
}  // namespace brightkins
