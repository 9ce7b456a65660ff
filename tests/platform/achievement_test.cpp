/*
 * Checks the achievement manager against a clock the test controls. Each test starts with one
 * locked achievement and one unlocked by a saved time, and a callback collects the events.
 * Unlocking succeeds once, stamps the clock's time and raises an event; repeated, saved or unknown
 * ids change nothing.
 */
#include "rex/system/achievement_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace rex::system {
namespace {

constexpr std::uint64_t kSavedUnlock = 133000000000000000ull;

class AchievementTest : public ::testing::Test {
 protected:
  AchievementTest() : manager_([this] { return now_; }) {
    // The number after each achievement is its saved unlock time, and 0 means still locked.
    manager_.LoadAchievements({
        {{7, "First", "done", "do it", 101, 10}, 0},
        {{3, "Second", "done too", "", 0, 20}, kSavedUnlock},
    });
    manager_.RegisterNotificationCallback(
        [this](const AchievementEvent& event) { events_.push_back(event); });
  }

  // Read through the clock function at each call, so a test moves time by changing it. It stands
  // before manager_ so that it is initialised first.
  std::uint64_t now_ = 133500000000000000ull;
  AchievementManager manager_;
  std::vector<AchievementEvent> events_;
};

TEST_F(AchievementTest, AnUnlockRaisesOneEventWithItsIdAndTime) {
  ASSERT_TRUE(manager_.UnlockAchievement(7));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].achievement.id, 7u);
  EXPECT_EQ(events_[0].achievement.label, "First");
  EXPECT_EQ(events_[0].unlock_time, now_);
  EXPECT_TRUE(manager_.IsUnlocked(7));
  EXPECT_EQ(manager_.GetUnlockTime(7), now_);

  // With the clock moved on, a second unlock that overwrote the time would show.
  now_ += 1000;
  EXPECT_FALSE(manager_.UnlockAchievement(7)) << "already unlocked";
  EXPECT_EQ(manager_.GetUnlockTime(7), now_ - 1000);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(AchievementTest, SavedUnlocksAndUnknownIdsRaiseNothing) {
  EXPECT_TRUE(manager_.IsUnlocked(3));
  EXPECT_EQ(manager_.GetUnlockTime(3), kSavedUnlock);
  EXPECT_FALSE(manager_.UnlockAchievement(3));
  EXPECT_FALSE(manager_.UnlockAchievement(42));
  EXPECT_FALSE(manager_.IsUnlocked(42));
  EXPECT_EQ(manager_.GetUnlockTime(42), 0u);
  EXPECT_TRUE(events_.empty());
}

TEST_F(AchievementTest, TheListKeepsTheTitlesOrder) {
  const std::vector<AchievementInfo> list = manager_.ListAchievements();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 7u);
  EXPECT_EQ(list[0].image_id, 101u);
  EXPECT_EQ(list[1].id, 3u);
  EXPECT_EQ(list[1].gamerscore, 20u);
  EXPECT_TRUE(AchievementManager().ListAchievements().empty());
}

TEST(FileTimeTest, NowCountsFrom1601) {
  // 2020-01-01 as a FILETIME; the clock must be past it.
  EXPECT_GT(CurrentFileTime(), 132223104000000000ull);
}

}  // namespace
}  // namespace rex::system
