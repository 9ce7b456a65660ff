/*
 * Makes SDL textures from RGBA pixels and keeps a set of the ImmediateTexture objects that are
 * still alive. CreateTexture adds an object to the set, its destructor takes it out through
 * Forget, and ResolveTextureId looks ids up there. The mutex guards the set. Each texture holds a
 * reference to its drawer and calls it on destruction, so the drawer must outlive its textures.
 */
#include "rex/ui/immediate_drawer.h"

#include <SDL.h>

#include "rex/logging.h"

namespace rex::ui {

ImmediateTexture::ImmediateTexture(ImmediateDrawer& drawer, SDL_Texture* texture,
                                   std::uint32_t width, std::uint32_t height)
    : drawer_(drawer), texture_(texture), width_(width), height_(height) {}

// Leaves the set first, so that ResolveTextureId cannot hand out the SDL texture once it is
// destroyed.
ImmediateTexture::~ImmediateTexture() {
  drawer_.Forget(this);
  SDL_DestroyTexture(texture_);
}

ImmediateDrawer::ImmediateDrawer(SDL_Renderer* renderer) : renderer_(renderer) {}

ImmediateDrawer::~ImmediateDrawer() = default;

std::unique_ptr<ImmediateTexture> ImmediateDrawer::CreateTexture(std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 ImmediateTextureFilter filter,
                                                                 bool /*repeat*/,
                                                                 const std::uint8_t* rgba) {
  if (renderer_ == nullptr || width == 0 || height == 0 || rgba == nullptr || width > 16384 ||
      height > 16384) {
    REXLOG_WARN("core", "Immediate drawer: no texture of {}x{}", width, height);
    return nullptr;
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                        static_cast<int>(width), static_cast<int>(height));
  if (texture == nullptr) {
    REXLOG_WARN("core", "Immediate drawer: cannot create a texture: {}", SDL_GetError());
    return nullptr;
  }
  SDL_UpdateTexture(texture, nullptr, rgba, static_cast<int>(width * 4));
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, filter == ImmediateTextureFilter::kLinear
                                       ? SDL_ScaleModeLinear
                                       : SDL_ScaleModeNearest);
  // The constructor is private, so std::make_unique could not call it; this class is a friend.
  std::unique_ptr<ImmediateTexture> result(new ImmediateTexture(*this, texture, width, height));
  std::lock_guard lock(mutex_);
  live_.insert(result.get());
  return result;
}

void* ImmediateDrawer::ResolveTextureId(void* texture_id) const {
  std::lock_guard lock(mutex_);
  // The id is only compared as an address until it is found here, so a foreign pointer is never
  // read as an ImmediateTexture.
  if (live_.contains(texture_id)) {
    return static_cast<ImmediateTexture*>(texture_id)->sdl_texture();
  }
  return texture_id;
}

void ImmediateDrawer::Forget(ImmediateTexture* texture) {
  std::lock_guard lock(mutex_);
  live_.erase(texture);
}

}  // namespace rex::ui
