/*
 * Checks the drawing helpers the menus share, from player colours and list scrolling to fonts and
 * a whole panel. Helpers that need ImGui run through InOneFrame, which builds a single frame
 * without a window and inspects the draw list or the changed values. The panel test goes the long
 * way: it builds a frame, paints it through a presenter and reads back pixels. The menu fonts are
 * shared between tests, so a test that needs the fallback has to reset them first.
 */
#include "portal_rex/menu_look/menu_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game_font_fixture.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "screenshot.h"

namespace brightkins {
namespace {

// Players past the fourth get the first player's blue. ImGui's default packing puts red in the
// lowest byte, so 0xffff8b3d is red 3d, green 8b, blue ff.
TEST(PlayerColor, GivesEachPlayerItsColourAndBlueOtherwise) {
  struct Case {
    std::uint32_t player;
    ImU32 colour;
  } cases[] = {{0, 0xffff8b3d}, {1, 0xff4d4deb}, {2, 0xff78c83d},
               {3, 0xff32bef0}, {4, 0xffff8b3d}, {7, 0xffff8b3d}};
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerColor(c.player), c.colour) << c.player;
  }
}

// The view moves just far enough: with 3 rows visible, selecting row 4 gives first row 2, showing
// 2 to 4, and selecting row 1 then gives 1.
TEST(ScrollToKeep, FollowsTheSelectionAndStaysInsideTheList) {
  struct Step {
    std::int64_t selected, visible, total, expected_first;
  };
  struct Case {
    const char* what;
    std::int64_t first;
    std::vector<Step> steps;
  } cases[] = {
      {"down past the view and back", 0, {{4, 3, 10, 2}, {1, 3, 10, 1}}},
      {"fewer rows than the view", 5, {{4, 6, 3, 0}}},
      {"no visible rows: one row high, clamped against none", 0, {{4, 0, 10, 4}, {9, 0, 5, 5}}},
      {"an unchanged selection leaves the view", 6, {{-1, 3, 10, 6}}},
  };
  for (const Case& c : cases) {
    std::int64_t first = c.first;
    // Starting at -1 makes a first step that selects -1 an unchanged selection, which is how the
    // last case shows that the view is left alone.
    std::int64_t last_selected = -1;
    float wheel_rest = 0;
    for (const Step& step : c.steps) {
      ScrollToKeep(first, last_selected, wheel_rest, step.selected, step.visible, step.total,
                   false);
      EXPECT_EQ(first, step.expected_first) << c.what << ", selecting " << step.selected;
    }
  }
}

// Runs a check inside one headless frame of a drawer.
class CheckDialog : public rex::ui::ImGuiDialog {
 public:
  CheckDialog(rex::ui::ImGuiDrawer* drawer, std::function<void(ImGuiIO&)> check)
      : ImGuiDialog(drawer), check_(std::move(check)) {}
  void OnDraw(ImGuiIO& io) override { check_(io); }

 private:
  std::function<void(ImGuiIO&)> check_;
};

void InOneFrame(std::function<void(ImGuiIO&)> check) {
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr);
  // The expectations live inside the callback. If the frame never drew the dialog they would be
  // skipped without a word, so the flag turns that into a failure.
  bool ran = false;
  CheckDialog dialog(&drawer, [&](ImGuiIO& io) {
    check(io);
    ran = true;
  });
  drawer.BuildFrame();
  EXPECT_TRUE(ran);
}

TEST(ScrollToKeep, TheWheelScrollsAndKeepsItsFraction) {
  InOneFrame([](ImGuiIO& io) {
    io.MouseWheel = 1.5f;
    std::int64_t first = 4;
    std::int64_t last_selected = 5;
    float rest = 0.75f;
    // The kept 0.75 and the new 1.5 make 2.25: two whole steps move the first row from 4 to 2, and
    // 0.25 stays for later. The selection is unchanged, so the view is not pulled back to row 5,
    // although only rows 2 to 4 are now visible.
    ScrollToKeep(first, last_selected, rest, 5, 3, 10, true);
    EXPECT_EQ(first, 2) << "two whole steps towards the top";
    EXPECT_FLOAT_EQ(rest, 0.25f);
  });
}

TEST(FillGradientRect, KeepsTheTopAlphaEverywhere) {
  InOneFrame([](ImGuiIO&) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int first = list->VtxBuffer.Size;
    // The top colour has alpha 0x80 and the bottom one 0xff. Every vertex must end up with 0x80,
    // while red, green and blue still change at the middle, y 35.
    FillGradientRect(list, ImVec2(10, 10), ImVec2(110, 60), 0x800000ff, 0xffff0000, 0, 0);
    ASSERT_GT(list->VtxBuffer.Size, first);
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
      const ImDrawVert& vertex = list->VtxBuffer[i];
      EXPECT_EQ(vertex.col >> IM_COL32_A_SHIFT, 0x80u);
      const ImU32 expected_rgb = vertex.pos.y < 35 ? 0x0000ffu : 0xff0000u;
      EXPECT_EQ(vertex.col & 0x00ffffffu, expected_rgb) << "at y " << vertex.pos.y;
    }
  });
}

TEST(FadeVertices, ScalesTheAlphaOfTheNewVertices) {
  struct Case {
    float alpha;
    ImU32 expected_alpha;
  } cases[] = {{1.5f, 0xc8}, {1.0f, 0xc8}, {0.5f, 0x64}, {-1.0f, 0}};
  for (const Case& c : cases) {
    InOneFrame([&](ImGuiIO&) {
      ImDrawList* list = ImGui::GetForegroundDrawList();
      // This rectangle lies before first and must keep its full alpha.
      list->AddRectFilled(ImVec2(0, 0), ImVec2(5, 5), 0xff00ff00);
      const int first = list->VtxBuffer.Size;
      list->AddRectFilled(ImVec2(10, 10), ImVec2(20, 20), 0xc8123456);
      FadeVertices(list, first, c.alpha);
      EXPECT_EQ(list->VtxBuffer[first - 1].col, 0xff00ff00u) << "earlier vertices stay";
      for (int i = first; i < list->VtxBuffer.Size; ++i) {
        EXPECT_EQ(list->VtxBuffer[i].col, (c.expected_alpha << 24) | 0x123456u) << c.alpha;
      }
    });
  }
}

TEST(MenuLook, FontsFallBackToTheCurrentFontUntilAdded) {
  ResetMenuLook();  // forgets the fonts an earlier test's drawer added
  InOneFrame([](ImGuiIO&) {
    EXPECT_EQ(TitleFont(), ImGui::GetFont());
    EXPECT_EQ(BodyFont(), ImGui::GetFont());
  });
}

// Draws a titled panel, as the menus do.
class PanelDialog : public rex::ui::ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  void OnDraw(ImGuiIO& /*io*/) override {
    SetUiScale(720.0f / 1080);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    DrawPanel(list, ImVec2(200, 150), ImVec2(1000, 600));
    DrawOutlinedText(list, TitleFont(), Scaled(72), ImVec2(300, 200), kGoldText, "HHH", Scaled(3));
  }
};

struct Rgb {
  int r, g, b;
};

// Rows are stride bytes apart and each pixel takes four bytes, of which alpha is dropped. There is
// no range check, so x and y must lie inside the image.
Rgb PixelAt(const rex::ui::RawImage& image, int x, int y) {
  const std::size_t at =
      static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
  return {image.data[at], image.data[at + 1], image.data[at + 2]};
}

bool IsGold(Rgb pixel) {
  return std::abs(pixel.r - 0xf4) < 12 && std::abs(pixel.g - 0xc4) < 12 &&
         std::abs(pixel.b - 0x54) < 12;
}

TEST(DrawPanel, AHeadlessFrameShowsTheGoldRimAndTheGameFontTitle) {
  // An H of solid ink, 16 x 40 font pixels.
  SetGameFonts({dawn::test::MakeGameFont(40, 16, 40, {{'H', 0, 16, 40, 8, 21, 18}}), nullptr});
  rex::ui::WindowedAppContext context;
  std::unique_ptr<rex::ui::Window> window = rex::ui::Window::Create(context, "look", 1280, 720);
  ASSERT_TRUE(window);
  std::unique_ptr<rex::ui::Presenter> presenter = rex::ui::Presenter::Create(*window);
  ASSERT_TRUE(presenter);
  rex::ui::ImmediateDrawer immediate(presenter->renderer());
  immediate.SetPresenter(presenter.get());
  rex::ui::ImGuiDrawerCallbacks callbacks;
  // The drawer fills its atlas through this callback, so the game fonts had to be set before it
  // was built.
  callbacks.configure_fonts = [](ImFontAtlas* atlas) { AddPortalMenuFonts(atlas); };
  rex::ui::ImGuiDrawer drawer(window.get(), presenter.get(), &immediate, callbacks);
  PanelDialog dialog(&drawer);
  window->ProcessEvents();
  drawer.BuildFrame();
  // The frame is built first, then rendered inside Paint; the capture has to come after both.
  presenter->Paint([&] { drawer.RenderFrame(); });
  rex::ui::RawImage image;
  ASSERT_TRUE(presenter->CaptureFrameRgba(image));
  dawn::test::SaveScreenshot("menu_look_tests", "panel", image);

  EXPECT_TRUE(IsGold(PixelAt(image, 600, 150))) << "the rim's top edge";
  EXPECT_TRUE(IsGold(PixelAt(image, 200, 400))) << "the rim's left edge";
  const Rgb body = PixelAt(image, 600, 560);
  EXPECT_GT(body.b, body.r) << "the dark blue body";
  EXPECT_FALSE(IsGold(body));

  // Looks for one gold pixel in the area of the title, so the test does not depend on where
  // exactly the glyph starts.
  bool gold_title = false;
  for (int y = 200; y < 260 && !gold_title; ++y) {
    for (int x = 300; x < 400 && !gold_title; ++x) {
      gold_title = IsGold(PixelAt(image, x, y));
    }
  }
  EXPECT_TRUE(gold_title) << "the title drawn with the game's H";
  // The body font falls back to ImGui's current font, which is looked up in the current context,
  // so this drawer's context has to be made current.
  ImGui::SetCurrentContext(drawer.context());
  EXPECT_STREQ(TitleFont()->GetDebugName(), "game font: title");
  EXPECT_STRNE(BodyFont()->GetDebugName(), "game font: body") << "no body data: the fallback";
}

}  // namespace
}  // namespace brightkins
