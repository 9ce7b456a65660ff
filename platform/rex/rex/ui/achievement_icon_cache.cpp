/*
 * Turns achievement pictures into textures on first request and hands out borrowed pointers
 * afterwards. GetIcon looks in the map by image id and calls LoadIconTexture on a miss; the map
 * owns the result, so a returned pointer dies with the cache.
 */
#include "rex/ui/achievement_icon_cache.h"

#include <stb_image.h>

#include "rex/logging.h"
#include "rex/runtime.h"

namespace rex::ui {

AchievementIconCache::AchievementIconCache(ImmediateDrawer* immediate_drawer, Runtime* runtime)
    : immediate_drawer_(immediate_drawer), runtime_(runtime) {}

ImmediateTexture* AchievementIconCache::GetIcon(const system::AchievementInfo& achievement) {
  if (achievement.image_id == 0) {
    return nullptr;
  }
  auto found = icons_.find(achievement.image_id);
  if (found == icons_.end()) {
    // A null from a failed load is stored too: an id requested before the title's game data is set
    // stays without an icon.
    found = icons_.emplace(achievement.image_id, LoadIconTexture(achievement.image_id)).first;
  }
  return found->second.get();
}

std::unique_ptr<ImmediateTexture> AchievementIconCache::LoadIconTexture(
    std::uint32_t image_id) const {
  if (immediate_drawer_ == nullptr || runtime_ == nullptr || runtime_->kernel_state() == nullptr) {
    return nullptr;
  }
  const system::util::XdbfGameData game_data = runtime_->kernel_state()->title_xdbf();
  const system::util::XdbfBlock block =
      game_data.GetEntry(system::util::XdbfSection::kImage, image_id);
  // stb_image takes the length as an int, so larger blocks are refused before the cast.
  if (block.buffer == nullptr || block.size == 0 || block.size > INT32_MAX) {
    return nullptr;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // The last argument forces four channels, whatever the picture holds.
  stbi_uc* rgba = stbi_load_from_memory(block.buffer, static_cast<int>(block.size), &width, &height,
                                        &channels, 4);
  if (rgba == nullptr) {
    REXLOG_WARN("core", "Achievements: the picture of image {} cannot be decoded", image_id);
    return nullptr;
  }
  std::unique_ptr<ImmediateTexture> texture = immediate_drawer_->CreateTexture(
      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
      ImmediateTextureFilter::kLinear, false, rgba);
  stbi_image_free(rgba);
  return texture;
}

}  // namespace rex::ui
