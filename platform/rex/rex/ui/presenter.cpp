/*
 * Composes each window frame in an off-screen texture: the guest picture stretched over all of it,
 * then the overlays, and then a copy to the window. SetGuestOutput only stores pixels and raises a
 * flag under guest_mutex_; the next Paint that has a frame texture uploads them. Because the frame
 * stays in its texture, CaptureFrameRgba can read it after it was presented, overlays included,
 * while CaptureGuestOutputRgba copies the stored guest pixels alone.
 */
#include "rex/ui/presenter.h"

#include <SDL.h>

#include <cstring>

#include "rex/logging.h"
#include "rex/ui/window.h"

namespace rex::ui {

std::unique_ptr<Presenter> Presenter::Create(Window& window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window.sdl_window(), -1, 0);
  if (renderer == nullptr) {
    REXLOG_ERROR("core", "Presenter: no renderer for the window: {}", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<Presenter>(new Presenter(window, renderer));
}

Presenter::Presenter(Window& window, SDL_Renderer* renderer)
    : window_(window), renderer_(renderer) {}

// The textures go before the renderer, since destroying the renderer frees its textures too and
// would leave these pointers dangling.
Presenter::~Presenter() {
  if (guest_texture_ != nullptr) {
    SDL_DestroyTexture(guest_texture_);
  }
  if (frame_ != nullptr) {
    SDL_DestroyTexture(frame_);
  }
  SDL_DestroyRenderer(renderer_);
}

void Presenter::SetGuestOutput(std::uint32_t width, std::uint32_t height,
                               const std::uint8_t* rgba) {
  std::lock_guard lock(guest_mutex_);
  guest_output_.width = width;
  guest_output_.height = height;
  guest_output_.stride = std::size_t{width} * 4;
  // The pixels are copied, so the caller may reuse its buffer on return. It must hold width * 4 *
  // height bytes: 1280x720 has a stride of 5,120 and needs 3,686,400.
  guest_output_.data.assign(rgba, rgba + guest_output_.stride * height);
  guest_changed_ = true;
}

bool Presenter::EnsureFrameTexture() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
    return false;
  }
  if (frame_ != nullptr && width == frame_width_ && height == frame_height_) {
    return true;
  }
  if (frame_ != nullptr) {
    SDL_DestroyTexture(frame_);
  }
  frame_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
  frame_width_ = width;
  frame_height_ = height;
  // The new texture holds no picture yet, so captures of the frame fail until the next Paint has
  // finished.
  painted_ = false;
  if (frame_ == nullptr) {
    REXLOG_ERROR("core", "Presenter: no frame texture: {}", SDL_GetError());
  }
  return frame_ != nullptr;
}

void Presenter::UploadGuestOutput() {
  std::lock_guard lock(guest_mutex_);
  if (!guest_changed_) {
    return;
  }
  guest_changed_ = false;
  // A texture's size is fixed when it is made, so a guest picture of another size needs a new one;
  // otherwise only the pixels are replaced.
  if (guest_texture_ == nullptr || guest_texture_width_ != guest_output_.width ||
      guest_texture_height_ != guest_output_.height) {
    if (guest_texture_ != nullptr) {
      SDL_DestroyTexture(guest_texture_);
    }
    guest_texture_ = SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
        static_cast<int>(guest_output_.width), static_cast<int>(guest_output_.height));
    guest_texture_width_ = guest_output_.width;
    guest_texture_height_ = guest_output_.height;
  }
  if (guest_texture_ != nullptr) {
    SDL_UpdateTexture(guest_texture_, nullptr, guest_output_.data.data(),
                      static_cast<int>(guest_output_.stride));
  }
}

void Presenter::Paint(const std::function<void()>& draw_overlays) {
  if (!EnsureFrameTexture()) {
    return;
  }
  UploadGuestOutput();
  SDL_SetRenderTarget(renderer_, frame_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (guest_texture_ != nullptr) {
    SDL_RenderCopy(renderer_, guest_texture_, nullptr, nullptr);
  }
  if (draw_overlays) {
    draw_overlays();
  }
  // A null target means the window again. The overlays had to draw before this switch to be part
  // of the kept frame.
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  painted_ = true;
}

bool Presenter::CaptureFrameRgba(RawImage& image) {
  if (!painted_ || frame_ == nullptr) {
    return false;
  }
  image.width = static_cast<std::uint32_t>(frame_width_);
  image.height = static_cast<std::uint32_t>(frame_height_);
  image.stride = std::size_t{image.width} * 4;
  image.data.assign(image.stride * image.height, 0);
  // SDL_RenderReadPixels reads the current target, so the frame is bound for the read and the
  // window is put back before the result is checked.
  SDL_SetRenderTarget(renderer_, frame_);
  const int result = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32,
                                          image.data.data(), static_cast<int>(image.stride));
  SDL_SetRenderTarget(renderer_, nullptr);
  if (result != 0) {
    REXLOG_ERROR("core", "Presenter: cannot read the frame back: {}", SDL_GetError());
    return false;
  }
  // RGBA32 stores alpha as the fourth byte, at 3, 7, 11 and so on. Setting it to 255 makes the
  // captured picture opaque whatever blending left there.
  for (std::size_t i = 3; i < image.data.size(); i += 4) {
    image.data[i] = 255;
  }
  return true;
}

bool Presenter::CaptureGuestOutputRgba(RawImage& image) {
  // Held through the copy, so the picture cannot change halfway under a concurrent SetGuestOutput.
  std::lock_guard lock(guest_mutex_);
  if (guest_output_.data.empty()) {
    return false;
  }
  image = guest_output_;
  return true;
}

}  // namespace rex::ui
