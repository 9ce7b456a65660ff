/*
 * Checks the path from a game font's coverage page to a built ImGui font, in three stages.
 * GameFontScale measures the ink of a capital H to choose a size factor, ResampleCoverage shrinks
 * or enlarges one glyph's rectangle, and AddGameFont uses the results to put glyphs into an atlas,
 * taking missing characters from a TrueType file. Expected values are worked out by hand from the
 * fixture's round numbers. Each AddGameFont call gets a fresh atlas, which is already built when
 * the call returns.
 */
#include "portal_rex/menu_look/game_font_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game_font_fixture.h"

namespace brightkins {
namespace {

using dawn::test::MakeGameFont;

// The expected values fit 0.526 * line height / inked rows, held between 0.5 and 2. With line
// height 40, 20 rows give 1.052, 5 rows give 4.2 and become 2, and 60 rows give 0.35 and become
// 0.5. The cell is 64 rows high, so a result based on the cell instead of the line height would
// show.
TEST(GameFontScale, MakesACapitalHFillItsShareOfTheSize) {
  struct Case {
    const char* what;
    std::int32_t ink_rows;
    float expected;
  } cases[] = {
      {"20 of 40 rows", 20, 1.052f},
      {"5 rows: clamped up", 5, 2.0f},
      {"60 rows: clamped down", 60, 0.5f},
      {"no ink", 0, 1.0f},
  };
  for (const Case& c : cases) {
    const auto font = MakeGameFont(40, 16, 64, {{'H', 2, 8, 64, 1, c.ink_rows, 10}});
    EXPECT_NEAR(GameFontScale(*font), c.expected, 1e-4) << c.what;
  }
}

// The five inked rows would give 2.0 if they were measured, so a result of 1.0 shows that the
// glyph was passed over.
TEST(GameFontScale, IsOneWithoutAUsableH) {
  auto font = MakeGameFont(40, 16, 40, {{'A', 0, 8, 40, 0, 5, 10}});
  EXPECT_EQ(GameFontScale(*font), 1.0f) << "no H";

  font = MakeGameFont(40, 16, 40, {{'H', 0, 8, 40, 0, 5, 10}});
  font->glyphs[0].page = 3;
  EXPECT_EQ(GameFontScale(*font), 1.0f) << "an H on a missing page";

  // The first H would give 2.0 and the second gives 1.052, which tells which of them was measured.
  font = MakeGameFont(40, 32, 40, {{'H', 0, 8, 40, 0, 5, 10}, {'H', 16, 8, 40, 0, 20, 10}});
  font->glyphs[0].page = -1;
  EXPECT_NEAR(GameFontScale(*font), 1.052f, 1e-4) << "the next H with a valid page counts";
}

// The coverage is row by row and must hold width * height bytes.
GameFontPage Page(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> coverage) {
  return {width, height, std::move(coverage)};
}

// The right block averages (0 + 255 + 0 + 255) / 4 = 127.5, which must round up to 128.
TEST(ResampleCoverage, ShrinksByAveragingTheCoveredArea) {
  // 4 x 2 source: a full and a half-covered 2 x 2 block, halved to 2 x 1.
  const GameFontPage page = Page(4, 2, {255, 255, 0, 255, 255, 255, 0, 255});
  std::vector<std::uint8_t> target(2, 7);
  ResampleCoverage(page, 0, 0, 4, 2, 2, 1, target.data());
  EXPECT_EQ(target, (std::vector<std::uint8_t>{255, 128}));
}

// Enlarging 10 pixels to 30 puts the outermost sample centres a third of a pixel outside the first
// and last source centres. Without clamping to the rectangle, the neighbours' 255 would bleed in
// there.
TEST(ResampleCoverage, NeverReadsBesideTheRectangle) {
  // An empty 10 x 10 glyph between two solid neighbours on one page.
  std::vector<std::uint8_t> coverage(30 * 10, 255);
  for (int y = 0; y < 10; ++y) {
    for (int x = 10; x < 20; ++x) {
      coverage[static_cast<std::size_t>(y * 30 + x)] = 0;
    }
  }
  const GameFontPage page = Page(30, 10, coverage);
  for (const int size : {5, 30}) {  // area averaging and bilinear
    std::vector<std::uint8_t> target(static_cast<std::size_t>(size * size), 9);
    ResampleCoverage(page, 10, 0, 10, 10, size, size, target.data());
    EXPECT_EQ(target, std::vector<std::uint8_t>(target.size(), 0)) << size;
  }
}

// Target pixel i samples the source at (i + 0.5) * 2 / 4 - 0.5, that is -0.25, 0.25, 0.75 and
// 1.25. The outer two are clamped to the end pixels, giving 0 and 200.
TEST(ResampleCoverage, EnlargesBilinearly) {
  // A 2 x 1 ramp from 0 to 200 stretched to 4 x 1: samples at 1/4 steps.
  const GameFontPage page = Page(2, 1, {0, 200});
  std::vector<std::uint8_t> target(4);
  ResampleCoverage(page, 0, 0, 2, 1, 4, 1, target.data());
  EXPECT_EQ(target, (std::vector<std::uint8_t>{0, 50, 150, 200}));
}

TEST(ResampleCoverage, LeavesTheTargetAloneWhenItIsEmpty) {
  const GameFontPage page = Page(1, 1, {255});
  std::uint8_t target = 7;
  ResampleCoverage(page, 0, 0, 1, 1, 0, 1, &target);
  EXPECT_EQ(target, 7);
}

// Coverage of the atlas under the middle of a glyph's quad.
int CoverageUnder(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
  // The texture coordinates are fractions of the atlas size. The glyph needs ink at the middle of
  // its cell for this to find any: rows 10 to 29 of 40 do.
  const int x = static_cast<int>((glyph.U0 + glyph.U1) / 2 * static_cast<float>(atlas.TexWidth));
  const int y = static_cast<int>((glyph.V0 + glyph.V1) / 2 * static_cast<float>(atlas.TexHeight));
  return atlas.TexPixelsAlpha8[y * atlas.TexWidth + x];
}

TEST(AddGameFont, BakesTheGameGlyphsAtTheNominalSize) {
  // H: 8 x 40 cell inked over 20 rows (scale 1.052); a space without a bitmap.
  const auto font =
      MakeGameFont(40, 32, 40, {{' ', 0, 0, 0, 0, 0, 12}, {'H', 16, 8, 40, 10, 20, 10}});
  ImFontAtlas atlas;
  ImFont* added = AddGameFont(&atlas, font, "game font: test", dawn::test::kSansTtf, 44);
  ASSERT_NE(added, nullptr);
  ASSERT_TRUE(atlas.IsBuilt());
  // Font units to pixels: 44 * 1.052 / 40 is about 1.157, so the H's 8 x 40 cell becomes 9.26 x
  // 46.3 and is rounded up to 10 x 47.
  const float k = 44 * 1.052f / 40;

  const ImFontGlyph* h = added->FindGlyphNoFallback('H');
  ASSERT_NE(h, nullptr);
  EXPECT_NEAR(h->AdvanceX, 10 * k, 1e-3);
  EXPECT_EQ(h->X1 - h->X0, std::ceil(8 * k));
  EXPECT_EQ(h->Y1 - h->Y0, std::ceil(40 * k));
  EXPECT_NEAR(h->Y0, (0 - font->baseline) * k + 0.811f * 44, 1e-3) << "baseline at 81.1%";
  EXPECT_EQ(CoverageUnder(atlas, *h), 255) << "the game's ink is in the atlas";

  const ImFontGlyph* space = added->FindGlyphNoFallback(' ');
  ASSERT_NE(space, nullptr);
  EXPECT_NEAR(space->AdvanceX, 12 * k, 1e-3) << "a glyph without a bitmap keeps its advance";

  const ImFontGlyph* z = added->FindGlyphNoFallback('z');
  ASSERT_NE(z, nullptr) << "missing characters come from the fallback file";
  EXPECT_NE(z->AdvanceX, 0);
}

// The three unusable fonts are a null pointer, one without glyphs and one with a line height of
// zero.
TEST(AddGameFont, FallsBackToTheTrueTypeFileWithoutUsableGameData) {
  auto no_line_height = MakeGameFont(40, 8, 8, {{'H', 0, 8, 8, 0, 8, 10}});
  no_line_height->line_height = 0;
  const std::shared_ptr<const GameFont> cases[] = {nullptr, MakeGameFont(40, 8, 8, {}),
                                                   no_line_height};
  for (const auto& font : cases) {
    ImFontAtlas atlas;
    ImFont* added = AddGameFont(&atlas, font, "game font: unusable", dawn::test::kSansTtf, 44);
    ASSERT_NE(added, nullptr);
    EXPECT_STRNE(added->GetDebugName(), "game font: unusable") << "the file alone";
    EXPECT_NE(added->FindGlyphNoFallback('H'), nullptr);
    // Rectangles ImGui reserves for itself carry no font, so a first rectangle with one would mean
    // a game glyph was added. The size test comes first because the list may be empty.
    EXPECT_TRUE(atlas.CustomRects.Size == 0 || atlas.CustomRects[0].Font == nullptr);
  }
  ImFontAtlas atlas;
  EXPECT_EQ(AddGameFont(&atlas, nullptr, "game font: none", "/nonexistent/font.ttf", 44), nullptr)
      << "neither the game font nor the fallback";
}

TEST(AddGameFont, KeepsTheGameGlyphsWhenTheFallbackFileIsMissing) {
  const auto font = MakeGameFont(40, 8, 40, {{'H', 0, 8, 40, 10, 20, 10}});
  ImFontAtlas atlas;
  ImFont* added = AddGameFont(&atlas, font, "game font: lone", "/nonexistent/font.ttf", 44);
  ASSERT_NE(added, nullptr);
  const ImFontGlyph* h = added->FindGlyphNoFallback('H');
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CoverageUnder(atlas, *h), 255);
}

// Neither font has an H, so the scale is 1, and size 40 over line height 40 keeps the advance at
// exactly 30. A glyph left from the first call would also show 30 for 'A'; the last check relies
// on the fallback file's 'A' having a different advance at this size.
TEST(AddGameFont, ASecondCallWithTheSameNameTakesTheNewGlyphs) {
  const auto first = MakeGameFont(40, 8, 40, {{'A', 0, 8, 40, 0, 40, 30}});
  const auto second = MakeGameFont(40, 8, 40, {{'B', 0, 8, 40, 0, 40, 30}});
  ImFontAtlas old_atlas;
  ASSERT_NE(AddGameFont(&old_atlas, first, "game font: twice", dawn::test::kSansTtf, 40), nullptr);
  ImFontAtlas atlas;
  ImFont* added = AddGameFont(&atlas, second, "game font: twice", dawn::test::kSansTtf, 40);
  ASSERT_NE(added, nullptr);
  EXPECT_FLOAT_EQ(added->FindGlyphNoFallback('B')->AdvanceX, 30) << "from the second font";
  EXPECT_NE(added->FindGlyphNoFallback('A')->AdvanceX, 30) << "from the fallback file";
}

}  // namespace
}  // namespace brightkins
