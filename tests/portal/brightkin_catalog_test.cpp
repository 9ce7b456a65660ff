/*
 * Pins the contents of the figure catalogue and the lookup, naming and labelling functions built
 * on it. The data tests walk BrightkinCatalog() from start to end and hold it against the expected
 * tables below, the character table and the trap villains, so an edit to that data usually needs
 * an edit here. The later tests mostly pass hand-made records that need not be in the catalogue,
 * which lets them reach edge cases. Toy id and variant together identify a record, while its name
 * and category strings steer much of what the functions return.
 */
#include "portal/brightkin_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "figure_fixtures.h"
#include "portal/catalog_tables.h"
#include "portal/trap_contents.h"

namespace brightkins::portal {
namespace {

// A stretch of neighbouring records that share series and category. The category alone is no key,
// since Cores occurs in four series and Tallhold is both a series and a category. The defaulted
// comparison lets EXPECT_EQ compare whole vectors of runs.
struct CategoryRun {
  std::string_view series;
  std::string_view category;
  std::size_t count;
  bool operator==(const CategoryRun&) const = default;
};

// The series runs and their category runs, in table order.
const std::vector<CategoryRun> kExpectedRuns = {
    {"Dawnrise", "Cores", 32},
    {"Dawnrise", "Items", 13},
    {"Dawnrise", "Sidekicks", 4},
    {"Dawnrise", "Variants", 5},
    {"Tallhold", "Tallhold", 8},
    {"Tallhold", "Cores", 31},
    {"Tallhold", "Glowhearts", 8},
    {"Tallhold", "Sidekicks", 4},
    {"Tallhold", "Items", 4},
    {"Tallhold", "Variants", 14},
    {"Tallhold", "Chase Variants", 22},
    {"Tallhold", "Unreleased", 1},
    {"Mixmorph", "Shiftlings", 32},
    {"Mixmorph", "Cores", 32},
    {"Mixmorph", "Glowhearts", 8},
    {"Mixmorph", "Items", 9},
    {"Mixmorph", "Variants", 28},
    {"Mixmorph", "Chase Variants", 19},
    {"Mixmorph", "Unreleased", 4},
    {"Cagewarden", "Snarewrights", 18},
    {"Cagewarden", "Cores", 23},
    {"Cagewarden", "Highcrest", 8},
    {"Cagewarden", "Minis", 16},
    {"Cagewarden", "Items", 10},
    {"Cagewarden", "Traps", 60},
    {"Cagewarden", "Variants", 16},
    {"Cagewarden", "Chase Variants", 3},
    {"Cagewarden", "Unreleased", 2},
    {"Wheelborn", "Wheelborn", 20},
    {"Wheelborn", "Vehicles", 20},
    {"Wheelborn", "Items", 4},
    {"Wheelborn", "Highcrest", 6},
    {"Wheelborn", "Variants", 14},
    {"Wheelborn", "Vehicle Variants", 13},
    {"Wheelborn", "Chase Variants", 7},
    {"Wheelborn", "Unreleased", 6},
    {"Dreamforge", "Paragors", 20},
    {"Dreamforge", "Villain Paragors", 11},
    {"Dreamforge", "Shapestones", 30},
    {"Dreamforge", "Items", 7},
    {"Dreamforge", "Paragor Variants", 7},
    {"Dreamforge", "Villain Variants", 6},
    {"Dreamforge", "Chase Variants", 5},
    {"Dreamforge", "Unreleased", 38},
};

// Totals over all series, which have to agree with the runs above: Cores is 32 + 31 + 32 + 23 =
// 118. Together they make 648, the catalogue size, so adding a record means changing its run, its
// total here and that size.
const std::map<std::string_view, std::size_t> kExpectedCategoryTotals = {
    {"Cores", 118},           {"Variants", 77}, {"Traps", 60},      {"Chase Variants", 56},
    {"Unreleased", 51},       {"Items", 47},    {"Shiftlings", 32}, {"Shapestones", 30},
    {"Wheelborn", 20},        {"Vehicles", 20}, {"Paragors", 20},   {"Snarewrights", 18},
    {"Glowhearts", 16},       {"Minis", 16},    {"Highcrest", 14},  {"Vehicle Variants", 13},
    {"Villain Paragors", 11}, {"Sidekicks", 8}, {"Tallhold", 8},    {"Paragor Variants", 7},
    {"Villain Variants", 6},
};

// Trap toy id by villain id, 1 to 46.
const std::vector<std::uint16_t> kTrapOfVillain = {
    217, 214, 213, 215, 218, 219, 216, 212, 211, 220, 217, 212, 217, 211, 213, 211,
    210, 213, 211, 217, 214, 216, 217, 210, 219, 217, 218, 214, 213, 214, 214, 216,
    212, 215, 211, 215, 212, 219, 218, 210, 215, 219, 216, 211, 214, 218};

// Bottoms have ids 1000 to 1015 and tops 2000 to 2015, both ends included. The ranges are written
// out instead of asking HalfKind, so the split-figure test does not check that function against
// itself.
bool IsHalfId(std::uint16_t toy_id) {
  return (toy_id >= 1000 && toy_id <= 1015) || (toy_id >= 2000 && toy_id <= 2015);
}

// Categories for which CharacterNameOf must give an empty string, whatever the name says. Every
// other category has to lead to a character with an element, so a new category without characters
// must be listed here or the character test fails.
bool HasNoCharacter(const BrightkinInfo& record) {
  return record.category == "Items" || record.category == "Traps" ||
         record.category == "Unreleased" || record.category == "Shapestones";
}

// Names become figure-file names: nothing a file system refuses, valid UTF-8.
bool IsSafeFileName(std::string_view name) {
  // The empty name goes first because front() and back() need at least one character. Trailing
  // spaces and dots are refused because Windows drops them, which could turn two names into one
  // file.
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.back() == '.') {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, a byte such as 0xE2 would be negative and count as a control character
    // in the next test, so every accented name would be refused.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || std::string_view("/\\:*?\"<>|").find(name[i]) != std::string_view::npos) {
      return false;
    }
    if (byte >= 0x80) {
      // The lead byte tells the length of the sequence: U+2019 is E2 80 99, and 0xE2 gives 3. A
      // byte from 0x80 to 0xBF can only continue a sequence, so as a lead byte it gets 0 and the
      // name is refused.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
      // Comes before the following bytes are read, so a name cut off in the middle of a character
      // is refused without reading past its end.
      if (length == 0 || i + length > name.size()) {
        return false;
      }
      for (std::size_t k = 1; k < length; ++k) {
        // Continuation bytes have the bits 10 on top: 0x99 & 0xC0 is 0x80, while a plain letter
        // such as 0x73 gives 0x40.
        if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) {
          return false;
        }
      }
      // One less than the length because the loop adds the last step: from E2 at i, two more and
      // then ++i land on the character after 99.
      i += length - 1;
    }
  }
  return true;
}

// Scans the whole catalogue on each call. The cast turns count_if's signed result into an unsigned
// one, to match the unsigned numbers it is compared with.
std::size_t CountIf(auto predicate) {
  const auto catalog = BrightkinCatalog();
  return static_cast<std::size_t>(std::count_if(catalog.begin(), catalog.end(), predicate));
}

// Every count, run order and naming convention the rest of the program relies on.
TEST(BrightkinCatalogData, MeetsEveryCountAndConvention) {
  const auto catalog = BrightkinCatalog();
  ASSERT_EQ(catalog.size(), 648u);

  std::vector<CategoryRun> runs;
  std::map<std::string_view, std::size_t> category_totals;
  for (const auto& record : catalog) {
    // A run starts whenever series or category differs from the record before. A category that
    // turns up again later in its series makes a second run, so a misplaced record fails the
    // comparison even when every total is right.
    if (runs.empty() || runs.back().series != record.series ||
        runs.back().category != record.category) {
      runs.push_back({record.series, record.category, 0});
    }
    ++runs.back().count;
    ++category_totals[record.category];
  }
  EXPECT_EQ(runs, kExpectedRuns);
  EXPECT_EQ(category_totals, kExpectedCategoryTotals);

  // Two records with one name would share a figure file, so names must be unique. Of the numbers
  // only the pair has to be, since variants of a figure share its toy id.
  std::set<std::string_view> names;
  std::set<std::pair<std::uint16_t, std::uint16_t>> ids;
  for (const auto& record : catalog) {
    EXPECT_TRUE(names.insert(record.name).second) << "name twice: " << record.name;
    EXPECT_TRUE(ids.insert({record.toy_id, record.variant}).second) << record.name;
    EXPECT_LT(record.toy_id, 4000) << record.name;
    EXPECT_TRUE(IsSafeFileName(record.name)) << record.name;
  }

  // Zero is a real toy id and a real variant, not a mark for "no figure". FigureDisplayName is
  // expected to give a default FigureDump the name of this record.
  const auto& first = *FindBrightkinInfo(0, 0);
  EXPECT_EQ(first.series, "Dawnrise");
  EXPECT_EQ(first.category, "Cores");

  // The mark " (Series 3)" is 11 characters long, so its first 9 start at size - 11 and the digit
  // sits at size - 2. The size test keeps the subtraction from wrapping round and asks for at
  // least one character before the mark. Series 1 is never written out; KindLabel gives it to
  // Cores without a mark.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              const auto n = r.name;
              return r.category == "Cores" && n.size() > 11 && n.ends_with(")") &&
                     n.substr(n.size() - 11, 9) == " (Series " &&
                     std::string_view("234").find(n[n.size() - 2]) != std::string_view::npos;
            }),
            44u);
  // Each record counted above is counted here too, so equal counts prove that the mark occurs
  // nowhere else, neither in another category nor in the middle of a name.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.name.find("(Series ") != std::string_view::npos;
            }),
            44u)
      << "the series mark appears on those Cores only";

  EXPECT_EQ(
      CountIf([](const BrightkinInfo& r) { return r.name.find("_s") != std::string_view::npos; }),
      16u);
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.name.find("\u2019") != std::string_view::npos;
            }),
            2u);
  // These 31 records share one variant, so only the toy id tells them apart.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.category == "Unreleased" && r.variant == 991;
            }),
            31u);

  EXPECT_EQ(CountIf([](const BrightkinInfo& r) { return r.toy_id >= 210 && r.toy_id <= 220; }), 60u)
      << "only traps use the trap toy ids";
  // The shift leaves the upper byte of the variant, so 0x3000 gives 0x30. Four of the 60 records
  // above miss this pattern, so the upper byte alone does not find everything on these ids.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.category == "Traps" && r.toy_id >= 210 && r.toy_id <= 220 &&
                     (r.variant >> 8) == 0x30;
            }),
            56u);
  for (std::uint16_t trap = 210; trap <= 220; ++trap) {
    EXPECT_NE(TrapVariant(trap), 0) << "trap " << trap << " needs a mould for new traps";
  }

  // 29 on ids 680 to 689 and one on 661 make up the 30 of the category. ElementOf gives the one on
  // 661 no element.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.category == "Shapestones" && r.toy_id >= 680 && r.toy_id <= 689;
            }),
            29u);
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) {
              return r.category == "Shapestones" && r.toy_id == 661;
            }),
            1u);
}

// Works both ways: a record outside the half ids must not carry a half's suffix, and one inside
// must have the right suffix and a partner. The partners have to agree on variant, bare name and
// character.
TEST(BrightkinCatalogData, SplitFiguresComeInMatchingHalves) {
  for (const auto& record : BrightkinCatalog()) {
    const bool bottom_name = record.name.ends_with(" Bottom");
    const bool top_name = record.name.ends_with(" Top");
    if (!IsHalfId(record.toy_id)) {
      EXPECT_FALSE(bottom_name || top_name) << record.name;
      EXPECT_NE(record.category, "Shiftlings") << record.name;
      continue;
    }
    EXPECT_EQ(record.series, "Mixmorph") << record.name;
    EXPECT_TRUE(record.category == "Shiftlings" || record.category == "Variants" ||
                record.category == "Chase Variants")
        << record.name;
    EXPECT_TRUE(HalfKind(record) == 2 ? bottom_name : top_name) << record.name;
    const auto* other = OtherHalf(record);
    ASSERT_NE(other, nullptr) << record.name;
    EXPECT_EQ(other->variant, record.variant);
    // Compares addresses, not contents, so OtherHalf has to return a pointer into the catalogue's
    // own storage; a pointer to an equal copy would fail.
    EXPECT_EQ(OtherHalf(*other), &record);
    EXPECT_EQ(StripHalfSuffix(*other), StripHalfSuffix(record));
    EXPECT_EQ(CharacterNameOf(*other), CharacterNameOf(record)) << record.name;
    // Shiftlings must carry exactly the character's name before the suffix. Halves in the variant
    // categories may have more words, so there it is enough that both find the same character.
    if (record.category == "Shiftlings") {
      EXPECT_EQ(CharacterNameOf(record), StripHalfSuffix(record)) << "halves name their figure";
    }
  }
  // Equals the 16 bottom ids plus the 16 top ids, and shows that the loop above did meet split
  // figures.
  EXPECT_EQ(CountIf([](const BrightkinInfo& r) { return r.category == "Shiftlings"; }), 32u);
}

// Checks the link from both ends. Each character must be found in the catalogue, by its exact name
// or inside the name of a split figure or mini; then each record that should have a character must
// find one, the same for all records with its toy id.
TEST(BrightkinCatalogData, EveryCharacterFigureFindsItsCharacter) {
  const auto characters = CharacterElementTable();
  ASSERT_EQ(characters.size(), 193u);
  std::set<std::string_view> catalogue_names;
  for (const auto& record : BrightkinCatalog()) {
    catalogue_names.insert(record.name);
  }
  std::set<std::string> keys;
  std::size_t in_catalogue = 0;
  for (const auto& character : characters) {
    // 1 to 10 are the valid elements. ElementOf uses 0 for none, and ElementName gives an empty
    // string for 0 and for 11.
    EXPECT_GE(character.element, 1u) << character.name;
    EXPECT_LE(character.element, 10u) << character.name;
    // Tested on the key because searches compare keys: two characters that differ only in
    // capitals, spaces or punctuation could not be told apart.
    EXPECT_TRUE(keys.insert(NameMatchKey(character.name)).second) << character.name;
    if (catalogue_names.contains(character.name)) {
      ++in_catalogue;
      continue;
    }
    // The others are the base names of split figures and minis.
    const std::string key = NameMatchKey(character.name);
    // A contained key is enough, as that of "Nibble" lies within that of "Nibblet".
    EXPECT_EQ(CountIf([&](const BrightkinInfo& r) {
                return (r.category == "Shiftlings" || r.category == "Minis") &&
                       NameMatchKey(r.name).find(key) != std::string::npos;
              }) > 0,
              true)
        << character.name;
  }
  // Leaves 193 - 170 = 23 characters that depend on the partial match above.
  EXPECT_EQ(in_catalogue, 170u);

  // Every release of a character (variants, re-releases, editions) shares its toy
  // id and finds the same character.
  std::map<std::uint16_t, std::string_view> character_of_toy;
  for (const auto& record : BrightkinCatalog()) {
    if (HasNoCharacter(record)) {
      EXPECT_EQ(CharacterNameOf(record), "") << record.name;
      continue;
    }
    const auto character = CharacterNameOf(record);
    EXPECT_FALSE(character.empty()) << record.name;
    EXPECT_NE(ElementOf(record), 0) << record.name;
    // emplace keeps an existing entry, so the first record with a toy id sets the character and
    // each later one is compared with it.
    const auto [known, fresh] = character_of_toy.emplace(record.toy_id, character);
    EXPECT_TRUE(fresh || known->second == character)
        << record.name << " finds " << character << ", its toy id " << known->second;
  }
}

// Expects the villains in id order, each plain one before its variant. Six ids have a variant,
// which makes 46 + 6 = 52 entries and shifts what follows: villain 13 is at index 12, its variant
// at 13 and villain 14 at 14. So id - 1 is no index into this table.
TEST(BrightkinCatalogData, VillainsFollowTheirTraps) {
  const auto villains = TrapVillains();
  ASSERT_EQ(villains.size(), 52u);
  const std::set<int> doubled = {13, 16, 21, 23, 25, 32};
  std::set<std::string_view> names;
  std::size_t index = 0;
  for (int id = 1; id <= 46; ++id) {
    for (int flag = 0; flag <= (doubled.contains(id) ? 1 : 0); ++flag) {
      ASSERT_LT(index, villains.size());
      const auto& villain = villains[index++];
      EXPECT_EQ(villain.villain_id, id);
      EXPECT_EQ(villain.variant_flag, flag) << villain.name;
      // Ids start at 1 and the vector at 0, so villain 13 reads entry 12, trap 217. A variant
      // shares the trap of its plain villain.
      EXPECT_EQ(villain.trap_toy_id, kTrapOfVillain[static_cast<std::size_t>(id - 1)])
          << villain.name;
      EXPECT_TRUE(names.insert(villain.name).second) << villain.name;
      EXPECT_TRUE(IsSafeFileName(villain.name)) << villain.name;
    }
  }
}

// Both numbers have to match. A listed toy id with an unknown variant gives null and not a near
// match, so callers need a null check even for known figures.
TEST(BrightkinCatalog, FindsRecordsByBothNumbers) {
  const auto* record = FindBrightkinInfo(12, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(FindBrightkinInfo(12, 0x7777), nullptr) << "known toy id, unknown variant";
  EXPECT_EQ(FindBrightkinInfo(3999, 0), nullptr);
}

// The braces of a record fill toy id, variant, name, series and category in that order. The last
// three are all text, so two swapped strings still compile.
struct LabelCase {
  BrightkinInfo record;
  std::string label;
};

// Most labels are the category in the singular, but Items stays plural and Chase Variants becomes
// Chase. Cores take their number from the mark in the name, or Series 1 without a complete one:
// "Odd (Series " stops right where the digit would be.
TEST(BrightkinCatalog, KindLabels) {
  const std::vector<LabelCase> cases = {
      {{0, 0x1300, "Runewhistle (Series 3)", "Mixmorph", "Cores"}, "Series 3"},
      {{0, 0, "Runewhistle", "Dawnrise", "Cores"}, "Series 1"},
      {{0, 0, "Odd (Series ", "Dawnrise", "Cores"}, "Series 1"},
      {{230, 0, "Hourglass of Dawn", "Dawnrise", "Items"}, "Items"},
      {{500, 0, "x", "Cagewarden", "Minis"}, "Mini"},
      {{210, 0, "x", "Cagewarden", "Traps"}, "Trap"},
      {{100, 0, "x", "Tallhold", "Tallhold"}, "Tallhold"},
      {{700, 0, "x", "Dreamforge", "Paragors"}, "Paragor"},
      {{1000, 0, "x", "Mixmorph", "Shiftlings"}, "Shiftling"},
      {{1, 1, "x", "Dawnrise", "Variants"}, "Variant"},
      {{3100, 0, "x", "Wheelborn", "Vehicles"}, "Vehicle"},
      {{150, 0, "x", "Dawnrise", "Sidekicks"}, "Sidekick"},
      {{124, 0, "x", "Tallhold", "Glowhearts"}, "Glowheart"},
      {{400, 0, "x", "Cagewarden", "Snarewrights"}, "Snarewright"},
      {{1, 2, "x", "Tallhold", "Chase Variants"}, "Chase"},
      {{700, 1, "x", "Dreamforge", "Paragor Variants"}, "Paragor Variant"},
      {{720, 0, "x", "Dreamforge", "Villain Paragors"}, "Villain Paragor"},
      {{3100, 1, "x", "Wheelborn", "Vehicle Variants"}, "Vehicle Variant"},
      {{720, 1, "x", "Dreamforge", "Villain Variants"}, "Villain Variant"},
      {{680, 0, "x", "Dreamforge", "Shapestones"}, "Shapestone"},
      {{1, 0, "x", "Dreamforge", "Unreleased"}, "Unreleased"},
      {{1, 0, "x", "Cagewarden", "Highcrest"}, "Highcrest"},
      {{3000, 0, "x", "Wheelborn", "Wheelborn"}, "Wheelborn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindLabel(c.record), c.label) << c.record.name << " / " << c.record.category;
  }
}

// Two expectations, because ElementOf gives 0 for a trap and its element comes from TrapElement
// instead. In both, 0 means none.
struct ElementCase {
  BrightkinInfo record;
  int element;
  int trap_element;
};

// Shapestone elements do not simply count up with the id: 680 gives 1, but 688 gives 10 and 689
// gives 9, so id - 679 would swap the last two. The category matters as much as the id or name: an
// Items record on trap id 212 has no trap element, and an Unreleased "Emberfang" has no element.
TEST(BrightkinCatalog, ElementsOfShapestonesTrapsAndCharacters) {
  const std::vector<ElementCase> cases = {
      {{661, 0, "x", "Dreamforge", "Shapestones"}, 0, 0},
      {{680, 0, "x", "Dreamforge", "Shapestones"}, 1, 0},
      {{688, 0, "x", "Dreamforge", "Shapestones"}, 10, 0},
      {{689, 0, "x", "Dreamforge", "Shapestones"}, 9, 0},
      {{210, 0x3000, "x", "Cagewarden", "Traps"}, 0, 1},
      {{212, 0x3000, "x", "Cagewarden", "Traps"}, 0, 8},
      {{219, 0x3000, "x", "Cagewarden", "Traps"}, 0, 9},
      {{220, 0x3000, "x", "Cagewarden", "Traps"}, 0, 0},
      {{212, 0, "Emberfang", "Dawnrise", "Items"}, 0, 0},
      {{12, 0, "Emberfang", "Dawnrise", "Cores"}, 4, 0},
      {{12, 0x2101, "Gilded Emberfang", "Dawnrise", "Variants"}, 4, 0},
      {{12, 0, "Emberfang", "Dawnrise", "Unreleased"}, 0, 0},
      {{1, 0, "Nobody Known", "Dawnrise", "Cores"}, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ElementOf(c.record), c.element) << c.record.toy_id << " " << c.record.name;
    EXPECT_EQ(TrapElement(c.record), c.trap_element) << c.record.toy_id << " " << c.record.name;
  }
  EXPECT_EQ(ElementName(0), "");
  EXPECT_EQ(ElementName(1), "Magic");
  EXPECT_EQ(ElementName(6), "Undead");
  EXPECT_EQ(ElementName(10), "Dark");
  EXPECT_EQ(ElementName(11), "");
}

// The character's name may stand at the end, as in "Radiant Emberfang", or at the start, as in
// "Glimmergear_s Coach". Length has to decide when one character's name lies inside another's, or
// the shorter one could win.
TEST(BrightkinCatalog, TheLongestContainedCharacterNameWins) {
  EXPECT_EQ(CharacterNameOf({12, 0x4301, "Radiant Emberfang", "Mixmorph", "Chase Variants"}),
            "Emberfang");
  EXPECT_EQ(CharacterNameOf({500, 0, "Nibblet", "Cagewarden", "Minis"}), "Nibble");
  EXPECT_EQ(CharacterNameOf({3100, 0, "Glimmergear_s Coach", "Wheelborn", "Vehicles"}),
            "Glimmergear");
  EXPECT_EQ(CharacterNameOf({1, 0, "Traps", "Cagewarden", "Traps"}), "");
  // Capitals, the space, the hyphen and all three bytes of the curly apostrophe go, but the digit
  // stays, so names that differ by a number keep separate keys.
  EXPECT_EQ(NameMatchKey("Keeper\u2019s Lock-Box 2"), "keeperslockbox2");
}

TEST(BrightkinCatalog, SplitHalves) {
  // The toy id decides, not the name. 1016 is one past the last bottom id, so the record is no
  // half and keeps its " Bottom", just as "Spinning Top" on id 5 keeps its last word.
  const BrightkinInfo not_a_half{1016, 0, "Something Bottom", "Mixmorph", "Variants"};
  EXPECT_EQ(HalfKind(not_a_half), 0);
  EXPECT_EQ(OtherHalf(not_a_half), nullptr);
  EXPECT_EQ(StripHalfSuffix(not_a_half), "Something Bottom");
  const BrightkinInfo low_top{5, 0, "Spinning Top", "Dawnrise", "Cores"};
  EXPECT_EQ(StripHalfSuffix(low_top), "Spinning Top");

  const auto* bottom = FindBrightkinInfo(1007, 0);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(HalfKind(*bottom), 2);
  const auto* top = OtherHalf(*bottom);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->toy_id, 2007);
  EXPECT_EQ(HalfKind(*top), 1);
  // A valid top id does not guarantee a partner: the catalogue has no bottom 1009 with this
  // variant, so callers must expect null.
  EXPECT_EQ(OtherHalf({2009, 0x7777, "Uncatalogued Top", "Mixmorph", "Variants"}), nullptr);
  EXPECT_EQ(StripHalfSuffix({2001, 0, " Top", "Mixmorph", "Variants"}), " Top")
      << "too short to lose its suffix";
}

// Every "_s" is replaced, not just the first, and only the underscore right before the s changes:
// "__s" keeps its first one and becomes "_'s".
TEST(BrightkinCatalog, NormalisedNames) {
  EXPECT_EQ(NormaliseName("Torque_s Hauler_s Hitch"), "Torque's Hauler's Hitch");
  EXPECT_EQ(NormaliseName("Keeper\u2019s Lockbox"), "Keeper's Lockbox");
  EXPECT_EQ(NormaliseName("Emberfang"), "Emberfang");
  EXPECT_EQ(NormaliseName("__s"), "_'s");
}

// A trap is named after the villain stored in it, so one dump changes its name with each
// WriteTrap. Villain 13 is one of the six ids with a variant, so the flag alone switches between
// its two names. 99 is beyond 46, the last villain id, and a figure missing from the catalogue
// gets an empty name.
TEST(FigureDisplayName, NamesFiguresTrapsAndTheirVillains) {
  EXPECT_EQ(FigureDisplayName(FigureDump{}), FindBrightkinInfo(0, 0)->name);
  EXPECT_EQ(FigureDisplayName(dawn::test::FixtureFigure(3999, 1)), "");

  auto trap = dawn::test::FixtureFigure(217, TrapVariant(217));
  EXPECT_EQ(FigureDisplayName(trap), FindBrightkinInfo(217, TrapVariant(217))->name)
      << "an empty trap is named after itself";
  dawn::test::WriteTrap(trap, dawn::test::SaveAreaId::kA, {.villain_id = 13, .variant = true});
  EXPECT_EQ(FigureDisplayName(trap), "Bloated Toadstool Tyrant");
  dawn::test::WriteTrap(trap, dawn::test::SaveAreaId::kA, {.villain_id = 13});
  EXPECT_EQ(FigureDisplayName(trap), "Toadstool Tyrant");
  dawn::test::WriteTrap(trap, dawn::test::SaveAreaId::kA, {.villain_id = 99});
  EXPECT_EQ(FigureDisplayName(trap), FindBrightkinInfo(217, TrapVariant(217))->name)
      << "an unknown villain falls back to the trap's name";
}

}  // namespace
}  // namespace brightkins::portal
