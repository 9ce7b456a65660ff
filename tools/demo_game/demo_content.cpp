#include "demo_content.h"

#include <zlib.h>

#include <optional>
#include <string_view>
#include <system_error>

#include "demo_game.h"
#include "demo_typeface.h"
#include "game/character_keys.h"
#include "game/game_text_keys.h"
#include "game/hat_keys.h"

namespace dawn::demo {
namespace {

constexpr std::size_t kTextHeaderSize = 124;
constexpr std::size_t kGlyphEntryCount = 289;
constexpr std::size_t kTexelSize = 4;
constexpr std::size_t kTextureDataAlignment = 256;

void AppendBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void PutBigEndian32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  }
}

std::uint32_t TextId(std::string_view key) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
}

// The console's 2D tiled address of a 4-byte element, written the way its GPU
// documents it for blocks (block size 2^2), with the pitch in elements.
std::size_t TiledTexelOffset(std::size_t x, std::size_t y, std::size_t pitch) {
  constexpr std::size_t kLog2Size = 2;
  const std::size_t macro = ((x >> 5) + (y >> 5) * (pitch >> 5)) << (kLog2Size + 7);
  const std::size_t micro = ((x & 7) + ((y & 6) << 2)) << kLog2Size;
  const std::size_t offset = macro + ((micro & ~std::size_t{15}) << 1) + (micro & 15) +
                             ((y & 8) << (kLog2Size + 3)) + ((y & 1) << 4);
  return ((offset & ~std::size_t{511}) << 3) + ((offset & 448) << 2) + (offset & 63) +
         ((y & 16) << 7) + (((((y & 8) >> 2) + (x >> 3)) & 3) << 6);
}

// ---- fonts ----

struct DemoFontLook {
  std::string_view name;
  std::string_view typeface;
  bool tiled;
  int texture_width;
  int texture_height;
  int line_height;
};

// Line heights a little above what the menus bake (72 px and 44 px), so the
// glyphs are only ever made smaller.
constexpr DemoFontLook kTitleFont = {
    "ltnob", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", true, 1024, 640, 64};
constexpr DemoFontLook kBodyFont = {
    "bleeker", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, 512, 384, 40};

std::size_t EntryOfCharacter(std::uint32_t c) {
  return c < 128 ? c - 33u : c + 33u;
}

bool WriteFontFiles(const DemoFontLook& look, std::vector<std::pair<std::string, std::string>>& out,
                    std::string& error) {
  const std::optional<TypefacePage> page = RenderTypeface(
      std::string(look.typeface), look.line_height, look.texture_width, look.texture_height, error);
  if (!page) {
    return false;
  }
  std::vector<FontEntry> entries(kGlyphEntryCount);
  for (const TypefaceGlyph& glyph : page->glyphs) {
    entries[EntryOfCharacter(glyph.codepoint)] = {
        static_cast<std::uint16_t>(glyph.x), static_cast<std::uint16_t>(glyph.y),
        static_cast<std::uint8_t>(glyph.width), static_cast<std::uint8_t>(glyph.advance)};
  }
  std::vector<Texel> texels;
  texels.reserve(page->coverage.size());
  for (const std::uint8_t value : page->coverage) {
    texels.push_back({value, 255, 255, 255});  // white glyphs, coverage in alpha
  }
  const std::string name(look.name);
  out.emplace_back(name + ".fnt",
                   FontGlyphTableBytes(static_cast<std::uint8_t>(look.line_height),
                                       static_cast<std::uint16_t>(page->space_advance), entries));
  out.emplace_back(name + ".apk",
                   FontTextureBytes(look.texture_width, look.texture_height, look.tiled, texels));
  return true;
}

// ---- texts ----

struct Words {
  std::string_view english;
  std::string_view german;
};

constexpr std::array<Words, 13> kToyNames = {{
    {"Anvil of Ages", "Amboss der Zeiten"},
    {"Treasure Hunter's Compass", "Kompass des Schatzsuchers"},
    {"Wellspring", "Heilquelle"},
    {"Sky Pirates", "Himmelspiraten"},
    {"Charm of the Elements", "Elementeamulett"},
    {"Stone Shield", "Steinschild"},
    {"Swiftness Potion", "Trank der Eile"},
    {"Stone of the Elements", "Elementestein"},
    {"Sunken Library", "Versunkene Bibliothek"},
    {"Glass Dunes", "Glasd\xC3\xBCnen"},
    {"Clockwork Harbour", "Uhrwerkhafen"},
    {"Mirror Marsh", "Spiegelsumpf"},
    {"Arena of Embers", "Arena der Glut"},
}};

struct Stat {
  std::string_view text_key;
  std::string_view token;
  Words label;
};

constexpr std::array<Stat, 4> kStats = {{
    {"StatsElemetal", "$ICON_HAT_BUFF_ELEMENT$", {"Elemental Strength: ", "Elementarkraft: "}},
    {"StatsArmor", "$ICON_HAT_BUFF_ARMOR$", {"Armor:", "R\xFCstung:"}},  // Windows-1252
    {"StatsCT", "$ICON_HAT_BUFF_CRITICAL$", {"Critical Hit:", "Kritischer Treffer:"}},
    {"StatsSpeed", "$ICON_HAT_BUFF_SPEED$", {"Speed:", "Tempo:"}},
}};

constexpr std::array<Words, 11> kUpgradeNames = {{
    {"Sharper Edge", "Sch\xC3\xA4rfere Klinge"},
    {"Thick Hide", "Dicke Haut"},
    {"Quick Step", "Schneller Schritt"},
    {"Long Reach", "Lange Reichweite"},
    {"Rising Fury", "Wachsende Wut"},
    {"Storm Heart", "Sturmherz"},
    {"Final Fury", "Letzte Wut"},
    {"Deep Roots", "Tiefe Wurzeln"},
    {"Stone Skin", "Steinhaut"},
    {"Mountain Guard", "Bergwacht"},
    {"Dawn Blessing", "Segen der Morgenr\xC3\xB6te"},
}};

std::string HatText(std::size_t row, std::string_view name, bool german) {
  const Stat& first = kStats[row % kStats.size()];
  const Stat& second = kStats[(row + 1) % kStats.size()];
  const std::string amount = std::to_string(row % 5 + 1);
  std::string text = "&COLOR(255,220,120)" + std::string(name) + "&COLOR()\r\n";
  text += "+" + amount + " " + std::string(first.token) + "\r\n";
  if (row % 3 == 0) {
    // Two bonuses on one line, each with its own amount.
    text += "+" + std::to_string(row % 4 + 1) + " " + std::string(second.token) + " +" +
            std::to_string(row % 7 + 2) + " " + std::string(kStats[(row + 2) % 4].token) + "\n";
  }
  text += german ? "Ein Hut aus der Demo." : "A hat of the demo.";
  return text;
}

std::string HatName(const char* key, bool german) {
  std::string name(key);
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return german ? name + "-Hut" : name + " Hat";
}

void AddHatTexts(bool german, std::vector<TextEntry>& entries) {
  for (std::size_t row = 0; row < dawnrecomp::kHatKeys.size(); ++row) {
    const char* key = dawnrecomp::kHatKeys[row];
    std::string text_key = std::string(key) + "_hat";
    for (const auto& exception : dawnrecomp::kHatTextExceptions) {
      if (std::string_view(exception.hat_key) == key) {
        text_key = exception.text_key;
      }
    }
    entries.push_back({text_key, HatText(row, HatName(key, german), german)});
  }
  for (const Stat& stat : kStats) {
    entries.push_back(
        {std::string(stat.text_key), std::string(german ? stat.label.german : stat.label.english)});
  }
}

void AddUpgradeTexts(bool german, std::vector<TextEntry>& entries) {
  // The last character has no upgrade texts, as the game's non-playable ones.
  for (std::size_t row = 0; row + 1 < dawnrecomp::kCharacterTextKeys.size(); ++row) {
    const std::string key = dawnrecomp::kCharacterTextKeys[row];
    if (row == 28) {
      continue;  // the same character as row 16
    }
    const auto pick = [german](const Words& words) {
      return std::string(german ? words.german : words.english);
    };
    entries.push_back({key + "Pri", german ? "Hieb" : "Swipe"});
    entries.push_back({key + "Pri_Des", german ? "Dr\xC3\xBC"
                                                 "cke &ICON(0,ICON_ENTER) zum Schlagen."
                                               : "Press &ICON(0,ICON_ENTER) to strike."});
    entries.push_back({key + "Sec", german ? "Wurf" : "Throw"});
    entries.push_back({key + "Sec_Des", german ? "Halte &ICON(0,ICON_HATK) zum Aufladen."
                                               : "Hold &ICON(0,ICON_HATK) to charge."});
    for (std::size_t m = 0; m < kUpgradeNames.size(); ++m) {
      const std::string number = (m < 10 ? "0" : "") + std::to_string(m);
      entries.push_back({key + "Up" + number, pick(kUpgradeNames[m])});
      entries.push_back({key + "Up" + number + "_Des",
                         german
                             ? "&COLOR(120,255,120)St\xC3\xA4rker&COLOR() mit &ICON(0,ICON_UNDO)."
                             : "&COLOR(120,255,120)Stronger&COLOR() with &ICON(0,ICON_UNDO)."});
    }
    entries.push_back({key + "Path1", german ? "Pfad der Wut" : "Path of Fury"});
    entries.push_back({key + "Path1_Des", german ? "Mehr Schaden." : "More damage."});
    entries.push_back({key + "Path2", german ? "Pfad des Steins" : "Path of Stone"});
    entries.push_back({key + "Path2_Des", german ? "Mehr Schutz." : "More protection."});
  }
}

std::string DemoTextFile(bool german) {
  std::vector<TextEntry> entries;
  for (std::size_t i = 0; i < dawnrecomp::kToyTextKeys.size(); ++i) {
    entries.push_back({dawnrecomp::kToyTextKeys[i].text_key,
                       std::string(german ? kToyNames[i].german : kToyNames[i].english)});
  }
  AddHatTexts(german, entries);
  AddUpgradeTexts(german, entries);
  return GameTextFileBytes(entries);
}

}  // namespace

std::string GameTextFileBytes(const std::vector<TextEntry>& entries) {
  std::string file(kTextHeaderSize, '\0');
  file.replace(0, 4, "LXB1");
  AppendBigEndian(file, static_cast<std::uint32_t>(entries.size()), 4);
  const std::size_t table = file.size();
  file.append(entries.size() * 8, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t offset_field = table + 8 * i + 4;
    PutBigEndian32(file, offset_field - 4, TextId(entries[i].key));
    PutBigEndian32(file, offset_field, static_cast<std::uint32_t>(file.size() - offset_field));
    file += entries[i].bytes;
    file.push_back('\0');
  }
  return file;
}

std::string FontGlyphTableBytes(std::uint8_t line_height, std::uint16_t space_advance,
                                const std::vector<FontEntry>& entries) {
  std::string table = "BF";
  table.push_back(static_cast<char>(line_height));
  table.append(5, '\0');
  AppendBigEndian(table, space_advance, 2);
  table.append(2, '\0');
  for (const FontEntry& entry : entries) {
    AppendBigEndian(table, entry.x, 2);
    AppendBigEndian(table, entry.y, 2);
    table.push_back(static_cast<char>(entry.width));
    table.push_back(static_cast<char>(entry.advance));
    table.append(2, '\0');
  }
  return table;
}

std::string FontTextureBytes(int width, int height, bool tiled, const std::vector<Texel>& texels) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::size_t pitch = (w + 31) / 32 * 32;
  const std::size_t data_size =
      tiled ? pitch * ((h + 31) / 32 * 32) * kTexelSize : w * h * kTexelSize;

  std::string file = "APK demo texture";
  file += std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8);
  file.push_back(static_cast<char>(tiled ? 0x80 : 0x00));
  file.append(6, '\0');
  file.push_back(6);  // 32-bit texels
  AppendBigEndian(file, static_cast<std::uint32_t>((w - 1) | ((h - 1) << 13)), 4);
  file += "SYHP";
  file.append(4, '\0');
  const std::size_t data_offset_field = file.size();
  file.append(8, '\0');
  AppendBigEndian(file, static_cast<std::uint32_t>(data_size), 4);
  file.resize(
      (file.size() + kTextureDataAlignment - 1) / kTextureDataAlignment * kTextureDataAlignment,
      '\0');
  PutBigEndian32(file, data_offset_field, static_cast<std::uint32_t>(file.size()));

  const std::size_t data_start = file.size();
  file.resize(data_start + data_size, '\0');
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t at =
          data_start + (tiled ? TiledTexelOffset(x, y, pitch) : (y * w + x) * kTexelSize);
      const Texel& texel = texels[y * w + x];
      file.replace(at, kTexelSize, reinterpret_cast<const char*>(texel.data()), kTexelSize);
    }
  }
  return file;
}

bool WriteDemoContent(const std::filesystem::path& dir, std::string& error) {
  std::vector<std::pair<std::string, std::string>> fonts;
  if (!WriteFontFiles(kTitleFont, fonts, error) || !WriteFontFiles(kBodyFont, fonts, error)) {
    return false;
  }
  for (const auto& [name, bytes] : fonts) {
    if (!WriteDemoFile(dir / "textures" / name, bytes, error)) {
      return false;
    }
  }
  return WriteDemoFile(dir / "text" / "eng" / "global.lxb", DemoTextFile(false), error) &&
         WriteDemoFile(dir / "text" / "ger" / "global.lxb", DemoTextFile(true), error);
}

}  // namespace dawn::demo
