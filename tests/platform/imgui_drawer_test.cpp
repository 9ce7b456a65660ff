/*
 * Tests the dialog drawer at two levels. The first tests build frames without window or renderer
 * and use a shared log to check which dialogs are drawn, and in what order, while the dialog list
 * changes during drawing. The last one runs the whole path: a dialog fills draw lists in
 * BuildFrame, RenderFrame replays them inside Paint over the title's picture, and the captured
 * frame is probed pixel by pixel. Dialogs join their drawer on construction and leave it on
 * destruction, so the drawer has to outlive them.
 */
#include "rex/ui/imgui_drawer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/ui/imgui_compat.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

// Logs its draws; runs an action inside one of them.
class ScriptedDialog : public ImGuiDialog {
 public:
  ScriptedDialog(ImGuiDrawer* drawer, std::string name, std::vector<std::string>& log)
      : ImGuiDialog(drawer), name_(std::move(name)), log_(log) {}
  void OnDraw(ImGuiIO& /*io*/) override {
    log_.push_back(name_);
    if (action_) {
      // The action is moved into a local first, so it runs once and stays alive even if it
      // destroys this dialog. The member is then cleared explicitly because a moved-from
      // std::function has an unspecified state. Nothing may touch a member after the call.
      std::function<void()> action = std::move(action_);
      action_ = nullptr;
      action();
    }
  }
  std::function<void()> action_;

 private:
  std::string name_;
  // Held by reference, so the log must be declared before the dialogs that write to it.
  std::vector<std::string>& log_;
};

TEST(ImGuiDrawer, DialogsMayRemoveThemselvesAndOthersWhileDrawing) {
  // Building a frame needs no window, presenter or immediate drawer, which lets the list handling
  // be tested alone.
  ImGuiDrawer drawer(nullptr, nullptr, nullptr);
  std::vector<std::string> log;
  auto a = std::make_unique<ScriptedDialog>(&drawer, "a", log);
  auto b = std::make_unique<ScriptedDialog>(&drawer, "b", log);
  auto c = std::make_unique<ScriptedDialog>(&drawer, "c", log);
  auto d = std::make_unique<ScriptedDialog>(&drawer, "d", log);
  std::unique_ptr<ScriptedDialog> added;
  // a removes itself; b deletes c (drawn later this frame) and adds a new one.
  a->action_ = [&] { drawer.RemoveDialog(a.get()); };
  // A deletion takes effect at once, an addition in the next frame. The first frame therefore logs
  // a, b, d: c is gone before its turn and "new" has to wait. The second logs b, d, new.
  b->action_ = [&] {
    c.reset();
    added = std::make_unique<ScriptedDialog>(&drawer, "new", log);
  };
  drawer.BuildFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
  log.clear();
  drawer.BuildFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "d", "new"}));
  // Removed and added again within one frame (a toast re-shown): drawn once.
  log.clear();
  // Adding a dialog again moves it to the end. This frame still draws b, d, new, and the following
  // one draws b, new, d.
  d->action_ = [&] {
    drawer.RemoveDialog(d.get());
    drawer.AddDialog(d.get());
  };
  drawer.BuildFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "d", "new"}));
  log.clear();
  drawer.BuildFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "new", "d"}));
}

TEST(ImGuiDrawer, ADialogDeletedAndReplacedAtTheSameAddressIsNotDrawnThatFrame) {
  ImGuiDrawer drawer(nullptr, nullptr, nullptr);
  std::vector<std::string> log;
  auto first = std::make_unique<ScriptedDialog>(&drawer, "first", log);
  auto victim = std::make_unique<ScriptedDialog>(&drawer, "victim", log);
  first->action_ = [&] {
    // Often the allocator hands the same address to the replacement.
    victim.reset();
    // Comparing addresses alone would take the replacement for the old dialog and draw it in this
    // frame, so the drawer has to tell the two apart in another way.
    victim = std::make_unique<ScriptedDialog>(&drawer, "replacement", log);
  };
  drawer.BuildFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(ImGuiDrawer, CallsTheFontAndStyleCallbacksOnce) {
  std::vector<std::string> calls;
  ImGuiDrawer drawer(
      nullptr, nullptr, nullptr,
      {[&](ImFontAtlas* atlas) { calls.push_back(atlas != nullptr ? "fonts" : "no atlas"); },
       [&](ImGuiStyle& style, Style&) {
         style.WindowRounding = 7;
         calls.push_back("style");
       }});
  // Both callbacks have run by the time the constructor returns, the fonts first.
  EXPECT_EQ(calls, (std::vector<std::string>{"fonts", "style"}));
  // ImGui's current context is global and the drawer owns a separate one, so it is selected just
  // for this check and the previous one is put back before the drawer is destroyed.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(drawer.context());
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 7);
  ImGui::SetCurrentContext(previous);
}

// Draws what the capture test probes: a filled red rectangle, a green texture,
// a blue ellipse and a concave yellow shape.
class PictureDialog : public ImGuiDialog {
 public:
  PictureDialog(ImGuiDrawer* drawer, ImmediateTexture* texture)
      : ImGuiDialog(drawer), texture_(texture) {}
  void OnDraw(ImGuiIO& /*io*/) override {
    // The foreground list belongs to no ImGui window, so the coordinates below are frame pixels
    // and match the probes directly.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(100, 100), ImVec2(200, 150), IM_COL32(255, 0, 0, 255));
    ImGuiCompat::AddImage(list, texture_, ImVec2(300, 100), ImVec2(340, 140));
    ImGuiCompat::AddEllipseFilled(list, ImVec2(500, 300), ImVec2(60, 20), IM_COL32(0, 0, 255, 255));
    // The fourth corner, (750, 150), is pushed inward from the bottom edge. At y = 190 the notch
    // spans x from 710 to 790, so a convex fill would wrongly colour the probe at (750, 190).
    const ImVec2 arrow[] = {{700, 100}, {800, 100}, {800, 200}, {750, 150}, {700, 200}};
    ImGuiCompat::AddConcavePolyFilled(list, arrow, 5, IM_COL32(255, 255, 0, 255));
    // Placed to the right of every probe so the window cannot cover one.
    ImGui::SetNextWindowPos(ImVec2(900, 500));
    ImGui::Begin("Probe");
    ImGui::Text("drawn headless");
    ImGui::End();
  }

 private:
  ImmediateTexture* texture_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The stride is the byte length of a row and each pixel takes four bytes. With unpadded rows of
// 1280 pixels, (150, 125) starts at 125 * 5120 + 600 = 640600. There is no bounds check, so
// callers must stay inside the image.
Rgb PixelAt(const RawImage& image, int x, int y) {
  const std::size_t at =
      static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
  return {image.data[at], image.data[at + 1], image.data[at + 2]};
}

TEST(Presenter, AHeadlessFrameIsCapturedWithItsDrawnPixels) {
  WindowedAppContext context;
  std::unique_ptr<Window> window = Window::Create(context, "capture", 1280, 720);
  ASSERT_TRUE(window);
  std::unique_ptr<Presenter> presenter = Presenter::Create(*window);
  ASSERT_TRUE(presenter);
  ImmediateDrawer immediate(presenter->renderer());
  immediate.SetPresenter(presenter.get());
  {
    ImGuiDrawer drawer(window.get(), presenter.get(), &immediate);
    const std::vector<std::uint8_t> green(16 * 16 * 4, 0);
    std::vector<std::uint8_t> pixels = green;
    // Sets green and alpha in each four-byte texel, giving opaque green. A uniform texture keeps
    // its colour under linear filtering, so the probe can compare exactly.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i + 1] = 255;
      pixels[i + 3] = 255;
    }
    std::unique_ptr<ImmediateTexture> texture =
        immediate.CreateTexture(16, 16, ImmediateTextureFilter::kLinear, false, pixels.data());
    ASSERT_TRUE(texture);
    EXPECT_FALSE(
        immediate.CreateTexture(0, 16, ImmediateTextureFilter::kLinear, false, pixels.data()));

    // The title's picture fills the frame under the overlays.
    const std::vector<std::uint8_t> grey(64 * 36 * 4, 40);
    // 64 by 36 has the same shape as the 1280 by 720 frame, a factor of 20 both ways, so no bars
    // appear at the edges.
    presenter->SetGuestOutput(64, 36, grey.data());
    RawImage image;
    EXPECT_FALSE(presenter->CaptureFrameRgba(image)) << "nothing painted yet";

    PictureDialog dialog(&drawer, texture.get());
    window->ProcessEvents();
    drawer.BuildFrame();
    // BuildFrame must come first, since it produces the draw lists that RenderFrame replays. The
    // callback runs within Paint, which puts the overlay on top of the title's picture.
    presenter->Paint([&] { drawer.RenderFrame(); });
    ASSERT_TRUE(presenter->CaptureFrameRgba(image));
    ASSERT_EQ(image.width, 1280u);
    ASSERT_EQ(image.height, 720u);
    struct Probe {
      int x, y;
      Rgb expected;
    } probes[] = {
        {150, 125, {255, 0, 0}},    // the rectangle
        {320, 120, {0, 255, 0}},    // the texture, by its own pointer as texture id
        {500, 300, {0, 0, 255}},    // the ellipse's centre
        {545, 300, {0, 0, 255}},    // inside its long axis
        {500, 330, {40, 40, 40}},   // outside its short axis: the title's picture
        {720, 120, {255, 255, 0}},  // the concave shape
        {750, 190, {40, 40, 40}},   // in its notch
        {20, 700, {40, 40, 40}},    // the title's picture
    };
    for (const Probe& probe : probes) {
      EXPECT_EQ(PixelAt(image, probe.x, probe.y), probe.expected)
          << "at " << probe.x << "," << probe.y;
    }
    // The title's picture has an alpha of 40, but the captured frame is opaque.
    EXPECT_EQ(image.data[3], 255);

    RawImage guest;
    ASSERT_TRUE(presenter->CaptureGuestOutputRgba(guest));
    EXPECT_EQ(guest.width, 64u);
    // The title's own picture comes back at its original size and byte for byte, alpha included,
    // without scaling or overlays.
    EXPECT_EQ(guest.data, grey);
  }
}

}  // namespace
}  // namespace rex::ui
