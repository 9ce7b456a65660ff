#pragma once

// The title's achievements: which exist, which are unlocked and when, and an
// event for every new unlock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rex::system {

struct AchievementInfo {
  std::uint32_t id = 0;
  std::string label;        // UTF-8
  std::string description;  // shown once unlocked
  std::string locked_description;
  std::uint32_t image_id = 0;  // 0: none
  std::uint32_t gamerscore = 0;
};

struct AchievementEvent {
  AchievementInfo achievement;
  std::uint64_t unlock_time = 0;  // 100-ns intervals since 1601-01-01 UTC
};

// An achievement as the title loads it; unlock_time 0 means locked.
struct AchievementRecord {
  AchievementInfo info;
  std::uint64_t unlock_time = 0;
};

// Now as 100-ns intervals since 1601-01-01 UTC.
std::uint64_t CurrentFileTime();

// All operations are safe from any thread.
class AchievementManager {
 public:
  using Clock = std::function<std::uint64_t()>;
  using NotificationCallback = std::function<void(const AchievementEvent&)>;

  explicit AchievementManager(Clock clock = CurrentFileTime);

  // The title's list, in the title's order, with the unlocks it has saved; raises
  // no events. Replaces an earlier list.
  void LoadAchievements(std::vector<AchievementRecord> records);

  std::vector<AchievementInfo> ListAchievements() const;
  bool IsUnlocked(std::uint32_t id) const;
  // 0 when locked or unknown.
  std::uint64_t GetUnlockTime(std::uint32_t id) const;

  // Unlocks at the clock's now; true and one event when the achievement was
  // known and locked, false (no event) otherwise.
  bool UnlockAchievement(std::uint32_t id);

  // Called for each unlock event on the unlocking thread, outside the lock.
  void RegisterNotificationCallback(NotificationCallback callback);

 private:
  Clock clock_;
  mutable std::mutex mutex_;
  std::vector<AchievementRecord> records_;
  std::vector<NotificationCallback> callbacks_;
};

}  // namespace rex::system
