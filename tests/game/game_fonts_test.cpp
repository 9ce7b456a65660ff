/*
 * Checks how a glyph table and a texture become a font with glyph boxes, a coverage page, a line
 * height and a baseline. FontFixture builds both files in memory: a test sets its entries and
 * texels first, then calls Parse, or takes the bytes from Table and Texture to damage them or
 * write them to disk. LoadGameFonts is tested on folders, where each font is a .fnt and .apk pair
 * under "textures". FindGlyph, CoverageAt and HasInk read the parsed result.
 */
#include "game/game_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo_content.h"
#include "demo_game.h"
#include "game_content_fixture.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace {

using brightkins::GameFont;
using brightkins::GameFontGlyph;
using dawn::demo::FontEntry;
using dawn::demo::Texel;
using dawn::test::Bytes;
using dawn::test::PutBigEndian32;
using dawn::test::TempDir;

// Maps a character code to its place in the glyph table. '!' (33) is entry 0 and '~' (126) is
// entry 93; 0xA1 (161) is entry 194 and 0xFF (255) is entry 288, the last. Codes below 33 would
// give a negative number, so the space can't be set this way.
std::size_t EntryOf(int code) {
  return code < 128 ? code - 33 : code + 33;
}

// A small font: a texture of width x height texels and a full-length glyph table.
struct FontFixture {
  // The texels below are sized from width and height when the fixture is made, so these two must
  // stay declared first, and changing either later means resizing the texels too.
  int width = 40;
  int height = 16;
  bool tiled = false;
  std::uint8_t line_height = 10;
  std::vector<Texel> texels = std::vector<Texel>(std::size_t(width * height), Texel{});
  // 289 entries reach just to 0xFF at index 288. An entry left at its default gives no glyph.
  std::vector<FontEntry> entries = std::vector<FontEntry>(289);

  // The coverage goes into the texel's first value, the alpha. With white colour the parsed
  // coverage equals it.
  void Ink(int x, int y, std::uint8_t coverage = 255) {
    texels[std::size_t(y * width + x)] = {coverage, 255, 255, 255};
  }
  void Glyph(int code, FontEntry entry) { entries[EntryOf(code)] = entry; }
  // The 5 is the advance of the space, which has no entry of its own in the table.
  std::string Table() const { return dawn::demo::FontGlyphTableBytes(line_height, 5, entries); }
  std::string Texture() const { return dawn::demo::FontTextureBytes(width, height, tiled, texels); }
  dawnrecomp::ParsedFont Parse() const {
    // Both strings are kept in locals because Bytes only views them, and they have to last through
    // the parse.
    const std::string table = Table();
    const std::string texture = Texture();
    return dawnrecomp::ParseGameFont(Bytes(table), Bytes(texture));
  }
};

// The pointer leads into the font's own glyph list, so it is valid no longer than that list. Null
// means the font has no such character.
const GameFontGlyph* FindGlyph(const GameFont& font, int code) {
  const auto found = std::find_if(font.glyphs.begin(), font.glyphs.end(),
                                  [code](const auto& glyph) { return glyph.codepoint == code; });
  return found == font.glyphs.end() ? nullptr : &*found;
}

// Rows are stored one after another, so the step from row to row is the page's width. Fonts
// without a page must not be passed in.
std::uint8_t CoverageAt(const GameFont& font, int x, int y) {
  const auto& page = font.pages.front();
  return page.coverage[std::size_t(y * page.width + x)];
}

// Ink counts from 128, about half coverage, so faint edge texels don't pass for a drawn glyph. A
// glyph with an empty box has no ink.
bool HasInk(const GameFont& font, const GameFontGlyph& glyph) {
  for (int y = glyph.y; y < glyph.y + glyph.height; ++y) {
    for (int x = glyph.x; x < glyph.x + glyph.width; ++x) {
      if (CoverageAt(font, x, y) >= 128) {
        return true;
      }
    }
  }
  return false;
}

TEST(GameFontsTest, DemoFontsHoldEveryCharacterOfTheTableWithInk) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  dawn::test::LogCapture log;
  const dawnrecomp::GameFonts fonts = dawnrecomp::LoadGameFonts(dir.path());
  ASSERT_TRUE(fonts.title);
  ASSERT_TRUE(fonts.body);
  // The space, 33 to 126 and 161 to 255.
  EXPECT_NE(log.Text().find("Game fonts: title 190 glyphs, body 190 glyphs, in "),
            std::string::npos);
  // The title font is tiled, the body font linear.
  for (const auto& [font, line_height] : {std::pair{fonts.title, 64}, {fonts.body, 40}}) {
    SCOPED_TRACE(line_height);
    EXPECT_EQ(font->line_height, line_height);
    // The baseline lies between the capitals and the descenders.
    EXPECT_GT(font->baseline, line_height * 0.6f);
    // For the title font's line height of 64 the baseline has to lie between 38.4 and 57.6.
    EXPECT_LT(font->baseline, line_height * 0.9f);
    ASSERT_EQ(font->pages.size(), 1u);
    // The space comes first even though the table has no entry for it.
    EXPECT_EQ(font->glyphs.front().codepoint, ' ');
    EXPECT_GT(font->glyphs.front().advance, 0);
    EXPECT_TRUE(FindGlyph(*font, 0xDF));  // sharp s
    for (const GameFontGlyph& glyph : font->glyphs) {
      // The space is an advance without a box, so the ink check would fail on it.
      if (glyph.codepoint == ' ') {
        continue;
      }
      SCOPED_TRACE(glyph.codepoint);
      EXPECT_TRUE(HasInk(*font, glyph));
      EXPECT_LE(glyph.width, glyph.advance);
    }
  }
}

TEST(GameFontsTest, GlyphTableEntries) {
  FontFixture fixture;
  // The four numbers are x, y, width and advance. The height isn't stored: it is the line height,
  // 10 here, unless the page ends sooner.
  fixture.Glyph('!', {0, 0, 3, 4});
  fixture.Glyph('A', {4, 0, 0, 6});   // width 0: the advance
  fixture.Glyph('B', {10, 0, 9, 5});  // width above the advance: the advance
  fixture.Glyph('C', {36, 0, 8, 8});  // cut at the right edge
  fixture.Glyph('D', {0, 12, 4, 4});  // cut at the bottom
  fixture.Glyph('E', {40, 0, 4, 4});  // starts outside the page
  fixture.Glyph('F', {0, 16, 4, 4});  // starts below the page
  fixture.Glyph('G', {20, 0, 4, 0});  // no glyph
  fixture.Glyph('~', {24, 0, 2, 3});
  fixture.Glyph(0xA1, {28, 0, 2, 3});   // first of the upper half
  fixture.Glyph(0xFF, {30, 0, 2, 3});   // last of the upper half
  fixture.entries[100] = {0, 0, 2, 3};  // between the halves: not a character
  const auto font = fixture.Parse().font;
  ASSERT_TRUE(font);

  struct Expected {
    int code;
    int x, y, width, height;
    float advance;
  };
  // The list is in ascending order of code, as the glyphs are compared by index. 'C' starts at 36
  // on a page 40 wide, so its width falls from 8 to 4 while its advance stays 8. 'D' starts at row
  // 12 of 16, which leaves a height of 4.
  const Expected expected[] = {
      {' ', 0, 0, 0, 0, 5},   {'!', 0, 0, 3, 10, 4},   {'A', 4, 0, 6, 10, 6},
      {'B', 10, 0, 5, 10, 5}, {'C', 36, 0, 4, 10, 8},  {'D', 0, 12, 4, 4, 4},
      {'~', 24, 0, 2, 10, 3}, {0xA1, 28, 0, 2, 10, 3}, {0xFF, 30, 0, 2, 10, 3},
  };
  // The equal count shows that 'E', 'F', 'G' and the entry between the halves gave no glyph.
  ASSERT_EQ(font->glyphs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].code);
    const GameFontGlyph& glyph = font->glyphs[i];
    EXPECT_EQ(glyph.codepoint, expected[i].code);
    EXPECT_EQ(glyph.x, expected[i].x);
    EXPECT_EQ(glyph.y, expected[i].y);
    EXPECT_EQ(glyph.width, expected[i].width);
    EXPECT_EQ(glyph.height, expected[i].height);
    EXPECT_EQ(glyph.advance, expected[i].advance);
    EXPECT_EQ(glyph.page, 0);
    EXPECT_EQ(glyph.offset_y, 0);
  }
}

TEST(GameFontsTest, FullAsciiTableGivesSpaceAndEveryPrintable) {
  FontFixture fixture;
  // The table now ends with '~' at index 93, so codes of the upper half must not be set here: 0xA1
  // would write to entry 194.
  fixture.entries.resize(94);
  for (int code = '!'; code <= '~'; ++code) {
    fixture.Glyph(code, {0, 0, 2, 3});
  }
  const auto font = fixture.Parse().font;
  ASSERT_TRUE(font);
  // The 94 entries and the added space.
  ASSERT_EQ(font->glyphs.size(), 95u);
  for (int code = ' '; code <= '~'; ++code) {
    EXPECT_EQ(font->glyphs[code - ' '].codepoint, code);
  }
}

TEST(GameFontsTest, CoverageIsColourTimesAlphaInBothLayouts) {
  // The expected numbers are the same for both layouts, so the tiled texture has to be put back
  // into plain rows before the lookups.
  for (const bool tiled : {false, true}) {
    SCOPED_TRACE(tiled);
    FontFixture fixture;
    fixture.tiled = tiled;
    fixture.Glyph('!', {0, 0, 3, 4});
    fixture.texels[0] = {128, 10, 200, 50};
    // At full alpha the result is 7, the largest of 7, 3 and 0: the strongest colour channel
    // counts, not an average.
    fixture.texels[1] = {255, 7, 3, 0};
    fixture.texels[std::size_t(15 * fixture.width + 39)] = {255, 0, 0, 99};  // last texel
    fixture.texels[std::size_t(9 * fixture.width + 33)] = {51, 255, 0, 0};
    const auto font = fixture.Parse().font;
    ASSERT_TRUE(font);
    EXPECT_EQ(CoverageAt(*font, 0, 0), 100);  // 200 * 128 / 255
    EXPECT_EQ(CoverageAt(*font, 1, 0), 7);
    EXPECT_EQ(CoverageAt(*font, 39, 15), 99);
    EXPECT_EQ(CoverageAt(*font, 33, 9), 51);
    EXPECT_EQ(CoverageAt(*font, 2, 0), 0);
  }
}

TEST(GameFontsTest, BaselineFromTheLetterH) {
  struct Case {
    const char* what;
    bool with_h;
    int lowest_inked_row;  // -1: the H has no row of 128 or more
    float baseline;
  };
  // The baseline is one below the lowest row of the H with ink of 128 or more, counted from the
  // top of its box: row 5 gives 6. Without an H, or with too faint a one, it is 8 for this line
  // height of 10.
  const Case cases[] = {
      {"H inked down to row 5", true, 5, 6},
      {"H inked down to row 0", true, 0, 1},
      {"H with faint ink only", true, -1, 8},
      {"no H", false, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontFixture fixture;
    fixture.Glyph('!', {0, 0, 3, 4});
    // In the case without an H the ink is still drawn, but no table entry covers it.
    if (c.with_h) {
      fixture.Glyph('H', {8, 2, 4, 6});
    }
    // The box of the H starts at row 2 and is 10 high, so this is its last row. The value is one
    // under the threshold of 128; if it counted, the baseline would be 10.
    fixture.Ink(9, 2 + 9, 127);  // below the lowest row: too faint to count
    if (c.lowest_inked_row >= 0) {
      for (int row = 0; row <= c.lowest_inked_row; ++row) {
        fixture.Ink(9, 2 + row);
      }
    }
    const auto font = fixture.Parse().font;
    ASSERT_TRUE(font);
    EXPECT_FLOAT_EQ(font->baseline, c.baseline);
  }
}

TEST(GameFontsTest, DamagedFontsAreRefused) {
  FontFixture good;
  good.Glyph('!', {0, 0, 3, 4});
  const std::string table = good.Table();
  const std::string texture = good.Texture();
  // The length is given because the marker contains zero bytes, at which a plain C string would
  // end.
  const std::size_t marker = texture.find(std::string("\xFF\xFF\0\0\xFF\xFF\0\0", 8));
  const std::size_t header = texture.find("SYHP");
  ASSERT_NE(marker, std::string::npos);
  ASSERT_NE(header, std::string::npos);

  struct Case {
    const char* damage;
    std::string table;
    std::string texture;
  };
  std::vector<Case> cases;
  cases.push_back({"glyph table under 12 bytes", table.substr(0, 11), texture});
  std::string no_height = table;
  // The byte at offset 2 holds the line height.
  no_height[2] = 0;
  cases.push_back({"line height 0", no_height, texture});
  // The first 12 bytes are the table's header, so this cut leaves a valid header with no entries
  // behind it.
  cases.push_back({"no glyphs", table.substr(0, 12), texture});
  std::string no_marker = texture;
  no_marker[marker + 1] = 0;
  cases.push_back({"no texture marker", table, no_marker});
  std::string no_header = texture;
  no_header[header] = 'X';
  cases.push_back({"no data header", table, no_header});
  std::string format = texture;
  format[marker + 15] = 7;
  cases.push_back({"texel format 7", table, format});
  // The size field at offset 16 takes four bytes and ends at 20, so this cut removes its last
  // byte.
  cases.push_back({"cut inside the data header", table, texture.substr(0, header + 19)});
  cases.push_back({"cut inside the texel data", table, texture.substr(0, texture.size() - 1)});
  std::string wrapping = texture;
  // In 64 bits the sum is 0x100000100, far past the end of the file. A 32-bit sum would seem to
  // fit.
  PutBigEndian32(wrapping, header + 8, 0xFFFFFF00);  // offset + size is 0x100 in 32 bits
  PutBigEndian32(wrapping, header + 16, 0x200);
  cases.push_back({"data offset wrapping in 32 bits", table, wrapping});
  std::string short_data = texture;
  // The texels are all still there; just the stated size is one byte short of the 2560 needed.
  PutBigEndian32(short_data, header + 16, 40 * 16 * 4 - 1);
  cases.push_back({"data size under width x height x 4", table, short_data});
  FontFixture tiled = good;
  tiled.tiled = true;
  std::string tiled_short = tiled.Texture();
  // The header's position was found in the linear texture, so this relies on both layouts having
  // it at the same place. 2560 bytes would be enough for linear texels.
  PutBigEndian32(tiled_short, header + 16, 40 * 16 * 4);  // the tiled layout needs more
  cases.push_back({"tiled data shorter than its layout", table, tiled_short});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    const dawnrecomp::ParsedFont parsed =
        dawnrecomp::ParseGameFont(Bytes(c.table), Bytes(c.texture));
    EXPECT_FALSE(parsed.font);
    // A refusal has to come with its reason, which the log line for an unusable font repeats.
    EXPECT_FALSE(parsed.problem.empty());
  }
}

TEST(GameFontsTest, OneFontMissingAndOneDamaged) {
  TempDir dir;
  FontFixture fixture;
  fixture.Glyph('!', {0, 0, 3, 4});
  // "bleeker" is the body font and "ltnob" the title font. With just the first on disk, the body
  // must load without the title.
  dawn::test::WriteFileBytes(dir / "textures" / "bleeker.fnt", fixture.Table());
  dawn::test::WriteFileBytes(dir / "textures" / "bleeker.apk", fixture.Texture());
  dawn::test::LogCapture log;
  const dawnrecomp::GameFonts fonts = dawnrecomp::LoadGameFonts(dir.path());
  EXPECT_FALSE(fonts.title);
  ASSERT_TRUE(fonts.body);
  // The two glyphs are '!' and the added space.
  EXPECT_NE(log.Text().find("Game fonts: title 0 glyphs, body 2 glyphs, in "), std::string::npos);
  EXPECT_EQ(log.Text().find("unusable"), std::string::npos);  // a missing font is no fault

  // The capture keeps the text of both loads, so the check that nothing was unusable has to come
  // before this damaged font is written.
  dawn::test::WriteFileBytes(dir / "textures" / "ltnob.fnt", fixture.Table());
  dawn::test::WriteFileBytes(dir / "textures" / "ltnob.apk", "not a texture");
  EXPECT_FALSE(dawnrecomp::LoadGameFonts(dir.path()).title);
  EXPECT_NE(log.Text().find("Game fonts: ltnob in "), std::string::npos);
  EXPECT_NE(log.Text().find("is unusable: no texture marker"), std::string::npos);
}

TEST(GameFontsTest, FoldersInPlaceOfTheFilesGiveNoFont) {
  TempDir dir;
  FontFixture fixture;
  fixture.Glyph('!', {0, 0, 3, 4});
  // Each font has one good file and one folder: the title lacks its table, the body its texture.
  // Both sides of the pair are tested this way.
  std::filesystem::create_directories(dir / "textures" / "ltnob.fnt");
  dawn::test::WriteFileBytes(dir / "textures" / "ltnob.apk", fixture.Texture());
  dawn::test::WriteFileBytes(dir / "textures" / "bleeker.fnt", fixture.Table());
  std::filesystem::create_directories(dir / "textures" / "bleeker.apk");
  const dawnrecomp::GameFonts fonts = dawnrecomp::LoadGameFonts(dir.path());
  EXPECT_FALSE(fonts.title);
  EXPECT_FALSE(fonts.body);
}

}  // namespace
