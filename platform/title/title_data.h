#pragma once

// The title's id, game data and achievements, as the kernel learns them.

#include <cstdint>

#include "rex/system/kernel_state.h"

namespace dawn::title {

inline constexpr std::uint32_t kTitleId = 0x4E4207D1;

// Achievement ids.
inline constexpr std::uint32_t kAchievementFirstFigure = 1;    // a figure was read
inline constexpr std::uint32_t kAchievementProgressSaved = 2;  // a save-back was acknowledged
inline constexpr std::uint32_t kAchievementPortalKeeper = 3;   // stays locked
inline constexpr std::uint32_t kAchievementEarlyRiser = 4;     // unlocked in the title's save
inline constexpr std::uint64_t kEarlyRiserUnlockTime = 133500000000000000ull;

// Title id and game data (images in section 2, one image id without an entry).
void PublishTitleData(rex::system::KernelState& kernel_state);
// The achievement list; the title loads it a while after it starts.
void LoadTitleAchievements(rex::system::AchievementManager& manager);

}  // namespace dawn::title
