/*
 * Looks up catalogue records and derives facts from them: the character and element of a figure,
 * its kind text, its display name and its other half. Id questions use a hash index or range
 * arithmetic, while character questions reduce names to match keys and look for the longest known
 * character name inside. The index, the key list and the match results are function-local statics
 * built on first use, so no set-up call is needed. After that only the match slots change, and
 * they are atomic.
 */
#include "portal/brightkin_catalog.h"

#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "portal/catalog_tables.h"
#include "portal/trap_contents.h"

namespace brightkins::portal {
namespace {

// Both indexed by toy id minus the first id of the run.
constexpr std::array<int, 10> kShapestoneElements = {1, 3, 8, 6, 5, 4, 2, 7, 10, 9};
// Toy id 683 gives index 3 and element 6, which ElementName turns into "Undead"; the table does
// not follow element order.
constexpr std::uint16_t kFirstShapestoneId = 680;
constexpr std::array<int, 10> kTrapElements = {1, 3, 8, 6, 5, 4, 2, 7, 10, 9};
constexpr std::uint16_t kFirstTrapId = 210;

constexpr std::array<std::string_view, 11> kElementNames = {
    "", "Magic", "Earth", "Water", "Fire", "Tech", "Undead", "Life", "Air", "Light", "Dark"};

struct KindLabelRow {
  std::string_view category;
  std::string_view label;
};

// A category without a row, such as "Items" or "Highcrest", is shown under its own name by
// KindLabel.
constexpr std::array<KindLabelRow, 17> kKindLabels = {{
    {"Cores", "Series 1"},
    {"Minis", "Mini"},
    {"Traps", "Trap"},
    {"Tallhold", "Tallhold"},
    {"Paragors", "Paragor"},
    {"Shiftlings", "Shiftling"},
    {"Variants", "Variant"},
    {"Vehicles", "Vehicle"},
    {"Sidekicks", "Sidekick"},
    {"Glowhearts", "Glowheart"},
    {"Snarewrights", "Snarewright"},
    {"Chase Variants", "Chase"},
    {"Paragor Variants", "Paragor Variant"},
    {"Villain Paragors", "Villain Paragor"},
    {"Vehicle Variants", "Vehicle Variant"},
    {"Villain Variants", "Villain Variant"},
    {"Shapestones", "Shapestone"},
}};

constexpr std::uint16_t kFirstBottomId = 1000;
constexpr std::uint16_t kFirstTopId = 2000;
constexpr std::uint16_t kHalfIdCount = 16;

// The sum is computed as int, so it cannot wrap at 65536. The end is exclusive: first 1000 with
// count 16 covers 1000 to 1015.
bool InRun(std::uint16_t toy_id, std::uint16_t first, std::uint16_t count) {
  return toy_id >= first && toy_id < first + count;
}

// The match keys of the character table, in its order: the menus ask for a
// figure's character every frame, and the table never changes.
const std::vector<std::string>& CharacterMatchKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> built;
    built.reserve(CharacterElementTable().size());
    for (const auto& character : CharacterElementTable()) {
      built.push_back(NameMatchKey(character.name));
    }
    return built;
  }();
  return keys;
}

const CharacterElement* MatchCharacter(const BrightkinInfo& record) {
  // Null here makes ElementOf give 0 for a trap; a trap's element comes from TrapElement instead.
  if (record.category == kUnreleased || record.category == kItems || record.category == kTraps) {
    return nullptr;
  }
  const std::string key = NameMatchKey(record.name);
  const std::span<const CharacterElement> characters = CharacterElementTable();
  const std::vector<std::string>& candidates = CharacterMatchKeys();
  const CharacterElement* best = nullptr;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string& candidate = candidates[i];
    // The strict comparison lets a longer name win over a shorter one, keeps the earlier row on a
    // tie, and stops an empty key from matching every record.
    if (candidate.size() > best_length && candidate.size() <= key.size() &&
        key.find(candidate) != std::string::npos) {
      best = &characters[i];
      best_length = candidate.size();
    }
  }
  return best;
}

// The menus ask for every card in every frame: a catalogue record's character
// is matched once, on first use, and kept; threads that race store the same
// answer.
const CharacterElement* CharacterOf(const BrightkinInfo& record) {
  // Marks a slot as untried. Null cannot do that, because it is the stored answer for a record
  // with no character, which would then be searched again on every call.
  static const CharacterElement kNotMatchedYet{};
  static auto* matched = [] {
    auto* slots = new std::vector<std::atomic<const CharacterElement*>>(BrightkinCatalog().size());
    for (auto& slot : *slots) {
      slot.store(&kNotMatchedYet, std::memory_order_relaxed);
    }
    return slots;
  }();
  const std::span<const BrightkinInfo> catalog = BrightkinCatalog();
  // The slot number is the record's position in the catalogue, so only references into the table
  // have one. A copied record is matched anew each time.
  if (&record < catalog.data() || &record >= catalog.data() + catalog.size()) {
    return MatchCharacter(record);
  }
  std::atomic<const CharacterElement*>& slot =
      (*matched)[static_cast<std::size_t>(&record - catalog.data())];
  const CharacterElement* character = slot.load(std::memory_order_acquire);
  if (character == &kNotMatchedYet) {
    character = MatchCharacter(record);
    slot.store(character, std::memory_order_release);
  }
  return character;
}

std::uint32_t RecordKey(std::uint16_t toy_id, std::uint16_t variant) {
  return std::uint32_t{toy_id} << 16 | variant;
}

// The search resumes behind the inserted text, so a replacement containing from is not replaced
// again. from must not be empty: an empty string is found at every position and the loop would not
// end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

const BrightkinInfo* FindBrightkinInfo(std::uint16_t toy_id, std::uint16_t variant) {
  // Asked for every listed figure file: the first record of each key, looked up
  // by hash rather than along the catalogue.
  static const std::unordered_map<std::uint32_t, const BrightkinInfo*> first_of_key = [] {
    std::unordered_map<std::uint32_t, const BrightkinInfo*> index;
    for (const auto& record : BrightkinCatalog()) {
      // try_emplace leaves an existing entry alone, which is what makes the first record win.
      index.try_emplace(RecordKey(record.toy_id, record.variant), &record);
    }
    return index;
  }();
  const auto found = first_of_key.find(RecordKey(toy_id, variant));
  return found != first_of_key.end() ? found->second : nullptr;
}

std::string FigureDisplayName(const FigureDump& dump) {
  // Villain id 0, or one FindVillain has no entry for, falls through to the trap's own catalogue
  // name.
  if (const auto hold = TrapContents(dump); hold && hold->villain_id != 0) {
    if (const auto* villain = FindVillain(hold->villain_id, hold->variant ? 1 : 0)) {
      return std::string(villain->name);
    }
  }
  if (const auto* record = FindBrightkinInfo(FigureToyId(dump), FigureVariant(dump))) {
    return std::string(record->name);
  }
  return {};
}

int ElementOf(const BrightkinInfo& record) {
  if (record.category == kShapestones) {
    // Computed as int, so an id below 680 turns negative and fails the range test instead of
    // wrapping to a large index.
    const int index = record.toy_id - kFirstShapestoneId;
    return index >= 0 && index < static_cast<int>(kShapestoneElements.size())
               ? kShapestoneElements[static_cast<std::size_t>(index)]
               : 0;
  }
  const auto* character = CharacterOf(record);
  return character != nullptr ? static_cast<int>(character->element) : 0;
}

int TrapElement(const BrightkinInfo& record) {
  if (record.category != kTraps || !InRun(record.toy_id, kFirstTrapId, kTrapElements.size())) {
    return 0;
  }
  return kTrapElements[record.toy_id - kFirstTrapId];
}

std::string_view ElementName(int element) {
  return element >= 1 && element <= 10 ? kElementNames[static_cast<std::size_t>(element)]
                                       : std::string_view{};
}

std::string_view CharacterNameOf(const BrightkinInfo& record) {
  const auto* character = CharacterOf(record);
  return character != nullptr ? character->name : std::string_view{};
}

std::string NameMatchKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    // isalnum and tolower are undefined for negative char values, which UTF-8 bytes can be, hence
    // the cast. With punctuation dropped, "Jo_s" and "Jo's" both become "jos".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      key.push_back(static_cast<char>(std::tolower(byte)));
    }
  }
  return key;
}

std::string KindLabel(const BrightkinInfo& record) {
  constexpr std::string_view kSeriesMark = "(Series ";
  // A series mark in the name outranks the category: "(Series 2)" gives "Series 2". One character
  // is taken, and the length test ensures that there is one.
  if (const auto at = record.name.find(kSeriesMark);
      at != std::string_view::npos && at + kSeriesMark.size() < record.name.size()) {
    return "Series " + std::string(1, record.name[at + kSeriesMark.size()]);
  }
  for (const auto& row : kKindLabels) {
    if (row.category == record.category) {
      return std::string(row.label);
    }
  }
  return std::string(record.category);
}

int HalfKind(const BrightkinInfo& record) {
  if (InRun(record.toy_id, kFirstTopId, kHalfIdCount)) {
    return 1;
  }
  if (InRun(record.toy_id, kFirstBottomId, kHalfIdCount)) {
    return 2;
  }
  return 0;
}

// The halves sit 1000 ids apart, so top 2003 pairs with bottom 1003. The variant must match too;
// without such a record the result is null.
const BrightkinInfo* OtherHalf(const BrightkinInfo& record) {
  switch (HalfKind(record)) {
    case 1:
      return FindBrightkinInfo(static_cast<std::uint16_t>(record.toy_id - 1000), record.variant);
    case 2:
      return FindBrightkinInfo(static_cast<std::uint16_t>(record.toy_id + 1000), record.variant);
    default:
      return nullptr;
  }
}

std::string_view StripHalfSuffix(const BrightkinInfo& record) {
  const std::string_view name = record.name;
  // Five is " Top" plus one character, and eight below is " Bottom" plus one, so a name that is
  // only a suffix stays whole. The result points into the record's own text.
  if (HalfKind(record) == 0 || name.size() < 5) {
    return name;
  }
  if (name.ends_with(" Top")) {
    return name.substr(0, name.size() - 4);
  }
  if (name.size() >= 8 && name.ends_with(" Bottom")) {
    return name.substr(0, name.size() - 7);
  }
  return name;
}

std::string NormaliseName(std::string_view name) {
  std::string text(name);
  ReplaceAll(text, "_s", "'s");
  ReplaceAll(text, "\xE2\x80\x99", "'");
  return text;
}

std::span<const std::string_view> SeriesNames() {
  // Static storage keeps the returned span valid. SeriesOfProgram pairs programs with series by
  // position, so the order matters.
  static constexpr std::string_view kNames[] = {kDawnrise,   kTallhold,  kMixmorph,
                                                kCagewarden, kWheelborn, kDreamforge};
  return kNames;
}

}  // namespace brightkins::portal
