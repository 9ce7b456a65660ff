/*
 * Builds figure images in memory, damages or varies them a byte or a field at a time, and checks
 * what the stats and trap readers report. Fixture helpers write save areas A and B with fitting
 * checksums, so a test that wants a bad area has to break one afterwards. Two rules run through
 * the cases: the area with the newer sequence number is the one read, and a checksum that fails
 * makes an area unusable. Character stats need only the header check, while trap contents need the
 * full one. The trap builder is tested by reading its output back through the same readers.
 */
#include "portal/figure_stats.h"

#include <gtest/gtest.h>

#include <limits>

#include "figure_fixtures.h"
#include "portal/brightkin_catalog.h"
#include "portal/save_areas.h"
#include "portal/trap_contents.h"

namespace brightkins::portal {
namespace {

using dawn::test::FixtureFigure;
using dawn::test::SaveAreaId;
using dawn::test::SavedCharacter;
using dawn::test::SavedExtension;
using dawn::test::SavedTrap;

constexpr std::uint16_t kCoreToy = 12;  // a catalogued core figure

// Only area A is written, so the result does not depend on choosing between areas. Tests that need
// area B or an extension write it into the returned dump themselves.
FigureDump CharacterFigure(const SavedCharacter& data, std::uint16_t toy = kCoreToy,
                           std::uint16_t variant = 0) {
  auto dump = FixtureFigure(toy, variant);
  dawn::test::WriteCharacter(dump, SaveAreaId::kA, data);
  return dump;
}

// The other tests lean on the fixture writing checksums the readers accept. If this one fails,
// look at the fixture before the readers.
TEST(SaveAreas, FixtureChecksumsPassTheReadersChecks) {
  auto dump = FixtureFigure(kCoreToy, 0);
  dawn::test::WriteCharacter(dump, SaveAreaId::kA, {.experience = 1234, .gold = 77});
  dawn::test::WriteTrap(dump, SaveAreaId::kB, {.villain_id = 4});
  EXPECT_TRUE(PassesFullCheck(ReadSaveArea(dump, kAreaAFirstBlock)));
  EXPECT_TRUE(PassesFullCheck(ReadSaveArea(dump, kAreaBFirstBlock)));
  // Block 38 lies two blocks into area B, which begins at block 36, so the flip misses the header
  // block that the header check covers.
  dump[16 * 38 + 3] ^= 1;  // a body byte of area B: only the full check notices
  EXPECT_TRUE(PassesHeaderCheck(ReadSaveArea(dump, kAreaBFirstBlock)));
  EXPECT_FALSE(PassesFullCheck(ReadSaveArea(dump, kAreaBFirstBlock)));
  // Block 8 is the header block of area A, so here one changed bit is enough to fail the header
  // check.
  dump[16 * 8 + 1] ^= 1;
  EXPECT_FALSE(PassesHeaderCheck(ReadSaveArea(dump, kAreaAFirstBlock)));
}

// At the top level there is no next threshold, and next is then 0.
struct LevelCase {
  std::uint32_t experience;
  int level;
  std::uint32_t start;
  std::uint32_t next;
};

// The thresholds are tried from both sides: 999 is still level 1 and 1000 is already level 2,
// whose range runs to 2200. The last row, 0xFFFFFF, is the largest 24-bit value and stays at level
// 20 rather than going past the table.
TEST(ReadFigureStats, LevelsAtTheirThresholds) {
  const std::vector<LevelCase> cases = {
      {0, 1, 0, 1000},
      {999, 1, 0, 1000},
      {1000, 2, 1000, 2200},
      {2199, 2, 1000, 2200},
      {2200, 3, 2200, 3800},
      {174300, 19, 174300, 197500},
      {197499, 19, 174300, 197500},
      {197500, 20, 197500, 0},
      {0xFFFFFF, 20, 197500, 0},
  };
  for (const auto& c : cases) {
    const auto stats = ReadFigureStats(CharacterFigure({.experience = c.experience}));
    ASSERT_TRUE(stats) << c.experience;
    EXPECT_EQ(stats->xp, c.experience);
    EXPECT_EQ(stats->level, c.level) << c.experience;
    EXPECT_EQ(stats->xp_level_start, c.start) << c.experience;
    EXPECT_EQ(stats->xp_next_level, c.next) << c.experience;
  }
}

// Fields get values that differ from one another, so that a reader taking one from the wrong place
// shows up. 5000 experience gives level 4, since it is past the 3800 that ends level 3.
TEST(ReadFigureStats, ReadsEveryField) {
  const auto stats = ReadFigureStats(CharacterFigure({.experience = 5000,
                                                      .gold = 4321,
                                                      .play_seconds = 987654,
                                                      .upgrades = 0b1011'0111,
                                                      .platforms = 0b110,
                                                      .hat = 42,
                                                      .nickname = u"Spark\u00e9\u20ac",
                                                      .year = 2014,
                                                      .month = 10,
                                                      .day = 5,
                                                      .hour = 23,
                                                      .minute = 59,
                                                      .hero_points = 31}));
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->level, 4);
  EXPECT_EQ(stats->gold, 4321u);
  EXPECT_EQ(stats->play_seconds, 987654u);
  EXPECT_EQ(stats->upgrade_flags, 0b1011'0111);
  // Of 0b1011'0111 the two lowest bits, both set, give path 2. The other set bits are 2, 4, 5 and
  // 7, which makes the count 4.
  EXPECT_EQ(UpgradePath(*stats), 2);
  EXPECT_EQ(UpgradeCount(*stats), 4);
  EXPECT_EQ(stats->platforms, 0b110);
  EXPECT_EQ(stats->hat, 42);
  EXPECT_EQ(stats->hero_points, 31);
  // The nickname is stored as UTF-16 and returned as UTF-8: U+00E9 becomes two bytes and U+20AC
  // three.
  EXPECT_EQ(stats->nickname, "Spark\xC3\xA9\xE2\x82\xAC");
  ASSERT_TRUE(stats->last_played);
  EXPECT_EQ(stats->last_played->year, 2014);
  EXPECT_EQ(stats->last_played->month, 10);
  EXPECT_EQ(stats->last_played->day, 5);
  EXPECT_EQ(stats->last_played->hour, 23);
  EXPECT_EQ(stats->last_played->minute, 59);
  // No extension was written, so its value must be absent rather than 0.
  EXPECT_FALSE(stats->extension_value);
}

// Bit 0 says that a path was chosen and bit 1 says which one. Bit 1 alone, 0b10, therefore still
// means no path.
TEST(ReadFigureStats, UpgradePaths) {
  const std::vector<std::pair<std::uint16_t, int>> cases = {
      {0b00, 0}, {0b10, 0}, {0b01, 1}, {0b11, 2}};
  for (const auto& [flags, path] : cases) {
    FigureStats stats;
    stats.upgrade_flags = flags;
    EXPECT_EQ(UpgradePath(stats), path) << flags;
  }
}

// Each row spoils one part of a date that would otherwise pass, such as minute 60, month 13 or day
// 0. Years 2010 and 2100 fall outside the accepted range. A bad date must cost only last_played,
// so the gold beside it is checked too.
TEST(ReadFigureStats, ImplausibleDatesAreDroppedAlone) {
  const std::vector<SavedCharacter> cases = {
      {.gold = 5, .year = 2014, .month = 1, .day = 1, .hour = 0, .minute = 60},
      {.gold = 5, .year = 2100, .month = 1, .day = 1},
      {.gold = 5, .year = 2010, .month = 1, .day = 1},
      {.gold = 5, .year = 2014, .month = 13, .day = 1},
      {.gold = 5, .year = 2014, .month = 1, .day = 0},
      {.gold = 5, .year = 2014, .month = 1, .day = 32},
      {.gold = 5, .year = 2014, .month = 1, .day = 1, .hour = 24},
  };
  for (const auto& data : cases) {
    const auto stats = ReadFigureStats(CharacterFigure(data));
    ASSERT_TRUE(stats);
    EXPECT_FALSE(stats->last_played) << data.year << "-" << int(data.month) << "-" << int(data.day)
                                     << " " << int(data.hour) << ":" << int(data.minute);
    EXPECT_EQ(stats->gold, 5u);
  }
}

// The gold tells which area was read: 1 for A, 2 for B. Sequence numbers are one byte and wrap, so
// 0 counts as newer than 255 and B wins that case. With equal numbers, 3 and 3, area A is taken.
TEST(ReadFigureStats, ChoosesTheNewerArea) {
  struct Case {
    std::uint8_t a;
    std::uint8_t b;
    std::uint16_t gold;
  };
  for (const auto& c : {Case{5, 6, 2}, Case{6, 5, 1}, Case{255, 0, 2}, Case{3, 3, 1}}) {
    auto dump = FixtureFigure(kCoreToy, 0);
    dawn::test::WriteCharacter(dump, SaveAreaId::kA, {.sequence = c.a, .gold = 1});
    dawn::test::WriteCharacter(dump, SaveAreaId::kB, {.sequence = c.b, .gold = 2});
    // The casts print the sequence numbers as numbers, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(ReadFigureStats(dump)->gold, c.gold) << int(c.a) << " / " << int(c.b);
  }
}

// Neither an image of zeros nor a figure with no written area may yield stats, because zeros read
// as a real save would look like a level 1 figure with no gold.
TEST(ReadFigureStats, NeedsOneAreaThatPassesItsHeaderCheck) {
  EXPECT_FALSE(ReadFigureStats(FigureDump{}));
  EXPECT_FALSE(ReadFigureStats(FixtureFigure(kCoreToy, 0)));

  auto dump = CharacterFigure({.gold = 9});
  // Fills blocks 36 to 62 with a pattern that carries no fitting checksum. The first byte, i =
  // 576, becomes 17856 modulo 256, which is 192. Area A must still be found beside it.
  for (std::size_t i = 36 * 16; i < 63 * 16; ++i) {
    dump[i] = static_cast<std::uint8_t>(i * 31);  // area B is garbage
  }
  ASSERT_TRUE(ReadFigureStats(dump));
  EXPECT_EQ(ReadFigureStats(dump)->gold, 9u);

  // With area B already garbage, spoiling A leaves no area to fall back on, and the result must be
  // empty.
  dump[8 * 16 + 14] ^= 0xFF;  // area A's header checksum no longer fits
  EXPECT_FALSE(ReadFigureStats(dump));
}

// Surrogates are where UTF-16 can be malformed. The pair D83D DE00 joins into U+1F600 and takes
// four bytes, while a surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the
// text around it survives. 07FF and 0800 sit on the border between two and three bytes.
TEST(ReadFigureStats, NicknamesAreAlwaysValidUtf8) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  // Some expected strings are split before a "b" or "c" because a hex escape takes in every hex
  // digit that follows it, and \xBDb would be read as one escape.
  const std::vector<Case> cases = {
      {u"Abcdefghijklmnop", "Abcdefghijklmnop"},  // 16 units, no terminator
      {u"Hi", "Hi"},
      {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // a pair is one character
      {std::u16string{u'a', 0xD800, u'b'},
       "a\xEF\xBF\xBD"
       "b"},  // lone high surrogate
      {std::u16string{0xDC00, u'c'},
       "\xEF\xBF\xBD"
       "c"},                                            // lone low surrogate
      {std::u16string{u'x', 0xD83D}, "x\xEF\xBF\xBD"},  // cut-off pair
      {std::u16string{0x07FF, 0x0800}, "\xDF\xBF\xE0\xA0\x80"},
  };
  for (const auto& c : cases) {
    const auto stats = ReadFigureStats(CharacterFigure({.nickname = c.units}));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->nickname, c.utf8);
  }
}

// Shapestones store the nickname as single bytes, not UTF-16 units. The bytes 0x01 and 0xC3 are
// not printable ASCII and are dropped, and the zero ends the text, so "Rune 7" remains.
TEST(ReadFigureStats, ShapestoneNicknamesArePrintableAscii) {
  auto dump = FixtureFigure(680, 0);
  // The rest of the test means something only while the catalogue puts toy 680 in this category,
  // so that is settled first.
  ASSERT_EQ(FindBrightkinInfo(680, 0)->category, "Shapestones");
  dawn::test::WriteCharacter(dump, SaveAreaId::kA, {.hat = 7});
  // The explicit length of 10 carries the bytes past the embedded zero, including one "z" that
  // must not appear in the result.
  dawn::test::WriteNicknameBytes(dump, SaveAreaId::kA, std::string("Ru\x01ne\xC3 7\0zz", 10));
  dawn::test::WriteExtension(dump, SaveAreaId::kA, {.hat_12 = 9});
  const auto stats = ReadFigureStats(dump);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->nickname, "Rune 7");
  EXPECT_EQ(stats->hat, 7) << "a shapestone keeps its own hat";
}

// The hat expected from a figure whose save area itself holds hat 42.
struct HatCase {
  SavedExtension extension;
  std::uint16_t hat;
};

// Of the three extension hat fields hat_14 goes before hat_12, and hat_12 before hat_5. A hat_14
// value is offset by 256, so 5 reads as 261. With none of them set, the hat of the save area, 42,
// stands.
TEST(ReadFigureStats, ExtensionHatsAndExperience) {
  const std::vector<HatCase> cases = {
      {{.hat_5 = 3, .hat_12 = 4, .hat_14 = 5}, 261},
      {{.hat_5 = 3, .hat_12 = 4}, 4},
      {{.hat_5 = 3}, 3},
      {{.value = 1}, 42},
  };
  for (const auto& c : cases) {
    auto dump = CharacterFigure({.hat = 42});
    dawn::test::WriteExtension(dump, SaveAreaId::kA, c.extension);
    const auto stats = ReadFigureStats(dump);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->hat, c.hat);
  }

  // Both extensions hold experience, but only the newer one counts: sequence 5 in the second area
  // gives 900 + 60 + 1000 = 1960, which lies between 1000 and 2200 and so is level 2. The older
  // one would have given 1050.
  auto dump = CharacterFigure({.experience = 900, .add_extension_experience = true});
  dawn::test::WriteExtension(dump, SaveAreaId::kA,
                             {.sequence = 4, .experience_16 = 50, .experience_32 = 100});
  dawn::test::WriteExtension(
      dump, SaveAreaId::kB,
      {.sequence = 5, .experience_16 = 60, .experience_32 = 1000, .value = 77});
  auto stats = ReadFigureStats(dump);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->xp, 900u + 60u + 1000u) << "block 45 is the newer extension";
  EXPECT_EQ(stats->level, 2);
  EXPECT_EQ(stats->extension_value, 77);

  dump = CharacterFigure({.experience = 900});
  dawn::test::WriteExtension(dump, SaveAreaId::kA, {.experience_32 = 5000});
  EXPECT_EQ(ReadFigureStats(dump)->xp, 900u) << "added only when the area asks for it";
}

// The three parts add up to more than 32 bits can hold, and a plain 32-bit sum would wrap to
// 16842749. The reader has to stop at the largest value instead.
TEST(ReadFigureStats, ExperienceFromTheFileDoesNotWrapIntoALowLevel) {
  auto dump = CharacterFigure({.experience = 0xFFFFFF, .add_extension_experience = true});
  dawn::test::WriteExtension(dump, SaveAreaId::kA,
                             {.experience_16 = 0xFFFF, .experience_32 = 0xFFFFFFFF});
  const auto stats = ReadFigureStats(dump);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->xp, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(stats->level, 20);
}

TEST(ReadFigureStats, VehiclesWearNoHat) {
  const BrightkinInfo* vehicle = nullptr;
  const BrightkinInfo* vehicle_variant = nullptr;
  // Keeps the first record of each category. The pointers are used after the loop, so they must
  // refer to the catalogue's own records and not to copies.
  for (const auto& record : BrightkinCatalog()) {
    vehicle = !vehicle && record.category == "Vehicles" ? &record : vehicle;
    vehicle_variant =
        !vehicle_variant && record.category == "Vehicle Variants" ? &record : vehicle_variant;
  }
  // Both a hat in the save area and one in the extension are present, and neither may show on a
  // vehicle.
  for (const auto* record : {vehicle, vehicle_variant}) {
    ASSERT_NE(record, nullptr);
    auto dump = CharacterFigure({.hat = 12}, record->toy_id, record->variant);
    dawn::test::WriteExtension(dump, SaveAreaId::kA, {.hat_14 = 3});
    EXPECT_EQ(ReadFigureStats(dump)->hat, 0) << record->name;
  }
}

// An empty hold means that the figure gives no trap contents at all. That differs from TrapHold{0,
// false, false}, which is a trap with nobody in it.
struct TrapCase {
  const char* label;
  std::uint16_t toy;
  std::optional<SavedTrap> area_a;
  std::optional<SavedTrap> area_b;
  std::optional<TrapHold> hold;
};

// Toys 209 and 221 lie just outside the trap ids, while 210 and 220 still read as traps. A variant
// needs both the mark and a variant id equal to the villain's: villain 13 marked with id 12 reads
// as the plain villain. The held flag is set by the value 1 only, so 2 does not count.
TEST(TrapContents, ReadsTheVillainOfTheNewerArea) {
  const std::vector<TrapCase> cases = {
      {"no trap", 221, SavedTrap{.villain_id = 4}, std::nullopt, std::nullopt},
      {"not a trap id below", 209, SavedTrap{.villain_id = 4}, std::nullopt, std::nullopt},
      {"empty trap", 215, std::nullopt, std::nullopt, TrapHold{0, false, false}},
      {"villain", 215, SavedTrap{.villain_id = 4}, std::nullopt, TrapHold{4, false, false}},
      {"variant", 217, SavedTrap{.villain_id = 13, .variant = true}, std::nullopt,
       TrapHold{13, true, false}},
      {"variant mark with another id", 217,
       SavedTrap{.villain_id = 13, .variant = true, .variant_id = 12}, std::nullopt,
       TrapHold{13, false, false}},
      {"the villain's id without the variant mark", 217,
       SavedTrap{.villain_id = 13, .variant = false, .variant_id = 13}, std::nullopt,
       TrapHold{13, false, false}},
      {"held", 220, SavedTrap{.villain_id = 10, .held = 1}, std::nullopt,
       TrapHold{10, false, true}},
      {"held byte not 1", 220, SavedTrap{.villain_id = 10, .held = 2}, std::nullopt,
       TrapHold{10, false, false}},
      {"newer area B", 211, SavedTrap{.sequence = 7, .villain_id = 9},
       SavedTrap{.sequence = 8, .villain_id = 14}, TrapHold{14, false, false}},
      {"older area B", 211, SavedTrap{.sequence = 8, .villain_id = 9},
       SavedTrap{.sequence = 7, .villain_id = 14}, TrapHold{9, false, false}},
      {"only area B", 210, std::nullopt, SavedTrap{.villain_id = 17}, TrapHold{17, false, false}},
  };
  for (const auto& c : cases) {
    auto dump = FixtureFigure(c.toy, 0x3000);
    if (c.area_a) {
      dawn::test::WriteTrap(dump, SaveAreaId::kA, *c.area_a);
    }
    if (c.area_b) {
      dawn::test::WriteTrap(dump, SaveAreaId::kB, *c.area_b);
    }
    const auto hold = TrapContents(dump);
    // This must be an assertion that stops the test, because the checks below read c.hold whenever
    // hold has a value.
    ASSERT_EQ(hold.has_value(), c.hold.has_value()) << c.label;
    if (hold) {
      EXPECT_EQ(hold->villain_id, c.hold->villain_id) << c.label;
      EXPECT_EQ(hold->variant, c.hold->variant) << c.label;
      EXPECT_EQ(hold->held_flag, c.hold->held_flag) << c.label;
    }
  }
}

// A damaged body gives no contents rather than an empty trap. The display name then falls back to
// the catalogue name of the trap itself, where an intact trap shows its villain's name.
TEST(TrapContents, AFailedFullCheckGivesNothing) {
  auto dump = FixtureFigure(215, 0x3000);
  dawn::test::WriteTrap(dump, SaveAreaId::kA, {.villain_id = 4});
  dump[16 * 12 + 5] ^= 1;  // a body byte: the header still passes, the full check not
  EXPECT_FALSE(TrapContents(dump));
  EXPECT_EQ(FigureDisplayName(dump), FindBrightkinInfo(215, 0x3000)->name);
}

// Goes through the whole villain table, so a new row is covered without a change here. The builder
// fills area A and leaves area B as zeros, which cannot be chosen as the newer area.
TEST(MakeTrapFigure, BuildsATrapThatReadsBack) {
  for (const auto& villain : TrapVillains()) {
    const std::uint16_t variant = TrapVariant(villain.trap_toy_id);
    const auto dump = MakeTrapFigure(villain.trap_toy_id, variant, villain, 0);
    ASSERT_TRUE(dump) << villain.name;
    EXPECT_EQ(FigureToyId(*dump), villain.trap_toy_id);
    EXPECT_EQ(FigureVariant(*dump), variant);
    EXPECT_TRUE(PassesFullCheck(ReadSaveArea(*dump, kAreaAFirstBlock)));
    const auto area_b = ReadSaveArea(*dump, kAreaBFirstBlock);
    EXPECT_TRUE(std::all_of(area_b.begin(), area_b.end(), [](auto b) { return b == 0; }));
    const auto hold = TrapContents(*dump);
    ASSERT_TRUE(hold) << villain.name;
    EXPECT_EQ(hold->villain_id, villain.villain_id);
    EXPECT_EQ(hold->variant, villain.variant_flag == 1) << villain.name;
    EXPECT_FALSE(hold->held_flag);
    EXPECT_EQ(FigureDisplayName(*dump), villain.name);
  }
  // Villain 2 belongs to trap 214, so building it into 215 must be refused. The last argument sets
  // the held flag: 0 gave false above, 1 gives true here.
  const auto* villain = FindVillain(2, 0);
  ASSERT_NE(villain, nullptr);
  EXPECT_EQ(villain->trap_toy_id, 214);
  EXPECT_TRUE(TrapContents(*MakeTrapFigure(214, 0x3000, *villain, 1))->held_flag);
  EXPECT_FALSE(MakeTrapFigure(215, 0x3000, *villain, 0)) << "another trap's villain";
  // The villain names toy 221 as its own trap, so the match between villain and trap passes and
  // only the check of the toy id can refuse it.
  const TrapVillain stray{2, "Stray", 221, 0};
  EXPECT_FALSE(MakeTrapFigure(221, 0, stray, 0)) << "no trap toy id";
}

// Finds the expected value by its own walk through the catalogue: the first record of toy 211
// whose variant has 0x30 as its high byte. A toy that is not a trap, such as 12, gets 0.
TEST(TrapVariant, IsTheFirstMouldOfThatTrap) {
  std::uint16_t first_mould = 0;
  for (const auto& record : BrightkinCatalog()) {
    if (record.toy_id == 211 && (record.variant >> 8) == 0x30) {
      first_mould = record.variant;
      break;
    }
  }
  EXPECT_NE(first_mould, 0);
  EXPECT_EQ(TrapVariant(211), first_mould);
  EXPECT_EQ(TrapVariant(12), 0);
  EXPECT_EQ(FindVillain(13, 1)->name, "Bloated Toadstool Tyrant");
  // Villain 14 has no variant form, and the lookup must say so rather than return the plain
  // villain.
  EXPECT_EQ(FindVillain(14, 1), nullptr);
}

}  // namespace
}  // namespace brightkins::portal
