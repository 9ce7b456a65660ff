/*
 * Checks three things in turn: the lookup from hat id to key, the parsing of a hat's text into a
 * name and bonuses, and the provider through which the portal menu gets a hat record. The parsing
 * cases call ParseHatText directly. The provider cases put a text source in place, call
 * InstallHats and then read records through ProvidedHat, comparing handles where one shared record
 * per hat is expected. The last test runs the same path over the demo game in two languages.
 */
#include "game/hat_data.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "demo_game.h"
#include "game/game_text.h"
#include "game/hat_keys.h"
#include "game_content_fixture.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "temp_dir.h"

namespace {

using brightkins::HatBonus;
using brightkins::HatInfo;
using dawn::test::TempDir;

constexpr const char* kArmor = "$ICON_HAT_BUFF_ARMOR$";
constexpr const char* kSpeed = "$ICON_HAT_BUFF_SPEED$";
constexpr const char* kCritical = "$ICON_HAT_BUFF_CRITICAL$";
constexpr const char* kElement = "$ICON_HAT_BUFF_ELEMENT$";

// Has no label, because labels come from the installed game text and not from the parser; tests
// that install text check them separately.
struct Bonus {
  float value;
  const char* stat_key;
};

// The size check returns from this helper before the loop could index past hat.bonuses. It ends
// only the helper, so the caller goes on with its next case.
void ExpectBonuses(const HatInfo& hat, const std::vector<Bonus>& expected) {
  ASSERT_EQ(hat.bonuses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(hat.bonuses[i].value, expected[i].value) << i;
    EXPECT_EQ(hat.bonuses[i].stat_key, expected[i].stat_key) << i;
  }
}

// Ids count from one and the table from zero: id 1 reads entry 0, id 45 reads entry 44, and id 0
// has no entry.
TEST(HatDataTest, HatKeysCoverIdsOneToFortyFive) {
  EXPECT_EQ(dawnrecomp::HatKey(0), nullptr);
  EXPECT_STREQ(dawnrecomp::HatKey(1), dawnrecomp::kHatKeys[0]);
  EXPECT_STREQ(dawnrecomp::HatKey(45), dawnrecomp::kHatKeys[44]);
  // Every id past the last one, so that a lookup without its bound reads
  // beyond the table and shows it in any build, not only where the
  // library's container assertions are on.
  for (std::uint32_t id = 46; id <= 0xFFFF; ++id) {
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop.
    ASSERT_EQ(dawnrecomp::HatKey(static_cast<std::uint16_t>(id)), nullptr) << id;
  }
}

TEST(HatDataTest, HatTextParsing) {
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    std::vector<Bonus> bonuses;
  };
  // Bonuses keep the order of their lines, but within one line they follow the parser's table:
  // "+4" speed before "-1" element comes out as element, then speed. The held number 2147483647
  // has no exact float and rounds to 2147483648 on both sides of the comparison.
  const std::vector<Case> cases = {
      {"colour tags, CR LF and a critical bonus",
       "&COLOR(255,0,0)Crown&COLOR()\r\n\r\n+5" + std::string(kCritical) + "\n",
       "Crown",
       {{5, "stat:criticalhit"}}},
      {"padded word with a CR", "  Fez  \r", "Fez", {}},
      {"two bonuses, each with its own value",
       "Cap\n+3 " + std::string(kArmor) + " +2 " + kSpeed,
       "Cap",
       {{3, "stat:armor"}, {2, "stat:speed"}}},
      {"bonuses in table order, not line order",
       "Cap\n+4" + std::string(kSpeed) + " -1" + kElement,
       "Cap",
       {{-1, "stat:elementalstrength"}, {4, "stat:speed"}}},
      {"a word before the token gives 0",
       "Cap\nFast " + std::string(kSpeed),
       "Cap",
       {{0, "stat:speed"}}},
      {"bonuses over several lines",
       "Cap\n+1" + std::string(kArmor) + "\nplain words\n  +7 " + kElement,
       "Cap",
       {{1, "stat:armor"}, {7, "stat:elementalstrength"}}},
      {"a colour opening without its close stays", "&COLOR(red Hat", "&COLOR(red Hat", {}},
      {"tabs stay, blank lines are skipped", "\n \r\n\tHat\t\n", "\tHat\t", {}},
      {"a huge number is held to the int range",
       "Cap\n+99999999999" + std::string(kArmor),
       "Cap",
       {{2147483647.0f, "stat:armor"}}},
      {"empty text", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HatInfo hat = dawnrecomp::ParseHatText(c.text);
    EXPECT_EQ(hat.name, c.name);
    ExpectBonuses(hat, c.bonuses);
  }
}

TEST(HatDataTest, ProviderThroughTheMenuSlot) {
  const std::string first = dawnrecomp::kHatKeys[0];
  const std::string second = dawnrecomp::kHatKeys[1];
  const dawnrecomp::HatTextException exception = dawnrecomp::kHatTextExceptions[0];
  TempDir dir;
  // The first hat has text under both of its keys, so "_hat" must win; the second has only the
  // plain key and must fall back to it. The stray colons and spaces after "Armor" must be gone
  // from the label.
  dawn::test::InstallTextFixture(dir.path(),
                                 {{first + "_hat", "First Hat\n+10" + std::string(kArmor)},
                                  {first, "plain key loses to the _hat key"},
                                  {second, "Second Hat"},
                                  {exception.text_key, "Exception Hat"},
                                  {std::string(exception.hat_key) + "_hat", "the exception wins"},
                                  {"StatsArmor", "Armor: :  "}});
  dawnrecomp::InstallHats();

  const auto hat = brightkins::ProvidedHat(1);
  ASSERT_TRUE(hat);
  EXPECT_EQ(hat->name, "First Hat");
  EXPECT_EQ(hat->picture_key, "hat:" + first);
  ASSERT_EQ(hat->bonuses.size(), 1u);
  EXPECT_EQ(hat->bonuses[0].label, "Armor");
  EXPECT_EQ(brightkins::ProvidedHat(1), hat);  // the same record again

  EXPECT_EQ(brightkins::ProvidedHat(2)->name, "Second Hat");
  std::uint16_t exception_id = 0;
  for (std::uint16_t id = 1; id <= 45; ++id) {
    // The std::string on one side makes this compare characters instead of two addresses.
    if (dawnrecomp::HatKey(id) == std::string(exception.hat_key)) {
      exception_id = id;
    }
  }
  EXPECT_EQ(brightkins::ProvidedHat(exception_id)->name, "Exception Hat");

  // Hat 45 has no text in the fixture. It still gets a record with its picture key, unlike an id
  // outside 1 to 45, which gets null.
  const auto without_text = brightkins::ProvidedHat(45);
  ASSERT_TRUE(without_text);
  EXPECT_EQ(without_text->name, "");
  EXPECT_TRUE(without_text->bonuses.empty());
  EXPECT_EQ(without_text->picture_key, std::string("hat:") + dawnrecomp::kHatKeys[44]);
  // 0 and 46 come twice, so that a refused id is also refused when asked again.
  for (const std::uint16_t id : {0, 46, 300, 0, 46}) {
    EXPECT_FALSE(brightkins::ProvidedHat(id)) << id;
  }
}

TEST(HatDataTest, ThreadsShareOneRecordPerHat) {
  TempDir dir;
  dawn::test::InstallTextFixture(dir.path(), {});
  dawnrecomp::InstallHats();
  std::vector<std::shared_ptr<const HatInfo>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed;
    // the joins come before the reads.
    threads.emplace_back([&seen, i] { seen[i] = brightkins::ProvidedHat(7); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const auto& hat : seen) {
    EXPECT_EQ(hat, seen.front());
  }
}

TEST(HatDataTest, DemoHatsInEnglishAndGerman) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  for (const auto& [language, suffix, armor] :
       {std::tuple{1, " Hat", "Armor"}, {3, "-Hut", "R\xC3\xBCstung"}}) {
    SCOPED_TRACE(language);
    // Language, text and hats are set again on each pass. The German pass therefore fails if
    // InstallHats leaves the English records in use.
    dawn::test::SetGameLanguage(language);
    dawnrecomp::InstallGameText(dir / "text");
    dawnrecomp::InstallHats();
    for (std::uint16_t id = 1; id <= 45; ++id) {
      const auto hat = brightkins::ProvidedHat(id);
      ASSERT_TRUE(hat);
      EXPECT_TRUE(hat->name.ends_with(suffix)) << hat->name;
      EXPECT_FALSE(hat->bonuses.empty()) << id;
      for (const HatBonus& bonus : hat->bonuses) {
        EXPECT_FALSE(bonus.label.empty()) << id;
      }
    }
    // Hat 1: one bonus on its first bonus line, two on the next.
    const auto first = brightkins::ProvidedHat(1);
    ExpectBonuses(*first,
                  {{1, "stat:elementalstrength"}, {1, "stat:armor"}, {2, "stat:criticalhit"}});
    EXPECT_EQ(first->bonuses[1].label, armor);
  }
  // The language setting outlives this test, so later tests get 1 back.
  dawn::test::SetGameLanguage(1);
}

}  // namespace
