// Every character the menus can draw, in both languages, has a glyph: inked in
// the baked atlas where the demo game's fonts carry it, else from the fallback
// typeface. A letter without ink or without any glyph would be a gap in a word.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "demo_game.h"
#include "game/game_fonts.h"
#include "game/game_text.h"
#include "localization/settings_pages.h"
#include "portal_rex/menu_look/menu_look.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Where a character was met, for the failure message.
using Corpus = std::map<char32_t, std::string>;

// The code points of UTF-8 text; none when it is not UTF-8 (binary data).
std::optional<std::u32string> DecodeUtf8(const std::string& bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > bytes.size()) {
      return std::nullopt;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 2) {
        return std::nullopt;
      }
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Characters that draw nothing: controls, spaces and the byte-order mark.
bool Drawn(char32_t c) {
  return c > 0x20 && c != 0x7F && c != 0xA0 && c != 0xFEFF;
}

void Add(Corpus& corpus, const std::string& text, const std::string& where) {
  const std::optional<std::u32string> decoded = DecodeUtf8(text);
  if (!decoded) {
    return;
  }
  for (const char32_t c : *decoded) {
    if (Drawn(c)) {
      corpus.emplace(c, where + ": \"" + text.substr(0, 60) + "\"");
    }
  }
}

// The bytes of one literal starting at its opening quote; at ends past the
// closing quote. Escapes as the compiler reads them.
std::string ReadLiteral(const std::string& source, std::size_t& at) {
  std::string bytes;
  for (++at; at < source.size() && source[at] != '"'; ++at) {
    if (source[at] != '\\' || at + 1 >= source.size()) {
      bytes.push_back(source[at]);
      continue;
    }
    const char escape = source[++at];
    if (escape == 'x') {
      std::size_t digits = 0;
      const int value = std::stoi(source.substr(at + 1, 2), &digits, 16);
      bytes.push_back(static_cast<char>(value));
      at += digits;
    } else if (escape == 'n' || escape == 't' || escape == 'r') {
      bytes.push_back(' ');
    } else if (escape >= '0' && escape <= '7') {
      bytes.push_back('\0');
    } else {
      bytes.push_back(escape);
    }
  }
  ++at;
  return bytes;
}

// Past the end of the first `end` from `from` on; the source's end without one.
std::size_t After(const std::string& source, std::string_view end, std::size_t from) {
  const std::size_t found = source.find(end, from);
  return found == std::string::npos ? source.size() : found + end.size();
}

// The string literals of a source file, neighbours joined as the compiler
// joins them; comments, character literals and raw strings are passed over.
std::vector<std::string> StringLiterals(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> literals;
  bool joining = false;
  std::size_t at = 0;
  while (at < source.size()) {
    const char c = source[at];
    if (c == '"') {
      std::string bytes = ReadLiteral(source, at);
      if (joining) {
        literals.back() += bytes;
      } else {
        literals.push_back(std::move(bytes));
      }
      joining = true;
      continue;
    }
    if (c == ' ' || c == '\n') {
      ++at;
      continue;
    }
    joining = false;
    if (source.compare(at, 2, "//") == 0) {
      at = After(source, "\n", at);
    } else if (source.compare(at, 2, "/*") == 0) {
      at = After(source, "*/", at);
    } else if (c == '\'') {
      at = After(source, "'", at + (source.compare(at, 2, "'\\") == 0 ? 3 : 2));
    } else if (source.compare(at, 3, "R\"(") == 0) {
      at = After(source, ")\"", at);
    } else {
      ++at;
    }
  }
  return literals;
}

// The sources whose texts reach the screen: the menus and their hints, the
// figure catalogue's names, the settings pages and the title's achievements.
std::vector<fs::path> MenuSources() {
  const fs::path root = DAWN_SOURCE_DIR;
  std::vector<fs::path> files = {root / "platform/title/title_data.cpp"};
  for (const fs::path& folder : {root / "portal/src/portal_rex", root / "src/localization"}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() == ".cpp") {
        files.push_back(entry.path());
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(root / "portal/src/portal")) {
    if (entry.path().filename().string().ends_with("_data.cpp")) {
      files.push_back(entry.path());
    }
  }
  return files;
}

void AddSettingsPages(Corpus& corpus) {
  for (const brightkins::SettingsPage& page : dawnrecomp::BuildSettingsPages([] {})) {
    Add(corpus, page.en, "settings page");
    Add(corpus, page.de, "settings page");
    for (const brightkins::Setting& row : page.settings) {
      for (const std::string* text :
           {&row.en, &row.de, &row.help_en, &row.help_de, &row.confirm_en, &row.confirm_de}) {
        Add(corpus, *text, "setting " + row.cvar);
      }
      for (const brightkins::SettingOption& option : row.options) {
        Add(corpus, option.en, "option of " + row.cvar);
        Add(corpus, option.de, "option of " + row.cvar);
      }
    }
  }
}

void AddGameTexts(Corpus& corpus, const fs::path& game) {
  for (const char* language : {"eng", "ger"}) {
    std::ifstream in(game / "text" / language / "global.lxb", std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    const dawnrecomp::ParsedGameText parsed = dawnrecomp::ParseGameText(file);
    ASSERT_EQ(parsed.fault, dawnrecomp::GameTextFault::kNone) << language;
    ASSERT_FALSE(parsed.texts.empty()) << language;
    for (const auto& [id, text] : parsed.texts) {
      Add(corpus, text, std::string("game text ") + language);
    }
  }
}

// The glyph rectangle the game font put into the atlas for c, if any.
const ImFontAtlasCustomRect* GameGlyphRect(const ImFontAtlas& atlas, const ImFont* font,
                                           char32_t c) {
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
    if (rect.Font == font && rect.GlyphID == c) {
      return &rect;
    }
  }
  return nullptr;
}

bool Inked(const ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect) {
  for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
    for (int x = rect.X; x < rect.X + rect.Width; ++x) {
      if (atlas.TexPixelsAlpha8[y * atlas.TexWidth + x] >= 128) {
        return true;
      }
    }
  }
  return false;
}

class MenuGlyphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_.path(), error)) << error;
    brightkins::SetGameFonts(dawnrecomp::LoadGameFonts(dir_.path()));
    ASSERT_NE(brightkins::AddGameFonts(&atlas_), nullptr);
  }

  dawn::test::TempDir dir_;
  ImFontAtlas atlas_;
};

TEST_F(MenuGlyphsTest, EveryCharacterOfTheMenusTextsHasAGlyphWithInk) {
  Corpus corpus;
  for (const fs::path& file : MenuSources()) {
    for (const std::string& literal : StringLiterals(file)) {
      Add(corpus, literal, file.filename().string());
    }
  }
  AddSettingsPages(corpus);
  AddGameTexts(corpus, dir_.path());
  // The corpus holds the German letters the texts use.
  for (const char32_t c : {U'ä', U'ö', U'ü', U'ß', U'Ä', U'Ö', U'Ü', U'„', U'“'}) {
    EXPECT_TRUE(corpus.contains(c)) << static_cast<std::uint32_t>(c);
  }

  for (ImFont* font : {brightkins::TitleFont(), brightkins::BodyFont()}) {
    SCOPED_TRACE(font->ConfigData->Name);
    std::size_t game_glyphs = 0;
    for (const auto& [c, where] : corpus) {
      SCOPED_TRACE("U+" + std::to_string(static_cast<std::uint32_t>(c)) + " in " + where);
      if (const ImFontAtlasCustomRect* rect = GameGlyphRect(atlas_, font, c)) {
        EXPECT_TRUE(Inked(atlas_, *rect)) << "the game font's glyph has no ink";
        ++game_glyphs;
        continue;
      }
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      if (glyph == nullptr) {
        ADD_FAILURE() << "neither the game font nor the fallback has it";
        continue;
      }
      EXPECT_TRUE(glyph->Visible) << "the fallback's glyph draws nothing";
    }
    // The demo game's fonts carry the letters themselves, not the fallback.
    for (const char32_t c : {U'A', U'z', U't', U'ü', U'ß'}) {
      EXPECT_NE(GameGlyphRect(atlas_, font, c), nullptr) << static_cast<std::uint32_t>(c);
    }
    EXPECT_GT(game_glyphs, 0u);
  }
}

}  // namespace
