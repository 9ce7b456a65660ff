#pragma once

// Menus drawn for real in a headless window: SDL's dummy video driver, the
// software renderer, the ImGui overlay with the menu look's fonts. Each frame
// runs a draw function and can be read back as pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace dawn::test {

struct Rgb {
  int r, g, b;
};

inline Rgb PixelAt(const rex::ui::RawImage& image, float x, float y) {
  const std::size_t at =
      static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
  return {image.data[at], image.data[at + 1], image.data[at + 2]};
}

// The pixel is the ImU32 colour's red, green and blue, within tolerance.
inline bool Near(Rgb pixel, ImU32 colour, int tolerance = 12) {
  return std::abs(pixel.r - static_cast<int>(colour & 0xff)) <= tolerance &&
         std::abs(pixel.g - static_cast<int>((colour >> 8) & 0xff)) <= tolerance &&
         std::abs(pixel.b - static_cast<int>((colour >> 16) & 0xff)) <= tolerance;
}

class MenuFrame {
 public:
  MenuFrame() {
    window_ = rex::ui::Window::Create(context_, "menus", 1280, 720);
    if (!window_) {
      return;
    }
    presenter_ = rex::ui::Presenter::Create(*window_);
    if (!presenter_) {
      return;
    }
    immediate_ = std::make_unique<rex::ui::ImmediateDrawer>(presenter_->renderer());
    immediate_->SetPresenter(presenter_.get());
    rex::ui::ImGuiDrawerCallbacks callbacks;
    callbacks.configure_fonts = [](ImFontAtlas* atlas) { brightkins::AddPortalMenuFonts(atlas); };
    drawer_ = std::make_unique<rex::ui::ImGuiDrawer>(window_.get(), presenter_.get(),
                                                     immediate_.get(), callbacks);
    dialog_ = std::make_unique<DrawDialog>(drawer_.get(), draw_);
  }
  ~MenuFrame() {
    dialog_.reset();
    drawer_.reset();
  }

  bool ready() const { return drawer_ != nullptr; }
  rex::ui::ImGuiDrawer& drawer() { return *drawer_; }
  rex::ui::WindowedAppContext& context() { return context_; }

  // One frame, with draw (may be empty) run inside it; then the pixels.
  rex::ui::RawImage Frame(std::function<void(ImGuiIO&)> draw = {}) {
    draw_ = std::move(draw);
    window_->ProcessEvents();
    drawer_->BuildFrame();
    presenter_->Paint([&] { drawer_->RenderFrame(); });
    rex::ui::RawImage image;
    EXPECT_TRUE(presenter_->CaptureFrameRgba(image));
    draw_ = {};
    return image;
  }

 private:
  class DrawDialog : public rex::ui::ImGuiDialog {
   public:
    DrawDialog(rex::ui::ImGuiDrawer* drawer, std::function<void(ImGuiIO&)>& draw)
        : ImGuiDialog(drawer), draw_(draw) {}
    void OnDraw(ImGuiIO& io) override {
      if (draw_) {
        draw_(io);
      }
    }

   private:
    std::function<void(ImGuiIO&)>& draw_;
  };

  rex::ui::WindowedAppContext context_;
  std::unique_ptr<rex::ui::Window> window_;
  std::unique_ptr<rex::ui::Presenter> presenter_;
  std::unique_ptr<rex::ui::ImmediateDrawer> immediate_;
  std::unique_ptr<rex::ui::ImGuiDrawer> drawer_;
  std::function<void(ImGuiIO&)> draw_;
  std::unique_ptr<DrawDialog> dialog_;
};

}  // namespace dawn::test
