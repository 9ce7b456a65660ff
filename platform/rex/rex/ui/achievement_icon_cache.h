#pragma once

// Icon textures of the running title's achievements, made from the pictures in
// the title's game data (image section, by the achievement's image id) and kept
// for as long as the cache lives. UI thread only.

#include <cstdint>
#include <map>
#include <memory>

#include "rex/system/achievement_manager.h"
#include "rex/ui/immediate_drawer.h"

namespace rex {
class Runtime;
}

namespace rex::ui {

class AchievementIconCache {
 public:
  // Either may be null; the cache then has no icons.
  AchievementIconCache(ImmediateDrawer* immediate_drawer, Runtime* runtime);
  AchievementIconCache(const AchievementIconCache&) = delete;
  AchievementIconCache& operator=(const AchievementIconCache&) = delete;

  // The achievement's icon, or null when it has no image id, its picture is
  // missing from the game data or cannot be decoded; a miss is remembered, so
  // it is looked up once.
  ImmediateTexture* GetIcon(const system::AchievementInfo& achievement);

 private:
  std::unique_ptr<ImmediateTexture> LoadIconTexture(std::uint32_t image_id) const;

  ImmediateDrawer* immediate_drawer_;
  Runtime* runtime_;
  std::map<std::uint32_t, std::unique_ptr<ImmediateTexture>> icons_;
};

}  // namespace rex::ui
