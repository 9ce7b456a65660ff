#pragma once

// Textures made from RGBA pixels for the overlays. A texture's pointer is
// itself a Dear ImGui texture id: pass it to AddImage (or as ImTextureRef) and
// the ImGui drawer draws it.
//
// Choice: SDL_Renderer has no wrapping texture addressing, so repeat is taken
// and ignored (the overlays draw every picture once, inside [0, 1]).

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

struct SDL_Renderer;
struct SDL_Texture;

namespace rex::ui {

class ImmediateDrawer;
class Presenter;

enum class ImmediateTextureFilter : int {
  kNearest = 0,
  kLinear = 1,
};

class ImmediateTexture {
 public:
  ~ImmediateTexture();
  ImmediateTexture(const ImmediateTexture&) = delete;
  ImmediateTexture& operator=(const ImmediateTexture&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  SDL_Texture* sdl_texture() const { return texture_; }

 private:
  friend class ImmediateDrawer;
  ImmediateTexture(ImmediateDrawer& drawer, SDL_Texture* texture, std::uint32_t width,
                   std::uint32_t height);

  ImmediateDrawer& drawer_;
  SDL_Texture* texture_;
  std::uint32_t width_;
  std::uint32_t height_;
};

class ImmediateDrawer {
 public:
  // Textures are made on the renderer; with none, CreateTexture fails.
  explicit ImmediateDrawer(SDL_Renderer* renderer);
  ~ImmediateDrawer();
  ImmediateDrawer(const ImmediateDrawer&) = delete;
  ImmediateDrawer& operator=(const ImmediateDrawer&) = delete;

  // width * height * 4 bytes of RGBA rows. Empty on failure (logged). UI thread.
  std::unique_ptr<ImmediateTexture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                                  ImmediateTextureFilter filter, bool repeat,
                                                  const std::uint8_t* rgba);

  // The presenter whose pictures the overlays capture; null: captures fail.
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
  Presenter* presenter() const { return presenter_; }

  // The SDL texture a draw command's texture id stands for: a live texture of
  // this drawer is replaced by its SDL texture; any other id is returned as is.
  void* ResolveTextureId(void* texture_id) const;

 private:
  friend class ImmediateTexture;
  void Forget(ImmediateTexture* texture);

  SDL_Renderer* renderer_;
  Presenter* presenter_ = nullptr;
  mutable std::mutex mutex_;
  std::set<const void*> live_;
};

}  // namespace rex::ui
