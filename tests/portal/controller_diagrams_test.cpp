/*
 * Compares the text helpers' results as strings and checks the pictures by rendering them and
 * sampling single pixels. A test draws into ImGui's foreground list inside the callback given to
 * frame_.Frame, gets the image back and then reads colours from it. The sample points follow from
 * the rectangle passed to the picture, so a changed rectangle needs new points.
 */
#include "portal_rex/menu_look/controller_diagrams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_frame_fixture.h"
#include "portal_rex/menu_look/menu_look.h"
#include "screenshot.h"

namespace brightkins {
namespace {

using dawn::test::Near;
using dawn::test::PixelAt;

// Empty labels leave no slash behind, and a repeat is dropped even with another label in between:
// A, B, A gives A/B. Searching the joined text for a label would lose the B after LB.
TEST(JoinKeyLabels, KeepsEachWholeLabelOnceInListOrder) {
  struct Case {
    std::vector<std::string_view> labels;
    std::string joined;
  } cases[] = {
      {{"Jump", "Jump", "Dash"}, "Jump/Dash"},
      {{"LB", "B"}, "LB/B"},  // a label inside an earlier one is still its own label
      {{"Portal menu", "Portal"}, "Portal menu/Portal"},
      {{"", "A", ""}, "A"},
      {{"A", "B", "A"}, "A/B"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinKeyLabels(c.labels), c.joined);
  }
}

TEST(ModifierOfBinding, IsThePartBeforeTheFirstPlus) {
  EXPECT_EQ(ModifierOfBinding("Control+F5"), "Control");
  EXPECT_EQ(ModifierOfBinding("Control+Shift+F5"), "Control");
  EXPECT_EQ(ModifierOfBinding("F5"), "");
}

class DiagramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame_.ready());
    SetUiScale(1);
  }
  dawn::test::MenuFrame frame_;
};

TEST_F(DiagramsTest, ControllerFamiliesSwapStickAndDpadAndDrawTheirFaceButtons) {
  const std::vector<ControllerHighlight> highlights = {{"guide", 0xff0000ff, 0},
                                                       {"nothing", 0xff00ff00, 0}};
  // c = 0.5 in both: reference (x, y) lands at (140 + x / 2, 40 + y / 2) and
  // (640 + x / 2, 40 + y / 2).
  const rex::ui::RawImage image = frame_.Frame([&](ImGuiIO&) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    DrawControllerPicture(list, ImVec2(140, 40), ImVec2(640, 360), kFamilyXbox, highlights);
    DrawControllerPicture(list, ImVec2(640, 40), ImVec2(1140, 360), kFamilyPlayStation, {});
    // Counted after the two large pictures, so growth can come from the small one alone. The
    // reference is 1000 by 640: 40 / 1000 is 0.04, 25 / 640 is 0.039, and the smaller scale
    // counts.
    const int before = list->VtxBuffer.Size;
    DrawControllerPicture(list, ImVec2(0, 600), ImVec2(40, 625), kFamilyXbox, highlights);
    EXPECT_EQ(list->VtxBuffer.Size, before) << "c = 0.039 draws nothing";
  });
  dawn::test::SaveScreenshot("menu_look_tests", "controller_xbox_playstation", image);

  EXPECT_TRUE(Near(PixelAt(image, 390, 240), 0xff744a42)) << "the body";
  // This sample and the next are the same reference point, (300, 254): x is 140 + 150 = 290 here
  // and 640 + 150 = 790 there.
  EXPECT_TRUE(Near(PixelAt(image, 290, 167), 0xff704e46)) << "Xbox: the left stick high";
  EXPECT_TRUE(Near(PixelAt(image, 790, 167), 0xff34221e)) << "PlayStation: the d-pad there";
  EXPECT_TRUE(Near(PixelAt(image, 503, 198), 0xff50af4c)) << "Xbox: a green A";
  EXPECT_TRUE(Near(PixelAt(image, 992, 198), 0xffe8b27c, 30)) << "PlayStation: the cross";
  EXPECT_TRUE(Near(PixelAt(image, 410, 124), 0xff0000ff, 30)) << "the guide's highlight ring";
}

TEST_F(DiagramsTest, KeyboardsFitTheirRectangleAndHighlightTheirKeys) {
  frame_.Frame([](ImGuiIO&) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // The board is 18.6 by 6.45 key units, so this rectangle gives 10 pixels a unit and the height
    // is returned. At 36 pixels wide a unit is under 2 pixels: the result is 0 and no vertex is
    // added.
    EXPECT_FLOAT_EQ(DrawKeyboardPicture(list, ImVec2(0, 0), ImVec2(186, 64.5f), {}, false), 64.5f);
    const int before = list->VtxBuffer.Size;
    EXPECT_EQ(DrawKeyboardPicture(list, ImVec2(0, 0), ImVec2(36, 100), {}, false), 0.0f);
    EXPECT_EQ(list->VtxBuffer.Size, before);
  });

  const std::vector<KeyHighlight> highlights = {
      {"Q", 0xff00c000, "Jump"}, {"Return", 0xff0000ff, ""}, {"", 0xffff0000, "nameless"}};
  // u = 60 key units a pixel, the board's top-left at (50, 50).
  const auto at = [](float x, float y) { return ImVec2(50 + 60 * x, 50 + 60 * y); };
  const auto draw = [&](bool german) {
    return frame_.Frame([&](ImGuiIO&) {
      DrawKeyboardPicture(ImGui::GetForegroundDrawList(), at(0, 0), at(18.6f, 6.45f), highlights,
                          german);
    });
  };
  const rex::ui::RawImage us = draw(false);
  dawn::test::SaveScreenshot("menu_look_tests", "keyboard_us", us);
  const ImVec2 q = at(1.65f, 3.0f);
  EXPECT_TRUE(Near(PixelAt(us, q.x, q.y), 0xff00c000)) << "US: Q";

  const rex::ui::RawImage de = draw(true);
  dawn::test::SaveScreenshot("menu_look_tests", "keyboard_de", de);
  const ImVec2 enter_top = at(14.2f, 2.9f);
  const ImVec2 enter_bottom = at(14.2f, 3.9f);
  const ImVec2 iso = at(1.4f, 4.6f);
  EXPECT_TRUE(Near(PixelAt(de, enter_top.x, enter_top.y), 0xff0000ff)) << "Enter, upper part";
  EXPECT_TRUE(Near(PixelAt(de, enter_bottom.x, enter_bottom.y), 0xff0000ff)) << "and lower part";
  // The third highlight has an empty name and must match no key. If it coloured this one, the
  // point (134, 326) would be 0xffff0000.
  EXPECT_TRUE(Near(PixelAt(de, iso.x, iso.y), 0xff54322c)) << "the ISO key takes no highlight";
}

}  // namespace
}  // namespace brightkins
