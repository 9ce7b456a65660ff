// Controller families in hints, the key-cap blend, and the fonts built again
// at a new UI scale.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game_font_fixture.h"
#include "menu_input_fixture.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"

namespace dawn::test {
namespace {

// Runs a function inside each frame of a headless drawer (60 frames a second).
class FrameRunner : public rex::ui::ImGuiDialog {
 public:
  // The drawer has to outlive the runner, which uses it in Run. The tests declare the drawer
  // first, so it is destroyed last.
  explicit FrameRunner(rex::ui::ImGuiDrawer* drawer) : ImGuiDialog(drawer) {}
  // The body runs from OnDraw, inside an ImGui frame, where drawing calls are allowed. It is done
  // when Run returns, so it may capture the caller's locals by reference; clearing it keeps a
  // later frame from touching them after they are gone.
  void Run(std::function<void()> body) {
    body_ = std::move(body);
    imgui_drawer()->BuildFrame();
    body_ = {};
  }
  void OnDraw(ImGuiIO& /*io*/) override {
    // Calling an empty std::function throws, so a frame built without Run has to skip it.
    if (body_) {
      body_();
    }
  }

 private:
  std::function<void()> body_;
};

// A headless drawer with the menu fonts (the look's font pointers then point
// into its atlas, not into one of an earlier test).
rex::ui::ImGuiDrawerCallbacks MenuFonts() {
  rex::ui::ImGuiDrawerCallbacks callbacks;
  callbacks.configure_fonts = [](ImFontAtlas* atlas) { brightkins::AddPortalMenuFonts(atlas); };
  return callbacks;
}

// The last controller with a button down decides the family.
void UseController(MenuInputRig& rig, const std::string& name) {
  // The press and the release each get their own poll, so both states are seen. Ending with no
  // button down keeps this controller from competing with the next one.
  const rex::input::DeviceId id = rig.Plug(name);
  rig.pads().SetButtons(id, kA);
  rig.Poll(id);
  rig.pads().SetButtons(id, 0);
  rig.Poll(id);
}

TEST(ButtonHints, HintTextsFollowTheControllerUsedLast) {
  ResetMenuInput();
  MenuInputRig rig;
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr, MenuFonts());
  FrameRunner frames(&drawer);
  // german holds the user_language value: "3" turns the DualSense's A into "Kreuz", "1" gives
  // English words. Both sides of " / " are translated, so "A / B" becomes "B / A" on the Switch
  // pad, while "LB/RB" without spaces stays as it is.
  struct Case {
    const char* controller;
    const char* german;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Xbox Wireless Controller", "1", "Back", "Back"},
      {"DualSense Wireless Controller", "1", "Back", "Share"},
      {"DualSense Wireless Controller", "3", "A", "Kreuz"},
      {"DualSense Wireless Controller", "1", "LB / RB", "L1 / R1"},
      {"Nintendo Switch Pro Controller", "1", "Back", "-"},
      {"Nintendo Switch Pro Controller", "1", "A / B", "B / A"},
      {"Nintendo Switch Pro Controller", "1", "LB/RB", "LB/RB"},
      {"Nintendo Switch Pro Controller", "1", "< / >", "< / >"},
      {"8BitDo SN30", "1", "Back", "Back"},  // an unknown family shows Xbox words
  };
  for (const Case& c : cases) {
    UseController(rig, c.controller);
    rex::cvar::SetFlagByName("user_language", c.german);
    frames.Run([&] {
      EXPECT_EQ(brightkins::TranslateButtonLabel(c.text), c.shown) << c.controller << " " << c.text;
    });
  }
  // The language flag and the controller used last outlive this test, so both are put back for the
  // tests after it.
  rex::cvar::SetFlagByName("user_language", "1");
  ResetMenuInput();
}

TEST(ButtonHints, AKeyPressBlendsTheGlyphIntoAKeyCapInAQuarterSecond) {
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr, MenuFonts());
  FrameRunner frames(&drawer);
  brightkins::SetUiScale(1);
  brightkins::SetKeyLabelsShown(false, true);
  float glyph = 0;
  float plain = 0;
  float cap = 0;
  // Returns the hint's width, which is how the test follows the blend. It draws, so it may only be
  // called inside a frame.
  const auto hint = [&](const char* key_label) {
    return brightkins::DrawButtonHint(ImGui::GetForegroundDrawList(), ImVec2(10, 10), "A",
                                      0xff50af4c, "Done", true, key_label);
  };
  frames.Run([&] {
    glyph = hint("Enter");
    plain = hint("");
  });
  // AddKeyEvent goes to the IO of the current context, so this drawer's context has to be selected
  // first. The event then waits for the next frame.
  ImGui::SetCurrentContext(drawer.context());
  ImGuiCompat::AddKeyEvent(ImGui::GetIO(), ImGuiNamedKey_Tab, true);
  std::vector<float> widths;
  // A quarter second is 15 frames of 1/60 s. widths[7] is the eighth frame, 8/15 of the way,
  // widths[14] the fifteenth and complete, and the sixteenth supplies the settled width.
  for (int frame = 0; frame < 16; ++frame) {
    frames.Run([&] {
      widths.push_back(hint("Enter"));
      EXPECT_FLOAT_EQ(hint(""), plain) << "no key label: never a key cap";
    });
    // Tab is down for the first frame only; the blend has to finish without it.
    ImGuiCompat::AddKeyEvent(ImGui::GetIO(), ImGuiNamedKey_Tab, false);
  }
  cap = widths.back();
  EXPECT_GT(cap, glyph) << "the cap of \"Enter\" is wider than the round glyph";
  EXPECT_GT(widths[7], glyph);
  EXPECT_LT(widths[7], cap) << "half way after 8 frames";
  EXPECT_FLOAT_EQ(widths[14], cap) << "complete after 15 frames of 1/60 s";

  // Off and on again, the hint is back at the glyph's width within two frames, although the way to
  // the cap took 15.
  brightkins::SetKeyLabelsShown(false, false);
  frames.Run([&] { EXPECT_LT(hint("Enter"), cap); });
  brightkins::SetKeyLabelsShown(false, true);
  frames.Run([&] { EXPECT_FLOAT_EQ(hint("Enter"), glyph) << "at once"; });
}

TEST(MenuFonts, ANewUiScaleBuildsTheAtlasAgainAtTheScaledSizes) {
  brightkins::SetUiScale(1);
  const auto font = MakeGameFont(40, 40, 40, {{'H', 0, 16, 40, 8, 21, 18}});
  brightkins::SetGameFonts({font, font});
  rex::ui::ImGuiDrawerCallbacks callbacks;
  // Captured by reference in the callback, so it is declared before the drawer, which may build
  // fonts in later frames.
  int builds = 0;
  callbacks.configure_fonts = [&](ImFontAtlas* atlas) {
    ++builds;
    brightkins::AddPortalMenuFonts(atlas);
  };
  rex::ui::ImGuiDrawer drawer(nullptr, nullptr, nullptr, callbacks);
  drawer.SetFontRebuildCheck(brightkins::MenuFontsOutdated);
  FrameRunner frames(&drawer);

  struct Measure {
    float font_size = 0;
    float text_width = 0;
    float glyph_width = 0;  // the H's bitmap in the atlas, in pixels of the font size
  };
  // Sets the scale inside the frame, when that frame's atlas is already in use. A new scale
  // therefore shows one call later: the first measure(2) still reads a font size of 44, the second
  // reads 88.
  const auto measure = [&](float scale) {
    Measure m;
    frames.Run([&] {
      brightkins::SetUiScale(scale);
      ImFont* body = brightkins::BodyFont();
      m.font_size = body->FontSize;
      m.text_width = brightkins::TextSize(body, brightkins::Scaled(20), "HH").x;
      const ImFontGlyph* h = body->FindGlyph('H');
      // Measured in the font's own pixels, not at the drawn size, so it tells a glyph baked larger
      // from an old bitmap stretched to fit.
      m.glyph_width = h->X1 - h->X0;
    });
    return m;
  };
  const Measure one = measure(1);
  EXPECT_EQ(builds, 1);
  measure(1);
  EXPECT_EQ(builds, 1) << "an unchanged scale builds nothing";
  const Measure first_at_two = measure(2);
  EXPECT_FLOAT_EQ(first_at_two.font_size, 44) << "the frame that changed the scale keeps its atlas";
  const Measure two = measure(2);
  EXPECT_EQ(builds, 2);
  EXPECT_FLOAT_EQ(one.font_size, 44);
  EXPECT_FLOAT_EQ(two.font_size, 88);
  EXPECT_NEAR(two.text_width, 2 * one.text_width, 0.5f) << "advances follow the scale";
  EXPECT_NEAR(two.glyph_width, 2 * one.glyph_width, 1.0f) << "the glyph was baked twice as big";
  measure(2.1f);
  EXPECT_EQ(builds, 2) << "within the same quarter step";
  // The scale outlives the test, so it goes back to 1.
  brightkins::SetUiScale(1);
}

}  // namespace
}  // namespace dawn::test
