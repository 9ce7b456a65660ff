/*
 * Checks how the upgrade menu's records are put together from the game's text table. Tests install
 * text entries under a character's key, install the upgrade provider with a callback that reports
 * whether the menu is German, and then ask ProvidedUpgrades for a toy id. The records hold groups
 * of upgrades with names, descriptions, costs, flag bits and picture keys, and PlainText turns
 * button markup into words of the menu language. Finished records are reused per language, while
 * missing text is looked for again on the next request.
 */
#include "game/upgrade_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "demo_game.h"
#include "game/character_keys.h"
#include "game/game_text.h"
#include "game_content_fixture.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "temp_dir.h"

namespace {

using brightkins::FigureUpgrades;
using brightkins::UpgradeInfo;
using dawn::demo::TextEntry;
using dawn::test::TempDir;

// Every upgrade text of a character, named after its key, without attack texts.
std::vector<TextEntry> UpgradeTexts(const std::string& key) {
  std::vector<TextEntry> entries;
  for (int m = 0; m <= 10; ++m) {
    // Numbers have two digits, so the prefix loses its zero at 10: Up09 is followed by Up10. For
    // Up03 the entries are the name "<key> Up03" and the description "about Up03", which lets a
    // test tell from the text which entry was used.
    const std::string number = (m < 10 ? "Up0" : "Up") + std::to_string(m);
    entries.push_back({key + number, key + " " + number});
    entries.push_back({key + number + "_Des", "about " + number});
  }
  for (const char* path : {"Path1", "Path2"}) {
    entries.push_back({key + path, std::string(path) + " name"});
    entries.push_back({key + path + "_Des", std::string(path) + " text"});
  }
  return entries;
}

// Gives each test its own text folder and a language switch. The provider reads german_ through
// the callback, so a test can change the language without installing anything again.
class UpgradeDataTest : public ::testing::Test {
 protected:
  void Install(std::vector<TextEntry> entries) {
    // The text goes in first, then the provider that reads it.
    dawn::test::InstallTextFixture(dir_.path(), entries);
    dawnrecomp::InstallUpgrades([this] { return german_.load(); });
  }
  TempDir dir_;
  std::atomic<bool> german_ = false;
};

TEST(PlainTextTest, MarkupBecomesWordsOrIsRemoved) {
  struct Case {
    const char* text;
    const char* english;
    const char* german;
  };
  // Three icon names become numbered attacks, and an unknown icon vanishes without leaving a
  // space. Colour tags go but the text between them stays. Markup with no closing bracket is left
  // as it is, so no text is lost by searching for an end that is not there.
  const Case cases[] = {
      {"Press &ICON(0,ICON_ENTER) now", "Press Attack 1 now", "Press Angriff 1 now"},
      {"a &ICON(0,ICON_HATK) b", "a Attack 2 b", "a Angriff 2 b"},
      {"&ICON(0,ICON_UNDO)", "Attack 3", "Angriff 3"},
      {"x&ICON(1,ICON_OTHER)y", "xy", "xy"},
      {"&COLOR(1,2,3)Green&COLOR()!", "Green!", "Green!"},
      {"&ICON( without end", "&ICON( without end", "&ICON( without end"},
      {"&COLOR(open", "&COLOR(open", "&COLOR(open"},
      {"&ICON(0,ICON_ENTER", "&ICON(0,ICON_ENTER", "&ICON(0,ICON_ENTER"},
      {"& ) plain", "& ) plain", "& ) plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dawnrecomp::PlainText(c.text, false), c.english);
    EXPECT_EQ(dawnrecomp::PlainText(c.text, true), c.german);
  }
}

TEST_F(UpgradeDataTest, RecordLayoutWithoutAttacks) {
  const std::string key = dawnrecomp::kCharacterTextKeys[5];
  Install(UpgradeTexts(key));
  const auto record = brightkins::ProvidedUpgrades(5, 0);
  ASSERT_TRUE(record);
  // Four groups: the common upgrades, the two paths and the final upgrade. With attack texts a
  // further group would come first and move all these indices up by one.
  ASSERT_EQ(record->groups.size(), 4u);

  struct Entry {
    const char* name_suffix;
    std::int32_t cost, flag_bit, other_path_flag_bit;
    const char* picture;
  };
  // Both paths use the same flag bits 6 to 8 and the same costs; the other path's bit is the own
  // bit plus 5, so 6 pairs with 11. Upgrades outside the paths have -1 there. Text numbers start
  // at 0 but the pose pictures at 1, so Up00 goes with up1, and the final picture pads the
  // character to three digits.
  const std::vector<std::vector<Entry>> expected = {
      {{"Up00", 500, 2, -1, "pose:5:up1"},
       {"Up01", 700, 3, -1, "pose:5:up2"},
       {"Up02", 900, 4, -1, "pose:5:up3"},
       {"Up03", 1200, 5, -1, "pose:5:up4"}},
      {{"Up04", 1700, 6, 11, "path:5:0:0"},
       {"Up05", 2200, 7, 12, "path:5:0:1"},
       {"Up06", 3000, 8, 13, "path:5:0:2"}},
      {{"Up07", 1700, 6, 11, "path:5:1:0"},
       {"Up08", 2200, 7, 12, "path:5:1:1"},
       {"Up09", 3000, 8, 13, "path:5:1:2"}},
      {{"Up10", 4000, 9, -1, "upgrade:005"}},
  };
  const std::uint32_t kinds[] = {1, 2, 2, 3};
  for (std::size_t g = 0; g < expected.size(); ++g) {
    SCOPED_TRACE(g);
    const auto& group = record->groups[g];
    EXPECT_EQ(group.kind, kinds[g]);
    ASSERT_EQ(group.upgrades.size(), expected[g].size());
    for (std::size_t i = 0; i < expected[g].size(); ++i) {
      const UpgradeInfo& entry = group.upgrades[i];
      EXPECT_EQ(entry.name, key + " " + expected[g][i].name_suffix);
      EXPECT_EQ(entry.description, std::string("about ") + expected[g][i].name_suffix);
      EXPECT_EQ(entry.cost, expected[g][i].cost);
      EXPECT_EQ(entry.flag_bit, expected[g][i].flag_bit);
      EXPECT_EQ(entry.other_path_flag_bit, expected[g][i].other_path_flag_bit);
      EXPECT_EQ(entry.picture, expected[g][i].picture);
    }
  }
  EXPECT_EQ(record->groups[1].name, "Path1 name");
  EXPECT_EQ(record->groups[1].description, "Path1 text");
  EXPECT_EQ(record->groups[2].name, "Path2 name");
  // The group of common upgrades has no title text, so its name stays empty.
  EXPECT_EQ(record->groups[0].name, "");
}

TEST_F(UpgradeDataTest, AttacksComeFirstWhenTheyHaveNames) {
  const std::string key = dawnrecomp::kCharacterTextKeys[5];
  std::vector<TextEntry> entries = UpgradeTexts(key);
  entries.push_back({key + "Sec", "Throw"});
  entries.push_back({key + "Sec_Des", "Hold &ICON(0,ICON_HATK)."});
  // A description alone does not make an attack: this one is left out, and the group below holds
  // just the entry with a name.
  entries.push_back({key + "Pri_Des", "a description without a name"});
  Install(entries);
  const auto record = brightkins::ProvidedUpgrades(5, 0);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->groups.size(), 5u);
  const auto& attacks = record->groups[0];
  EXPECT_EQ(attacks.kind, brightkins::kUpgradeKindAttacks);
  ASSERT_EQ(attacks.upgrades.size(), 1u);
  EXPECT_EQ(attacks.upgrades[0].name, "Throw");
  EXPECT_EQ(attacks.upgrades[0].description, "Hold Attack 2.");
  EXPECT_EQ(attacks.upgrades[0].picture, "pose:5:secondary");
  // An attack is not bought: it costs nothing and has no flag bit, which -1 expresses.
  EXPECT_EQ(attacks.upgrades[0].cost, 0);
  EXPECT_EQ(attacks.upgrades[0].flag_bit, -1);
}

TEST_F(UpgradeDataTest, ToyIdsMapToCharacters) {
  std::vector<TextEntry> entries;
  // Texts are installed for these three characters alone, so any other character must come back
  // without a record.
  for (const unsigned row : {4u, 16u, 32u}) {
    const auto texts = UpgradeTexts(dawnrecomp::kCharacterTextKeys[row]);
    entries.insert(entries.end(), texts.begin(), texts.end());
  }
  Install(entries);
  const auto four = brightkins::ProvidedUpgrades(4, 0);
  ASSERT_TRUE(four);
  // Ids from 400 up repeat the characters from 0, so 404 leads to 4. The second argument makes no
  // difference to the record.
  EXPECT_EQ(brightkins::ProvidedUpgrades(404, 0), four);
  EXPECT_EQ(brightkins::ProvidedUpgrades(4, 0x1234), four);

  // The checks below rest on rows 16 and 28 sharing one text key; if the table changes, the test
  // stops here instead of failing in a confusing way.
  ASSERT_EQ(std::string(dawnrecomp::kCharacterTextKeys[16]), dawnrecomp::kCharacterTextKeys[28]);
  const auto sixteen = brightkins::ProvidedUpgrades(16, 0);
  ASSERT_TRUE(sixteen);
  EXPECT_EQ(brightkins::ProvidedUpgrades(28, 0), sixteen);
  EXPECT_EQ(brightkins::ProvidedUpgrades(428, 0), sixteen);
  // The shared record takes its picture number from row 16, also when it is asked for as toy 28 or
  // 428.
  EXPECT_EQ(sixteen->groups.back().upgrades[0].picture, "upgrade:016");

  EXPECT_TRUE(brightkins::ProvidedUpgrades(32, 0));
  EXPECT_TRUE(brightkins::ProvidedUpgrades(432, 0));
  // The values sit around the accepted ranges: 33 and 433 lie one past the last character, 399 one
  // before the second range.
  for (const std::uint16_t toy : {33, 433, 500, 399, 200, 5}) {
    EXPECT_FALSE(brightkins::ProvidedUpgrades(toy, 0)) << toy;  // 5 has no upgrade texts
  }
}

TEST_F(UpgradeDataTest, ReplacementWordsFollowTheMenuLanguage) {
  const std::string key = dawnrecomp::kCharacterTextKeys[2];
  std::vector<TextEntry> entries = UpgradeTexts(key);
  // UpgradeTexts has already added this key; the later entry is the one that counts, as the
  // descriptions below show.
  entries.push_back({key + "Up00_Des", "Hit &ICON(0,ICON_HATK) twice"});
  Install(entries);
  const auto english = brightkins::ProvidedUpgrades(2, 0);
  german_ = true;
  const auto german = brightkins::ProvidedUpgrades(2, 0);
  ASSERT_TRUE(english);
  ASSERT_TRUE(german);
  // The language is part of what identifies a cached record. With a single record per toy, the
  // German menu would show the English words.
  EXPECT_NE(english, german);
  EXPECT_EQ(english->groups[0].upgrades[0].description, "Hit Attack 2 twice");
  EXPECT_EQ(german->groups[0].upgrades[0].description, "Hit Angriff 2 twice");
  EXPECT_EQ(brightkins::ProvidedUpgrades(2, 0), german);
  german_ = false;
  // Switching back finds the first English record again, so the German one did not replace it.
  EXPECT_EQ(brightkins::ProvidedUpgrades(2, 0), english);
}

TEST_F(UpgradeDataTest, UpgradesAppearOnceTheTextIsThere) {
  const std::string key = dawnrecomp::kCharacterTextKeys[3];
  Install({});
  EXPECT_FALSE(brightkins::ProvidedUpgrades(3, 0));  // not cached as missing
  // Only the text is installed anew, not the provider, so the provider has to notice the new text
  // by itself.
  dawn::test::InstallTextFixture(dir_.path(), UpgradeTexts(key));
  EXPECT_TRUE(brightkins::ProvidedUpgrades(3, 0));
}

TEST(UpgradeDemoTest, DemoUpgradesInEnglishAndGerman) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  // The first element names std::tuple, from which the list gets its type. The German literal is
  // split after \xBC because the following c is a hexadecimal digit and would be read as part of
  // the escape.
  for (const auto& [language, swipe, description] :
       {std::tuple{1, "Swipe", "Press Attack 1 to strike."},
        {3, "Hieb",
         "Dr\xC3\xBC"
         "cke Angriff 1 zum Schlagen."}}) {
    SCOPED_TRACE(language);
    // The language is set before the text and the provider are installed again, so each pass
    // starts from its own language.
    dawn::test::SetGameLanguage(language);
    dawnrecomp::InstallGameText(dir / "text");
    dawnrecomp::InstallUpgrades([german = language == 3] { return german; });
    for (std::uint16_t toy = 0; toy < 32; ++toy) {
      const auto record = brightkins::ProvidedUpgrades(toy, 0);
      ASSERT_TRUE(record) << toy;
      // Five groups mean that each of these 32 toys also has an attack group, which makes
      // groups[0] the attacks in the next lines.
      ASSERT_EQ(record->groups.size(), 5u) << toy;
      EXPECT_EQ(record->groups[0].upgrades[0].name, swipe);
      EXPECT_EQ(record->groups[0].upgrades[0].description, description);
      for (const auto& group : record->groups) {
        for (const auto& upgrade : group.upgrades) {
          EXPECT_FALSE(upgrade.name.empty()) << toy;
          // An ampersand starts the markup, so one left in a description means that a tag was not
          // replaced.
          EXPECT_EQ(upgrade.description.find('&'), std::string::npos) << upgrade.description;
        }
      }
    }
    EXPECT_FALSE(brightkins::ProvidedUpgrades(32, 0));  // the demo's character without upgrades
  }
  // The language setting outlives this test, so it goes back to English for tests that run later.
  dawn::test::SetGameLanguage(1);
}

}  // namespace
