/*
 * Checks the path of the game's texts from a string table file to the places that show them. The
 * language number picks a folder, InstallGameText reads its global.lxb, and the result is seen
 * through LookupGameText and through the provided figure names and location piece label.
 * ParseGameText is also tested alone on damaged bytes. The language and the installed texts
 * outlive a single test, so a test sets the language before it installs and clears the slots where
 * leftovers could mislead it.
 */
#include "game/game_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo_content.h"
#include "demo_game.h"
#include "game_content_fixture.h"
#include "log_capture.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "temp_dir.h"

namespace {

using dawn::demo::GameTextFileBytes;
using dawn::demo::TextEntry;
using dawn::test::Bytes;
using dawn::test::InstallTextFixture;
using dawn::test::LogCapture;
using dawn::test::PutBigEndian32;
using dawn::test::SetGameLanguage;
using dawn::test::TempDir;
using dawnrecomp::GameTextFault;
using dawnrecomp::LookupGameText;

// Empties the figure names and the label, so that values from an earlier install can't pass for
// new ones. The language number stays as it is.
void ClearTextSlots() {
  brightkins::SetFigureNameProvider(nullptr);
  brightkins::SetLocationPieceLabel("");
}

TEST(GameTextTest, TextIdsAreTheStandardCrc32) {
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(dawnrecomp::GameTextId("123456789"), 0xCBF43926u);
  EXPECT_EQ(dawnrecomp::GameTextId(""), 0u);
}

TEST(GameTextTest, LanguageNumberChoosesFolderAndLabel) {
  struct Case {
    int language;
    const char* expected_text;
    const char* expected_label;
  };
  // Numbers 0, 2 and 7 read the English folder. French has its own texts but keeps the English
  // label; of these languages just German brings its own.
  const Case cases[] = {
      {3, "Amboss", "Ortselement"},   {1, "Anvil", "Location piece"},
      {2, "Anvil", "Location piece"}, {7, "Anvil", "Location piece"},
      {0, "Anvil", "Location piece"}, {4, "Enclume", "Location piece"},
  };
  TempDir dir;
  for (const auto& [folder, word] :
       {std::pair{"eng", "Anvil"}, {"ger", "Amboss"}, {"fre", "Enclume"}}) {
    // The key is the same in each language and only the text differs. Figure 200 is looked up by
    // this key.
    dawn::test::WriteFileBytes(dir / folder / "global.lxb", GameTextFileBytes({{"Anvil", word}}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Needed on each pass, as several cases expect the same text and a leftover would hide an
    // install that published nothing.
    ClearTextSlots();
    SetGameLanguage(c.language);
    dawnrecomp::InstallGameText(dir.path());
    EXPECT_EQ(brightkins::ProvidedFigureName(200, 0), c.expected_text);
    EXPECT_EQ(brightkins::ProvidedLocationPieceLabel(), c.expected_label);
  }
}

TEST(GameTextTest, MissingLanguageFolderPublishesNothing) {
  TempDir dir;
  // A working English table comes first, so the checks below also show that a failed install
  // doesn't leave the old texts in place.
  InstallTextFixture(dir.path(), {{"Anvil", "Anvil"}});
  ClearTextSlots();
  SetGameLanguage(5);  // Spanish, which this folder lacks
  LogCapture log;
  dawnrecomp::InstallGameText(dir.path());
  EXPECT_NE(log.Text().find("Game text: cannot read " + (dir / "spa" / "global.lxb").string()),
            std::string::npos);
  EXPECT_FALSE(LookupGameText("Anvil"));
  EXPECT_FALSE(brightkins::ProvidedFigureName(200, 0));
  EXPECT_EQ(brightkins::ProvidedLocationPieceLabel(), "");
}

TEST(GameTextTest, AFolderInPlaceOfTheFileIsReportedAsUnreadable) {
  TempDir dir;
  std::filesystem::create_directories(dir / "eng" / "global.lxb");
  ClearTextSlots();
  SetGameLanguage(1);
  LogCapture log;
  dawnrecomp::InstallGameText(dir.path());
  EXPECT_TRUE(log.Has("Game text: cannot read " + (dir / "eng" / "global.lxb").string()))
      << log.Text();
  EXPECT_FALSE(LookupGameText("Anvil"));
}

TEST(GameTextTest, EmptyTableStillPublishes) {
  TempDir dir;
  ClearTextSlots();
  LogCapture log;
  InstallTextFixture(dir.path(), {});
  // An empty table is just the header of 128 bytes, whose last four hold the count.
  EXPECT_EQ(dawn::test::ReadFileBytes(dir / "eng" / "global.lxb").size(), 128u);
  EXPECT_NE(log.Text().find("Game text: 0 entries from"), std::string::npos);
  // The label depends on the language and not on the table's entries, so it is there even with no
  // texts.
  EXPECT_EQ(brightkins::ProvidedLocationPieceLabel(), "Location piece");
  EXPECT_FALSE(brightkins::ProvidedFigureName(200, 0));
}

TEST(GameTextTest, DamagedFilesAreRefusedOrSkipEntries) {
  const std::string good = GameTextFileBytes({{"First", "one"}, {"Second", "two"}});
  // Entries of 8 bytes follow the 128-byte header, each an id and then an offset. Skipping the
  // first entry and the second one's id gives 140.
  const std::size_t second_offset_field = 128 + 8 + 4;
  struct Case {
    const char* damage;
    std::string bytes;
    GameTextFault fault;
    std::size_t texts;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", GameTextFault::kTooShort, 0});
  cases.push_back({"cut inside the count", good.substr(0, 127), GameTextFault::kTooShort, 0});
  cases.push_back(
      {"cut inside the table", good.substr(0, 140), GameTextFault::kUnexpectedLayout, 0});
  // 0x20000000 entries of 8 bytes are 0x100000000 bytes, which is 0 in 32 bits, so the bare header
  // would look like a complete empty table.
  std::string wraps = good.substr(0, 128);
  PutBigEndian32(wraps, 124, 0x20000000);  // 8 * N is 0 in 32 bits
  cases.push_back({"count wrapping in 32 bits", wraps, GameTextFault::kUnexpectedLayout, 0});
  std::string huge = good;
  PutBigEndian32(huge, 124, 0xFFFFFFFF);
  cases.push_back({"huge count", huge, GameTextFault::kUnexpectedLayout, 0});
  std::string past_end = good;
  // A bad offset costs just its own entry, while a bad count refuses the whole file.
  PutBigEndian32(past_end, second_offset_field, 0x1000);
  cases.push_back({"string past the end", past_end, GameTextFault::kNone, 1});
  std::string backwards = good;
  PutBigEndian32(backwards, second_offset_field, 0xFFFFFFF0);  // wraps to the header in 32 bits
  cases.push_back({"offset wrapping in 32 bits", backwards, GameTextFault::kNone, 1});
  std::string unterminated = good;
  // The removed byte is the zero that ends "two". A string that runs to the end of the file
  // without one is skipped, not cut.
  unterminated.pop_back();
  cases.push_back({"last string without its zero", unterminated, GameTextFault::kNone, 1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    const dawnrecomp::ParsedGameText parsed = dawnrecomp::ParseGameText(Bytes(c.bytes));
    EXPECT_EQ(parsed.fault, c.fault);
    EXPECT_EQ(parsed.texts.size(), c.texts);
    // In these cases the damage is in the second entry, so the first must come through whole and
    // one entry be counted as skipped.
    if (c.texts == 1) {
      EXPECT_EQ(parsed.texts.at(dawnrecomp::GameTextId("First")), "one");
      EXPECT_EQ(parsed.skipped_entries, 1u);
    }
  }
}

TEST(GameTextTest, DamagedFileIsLoggedAndPublishesNothing) {
  TempDir dir;
  std::string file = GameTextFileBytes({{"Anvil", "Anvil"}});
  // 8 times this count is 8 in 32 bits, exactly the size of the one entry that is there, so only a
  // wider calculation notices the damage.
  PutBigEndian32(file, 124, 0x20000001);
  dawn::test::WriteFileBytes(dir / "eng" / "global.lxb", file);
  ClearTextSlots();
  SetGameLanguage(1);
  LogCapture log;
  dawnrecomp::InstallGameText(dir.path());
  EXPECT_NE(log.Text().find("Game text: " + (dir / "eng" / "global.lxb").string() +
                            " has an unexpected layout"),
            std::string::npos);
  EXPECT_FALSE(LookupGameText("Anvil"));
  EXPECT_EQ(brightkins::ProvidedLocationPieceLabel(), "");
}

TEST(GameTextTest, StringsAreUtf8OrWindows1252) {
  struct Case {
    const char* stored;
    const char* expected;
  };
  // A string is taken as UTF-8 only if all of it is valid; otherwise each byte is read as
  // Windows-1252. The cut-off "\xE2\x82" thus becomes two characters, and the five bytes that
  // Windows-1252 leaves undefined become the control characters of the same number.
  const Case cases[] = {
      {"\x80", "\xE2\x82\xAC"},                                              // euro sign
      {"caf\xC3\xA9", "caf\xC3\xA9"},                                        // already UTF-8
      {"caf\xE9", "caf\xC3\xA9"},                                            // Latin-1 letter
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes
      {"\x9F", "\xC5\xB8"},                                                  // Y with diaeresis
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},      // a cut-off sequence is no UTF-8
      {"\xF8", "\xC3\xB8"},                      // no UTF-8 lead byte
      {"\xF0\x9F\x8E\xA9", "\xF0\x9F\x8E\xA9"},  // four-byte sequence
  };
  std::vector<TextEntry> entries;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The index in the key ties each stored string to its expected text in the second loop.
    entries.push_back({"Key" + std::to_string(i), cases[i].stored});
  }
  TempDir dir;
  InstallTextFixture(dir.path(), entries);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LookupGameText("Key" + std::to_string(i)), cases[i].expected);
  }
}

TEST(GameTextTest, LookupsByKey) {
  TempDir dir;
  InstallTextFixture(dir.path(), {{"Shield", "old"}, {"Shield", "Stone Shield"}, {"Potion", "P"}});
  EXPECT_EQ(LookupGameText("Shield"), "Stone Shield");  // the later entry wins
  // Keys are case-sensitive, as the id is computed from the exact bytes.
  EXPECT_FALSE(LookupGameText("shield"));
  EXPECT_FALSE(LookupGameText("Missing"));
  // The name depends on the figure's number alone: different variants of 205 give the same text.
  for (const std::uint16_t variant : {0, 1, 0x3000}) {
    EXPECT_EQ(brightkins::ProvidedFigureName(205, variant), "Stone Shield");
  }
  EXPECT_FALSE(brightkins::ProvidedFigureName(208, 0));
  EXPECT_FALSE(brightkins::ProvidedFigureName(0, 0));
}

TEST(GameTextTest, DemoGameTextsInEnglishAndGerman) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  SetGameLanguage(1);
  dawnrecomp::InstallGameText(dir / "text");
  EXPECT_EQ(brightkins::ProvidedFigureName(200, 0), "Anvil of Ages");
  EXPECT_EQ(brightkins::ProvidedFigureName(304, 0), "Arena of Embers");
  EXPECT_EQ(LookupGameText("StatsArmor"), "Armor:");
  // The second install has to replace the English texts, since the same figure and key are asked
  // for again.
  SetGameLanguage(3);
  dawnrecomp::InstallGameText(dir / "text");
  EXPECT_EQ(brightkins::ProvidedFigureName(200, 0), "Amboss der Zeiten");
  EXPECT_EQ(brightkins::ProvidedFigureName(301, 0), "Glasd\xC3\xBCnen");
  EXPECT_EQ(LookupGameText("StatsArmor"), "R\xC3\xBCstung:");  // stored as Windows-1252
  EXPECT_EQ(brightkins::ProvidedLocationPieceLabel(), "Ortselement");
  // The language flag is shared by the whole process, so it goes back to English for tests that
  // run later.
  SetGameLanguage(1);
}

}  // namespace
