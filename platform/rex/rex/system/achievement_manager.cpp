/*
 * Keeps the title's achievement records behind one mutex and announces new unlocks. An unlock time
 * of 0 is the only mark of a locked record, so queries and UnlockAchievement all rest on that
 * value. UnlockAchievement changes the record under the lock, then logs and runs the callbacks
 * after releasing it.
 */
#include "rex/system/achievement_manager.h"

#include <algorithm>
#include <chrono>

#include "rex/logging.h"

namespace rex::system {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

}  // namespace

std::uint64_t CurrentFileTime() {
  const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // One second after the Unix epoch is 1,000,000,000 ns, or 10,000,000 intervals, giving
  // 116444736010000000.
  return kFileTimeUnixEpoch + static_cast<std::uint64_t>(since_unix.count() / 100);
}

AchievementManager::AchievementManager(Clock clock) : clock_(std::move(clock)) {}

void AchievementManager::LoadAchievements(std::vector<AchievementRecord> records) {
  std::lock_guard lock(mutex_);
  records_ = std::move(records);
}

std::vector<AchievementInfo> AchievementManager::ListAchievements() const {
  std::lock_guard lock(mutex_);
  std::vector<AchievementInfo> list;
  list.reserve(records_.size());
  for (const AchievementRecord& record : records_) {
    list.push_back(record.info);
  }
  return list;
}

bool AchievementManager::IsUnlocked(std::uint32_t id) const {
  return GetUnlockTime(id) != 0;
}

std::uint64_t AchievementManager::GetUnlockTime(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(records_.begin(), records_.end(),
                         [id](const AchievementRecord& record) { return record.info.id == id; });
  return it != records_.end() ? it->unlock_time : 0;
}

bool AchievementManager::UnlockAchievement(std::uint32_t id) {
  AchievementEvent event;
  std::vector<NotificationCallback> callbacks;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(records_.begin(), records_.end(),
                           [id](const AchievementRecord& record) { return record.info.id == id; });
    if (it == records_.end() || it->unlock_time != 0) {
      return false;
    }
    // The clock runs with the mutex held, so it must not call back into this manager, and it must
    // not return 0, which would leave the record locked.
    it->unlock_time = clock_();
    event = {it->info, it->unlock_time};
    // Working on a copy lets a callback query the manager or register another callback without
    // deadlocking on the non-recursive mutex; one registered meanwhile first hears of the next
    // unlock.
    callbacks = callbacks_;
  }
  REXLOG_INFO("core", "Achievements: unlocked {} \"{}\"", id, event.achievement.label);
  for (const NotificationCallback& callback : callbacks) {
    callback(event);
  }
  return true;
}

void AchievementManager::RegisterNotificationCallback(NotificationCallback callback) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back(std::move(callback));
}

}  // namespace rex::system
