#pragma once

// The presenter draws each frame of the window with SDL_Renderer (software when
// headless): the title's latest picture scaled to the window, the overlays over
// it. Every frame is drawn into a texture first, so the last frame can be read
// back at any time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace rex::ui {

class Window;

// Rows of 4-byte pixels, R, G, B, then alpha.
struct RawImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes per row
  std::vector<std::uint8_t> data;
};

class Presenter {
 public:
  // Null, with an error logged, when SDL has no renderer for the window.
  static std::unique_ptr<Presenter> Create(Window& window);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }

  // The title's newest picture (RGBA rows, width * 4 bytes each); any thread.
  void SetGuestOutput(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);

  // Draws and shows one frame; draw_overlays draws over the title's picture.
  // UI thread.
  void Paint(const std::function<void()>& draw_overlays);

  // The last painted frame, overlays included. False before the first frame.
  // UI thread.
  bool CaptureFrameRgba(RawImage& image);
  // The title's newest picture as it was handed in. False when there is none.
  bool CaptureGuestOutputRgba(RawImage& image);

 private:
  Presenter(Window& window, SDL_Renderer* renderer);
  bool EnsureFrameTexture();
  void UploadGuestOutput();

  Window& window_;
  SDL_Renderer* renderer_;
  SDL_Texture* frame_ = nullptr;
  int frame_width_ = 0;
  int frame_height_ = 0;
  bool painted_ = false;

  std::mutex guest_mutex_;
  RawImage guest_output_;
  bool guest_changed_ = false;
  SDL_Texture* guest_texture_ = nullptr;
  std::uint32_t guest_texture_width_ = 0;
  std::uint32_t guest_texture_height_ = 0;
};

}  // namespace rex::ui
