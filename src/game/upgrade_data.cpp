/*
 * Builds the upgrade record of a character from its game texts and serves it to the menus. A
 * request turns the toy id into a row, the row into a text key, and the key plus menu language
 * into a cache entry, built on first use. A record lists its groups in the order attacks, basic
 * upgrades, two paths, last upgrade. Upgrade texts are numbered 00 to 03 for the basic ones, 04 to
 * 09 for the paths and 10 for the last. Finished records are const and shared, so callers can read
 * them without the cache's lock.
 */
#include "game/upgrade_data.h"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "game/character_keys.h"
#include "game/game_text.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawnrecomp {
namespace {

using brightkins::FigureUpgrades;
using brightkins::UpgradeGroup;
using brightkins::UpgradeInfo;

struct IconWord {
  std::string_view icon;
  std::string_view english;
  std::string_view german;
};

// These must match the whole markup, closing bracket included. PlainText tries them before
// kMarkupOpenings, whose "&ICON(" would otherwise remove them without leaving a word.
constexpr std::array<IconWord, 3> kIconWords = {{
    {"&ICON(0,ICON_ENTER)", "Attack 1", "Angriff 1"},
    {"&ICON(0,ICON_HATK)", "Attack 2", "Angriff 2"},
    {"&ICON(0,ICON_UNDO)", "Attack 3", "Angriff 3"},
}};

constexpr std::array<std::string_view, 2> kMarkupOpenings = {"&COLOR(", "&ICON("};

// Costs and flag bits go by position: basic upgrade i costs kBasicCosts[i] and has bit 2 + i, so
// bits 2 to 5. Path upgrades take 6 to 8, the last one 9, and the other-path bits are 11 to 13.
// Lengthening a cost table would run into the next range of bits and of text numbers.
constexpr std::array<std::int32_t, 4> kBasicCosts = {500, 700, 900, 1200};
constexpr std::int32_t kFirstBasicFlagBit = 2;
constexpr std::array<std::int32_t, 3> kPathCosts = {1700, 2200, 3000};
constexpr std::int32_t kFirstPathFlagBit = 6;
constexpr std::int32_t kFirstOtherPathFlagBit = 11;
constexpr std::int32_t kLastCost = 4000;
constexpr std::int32_t kLastFlagBit = 9;

// Figures of the later toy line carry their character's number from 400 on.
constexpr std::uint16_t kLaterToyBase = 400;
constexpr std::uint16_t kLaterToyCount = 100;
// Row 28 is the character of row 16, and shares its pictures.
constexpr unsigned kSharedCharacterRow = 28;
// Replaces the row in picture names only; the texts still come from row 28's own key.
constexpr unsigned kSharedCharacterPictureRow = 16;

// The mutex guards the map. Entries are added and not removed, so it holds at most one record per
// text key and language.
struct UpgradesCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const FigureUpgrades>> records;
};

std::string TwoDigits(int number) {
  return (number < 10 ? "0" : "") + std::to_string(number);
}

// Pads to three digits, so 16 becomes "016". The size test keeps the unsigned subtraction from
// wrapping for longer numbers, which stay as they are.
std::string ThreeDigits(unsigned number) {
  const std::string digits = std::to_string(number);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// Number 4 reads the texts key + "Up04" and key + "Up04_Des". A missing text leaves its field
// empty and the entry is still returned; cost, bits and picture are for the caller to fill in.
UpgradeInfo UpgradeEntry(const std::string& key, int number, bool german) {
  const std::string text_key = key + "Up" + TwoDigits(number);
  UpgradeInfo entry;
  entry.name = PlainGameText(text_key, german);
  entry.description = PlainGameText(text_key + "_Des", german);
  return entry;
}

void AddAttacks(FigureUpgrades& record, const std::string& key, unsigned n, bool german) {
  UpgradeGroup group;
  group.kind = brightkins::kUpgradeKindAttacks;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kAttacks = {{
      {"Pri", "primary"},
      {"Sec", "secondary"},
  }};
  for (const auto& [suffix, pose] : kAttacks) {
    UpgradeInfo entry;
    entry.name = PlainGameText(key + std::string(suffix), german);
    // An attack without a name is left out, and with neither name the whole group is. The basic
    // group is then first in the record, so a group's position does not tell its kind.
    if (entry.name.empty()) {
      continue;
    }
    entry.description = PlainGameText(key + std::string(suffix) + "_Des", german);
    entry.picture = "pose:" + std::to_string(n) + ":" + std::string(pose);
    group.upgrades.push_back(std::move(entry));
  }
  if (!group.upgrades.empty()) {
    record.groups.push_back(std::move(group));
  }
}

void AddBasicUpgrades(FigureUpgrades& record, const std::string& key, unsigned n, bool german) {
  UpgradeGroup group;
  group.kind = brightkins::kUpgradeKindBasic;
  for (int i = 0; i < static_cast<int>(kBasicCosts.size()); ++i) {
    UpgradeInfo entry = UpgradeEntry(key, i, german);
    entry.cost = kBasicCosts[i];
    entry.flag_bit = kFirstBasicFlagBit + i;
    // Texts count from 0 but pose names from 1: the entry with text "Up00" shows "up1".
    entry.picture = "pose:" + std::to_string(n) + ":up" + std::to_string(i + 1);
    group.upgrades.push_back(std::move(entry));
  }
  record.groups.push_back(std::move(group));
}

void AddPaths(FigureUpgrades& record, const std::string& key, unsigned n, bool german) {
  for (int j = 0; j < 2; ++j) {
    UpgradeGroup group;
    group.kind = brightkins::kUpgradeKindPath;
    const std::string path_key = key + "Path" + std::to_string(j + 1);
    group.name = PlainGameText(path_key, german);
    group.description = PlainGameText(path_key + "_Des", german);
    for (int k = 0; k < static_cast<int>(kPathCosts.size()); ++k) {
      // Three texts per path, after the four basic ones. For j = 1 and k = 2 the number is 4 + 3 +
      // 2 = 9, with cost 3000, bit 8, other-path bit 13 and a picture ending in ":1:2".
      UpgradeInfo entry = UpgradeEntry(key, 4 + 3 * j + k, german);
      entry.cost = kPathCosts[k];
      // The bits depend on k alone, so both paths' entries carry the same pair.
      entry.flag_bit = kFirstPathFlagBit + k;
      entry.other_path_flag_bit = kFirstOtherPathFlagBit + k;
      entry.picture =
          "path:" + std::to_string(n) + ":" + std::to_string(j) + ":" + std::to_string(k);
      group.upgrades.push_back(std::move(entry));
    }
    record.groups.push_back(std::move(group));
  }
}

void AddLastUpgrade(FigureUpgrades& record, const std::string& key, unsigned n, bool german) {
  UpgradeGroup group;
  group.kind = brightkins::kUpgradeKindLast;
  UpgradeInfo entry = UpgradeEntry(key, 10, german);
  entry.cost = kLastCost;
  entry.flag_bit = kLastFlagBit;
  entry.picture = "upgrade:" + ThreeDigits(n);
  group.upgrades.push_back(std::move(entry));
  record.groups.push_back(std::move(group));
}

std::shared_ptr<const FigureUpgrades> BuildUpgrades(const std::string& key, unsigned row,
                                                    bool german) {
  const unsigned n = row == kSharedCharacterRow ? kSharedCharacterPictureRow : row;
  auto record = std::make_shared<FigureUpgrades>();
  AddAttacks(*record, key, n, german);
  AddBasicUpgrades(*record, key, n, german);
  AddPaths(*record, key, n, german);
  AddLastUpgrade(*record, key, n, german);
  return record;
}

std::optional<unsigned> CharacterRow(std::uint16_t toy_id) {
  // The cast wraps ids below 400 to large values, so one comparison tests both ends of 400 to 499.
  // Toy 416 gives row 16; toy 5 gives 65141, fails the test and stays row 5.
  const auto later = static_cast<std::uint16_t>(toy_id - kLaterToyBase);
  const unsigned row = later < kLaterToyCount ? later : toy_id;
  if (row >= kCharacterTextKeys.size()) {
    return std::nullopt;
  }
  return row;
}

std::shared_ptr<const FigureUpgrades> ProvideUpgrades(UpgradesCache& cache,
                                                      const std::function<bool()>& german_menus,
                                                      std::uint16_t toy_id) {
  const std::optional<unsigned> row = CharacterRow(toy_id);
  if (!row) {
    return nullptr;
  }
  const std::string key = kCharacterTextKeys[*row];
  // Characters without upgrade texts are not cached: asked again each time.
  if (!LookupGameText(key + "Up00")) {
    return nullptr;
  }
  // Asked on each request, so a language change takes effect at the next one. Without a callback
  // the texts are English.
  const bool german = german_menus && german_menus();
  const std::string cache_key = key + (german ? "|de" : "|en");
  // Held while the record is built, so simultaneous requests cannot build it twice. The mutex is
  // not recursive: nothing called by BuildUpgrades may request upgrades on the same thread.
  std::lock_guard lock(cache.mutex);
  const auto found = cache.records.find(cache_key);
  if (found != cache.records.end()) {
    return found->second;
  }
  return cache.records.emplace(cache_key, BuildUpgrades(key, *row, german)).first->second;
}

}  // namespace

// Goes through the text once, at each position replacing a known icon, skipping other markup or
// copying one character. In English "&COLOR(1)Hit &ICON(0,ICON_ENTER)" becomes "Hit Attack 1".
std::string PlainText(std::string_view game_text, bool german) {
  std::string out;
  out.reserve(game_text.size());
  for (std::size_t i = 0; i < game_text.size();) {
    const std::string_view rest = game_text.substr(i);
    bool replaced = false;
    for (const IconWord& word : kIconWords) {
      if (rest.starts_with(word.icon)) {
        out += german ? word.german : word.english;
        i += word.icon.size();
        replaced = true;
        break;
      }
    }
    if (replaced) {
      continue;
    }
    std::size_t close = std::string_view::npos;
    for (const std::string_view opening : kMarkupOpenings) {
      if (rest.starts_with(opening)) {
        // Markup ends at the first closing bracket. Without one, close stays npos and the text is
        // copied unchanged, character by character.
        close = rest.find(')', opening.size());
        break;
      }
    }
    if (close != std::string_view::npos) {
      i += close + 1;
      continue;
    }
    out.push_back(game_text[i]);
    ++i;
  }
  return out;
}

std::string PlainGameText(std::string_view key, bool german) {
  const std::optional<std::string> text = LookupGameText(key);
  return text ? PlainText(*text, german) : std::string();
}

void InstallUpgrades(std::function<bool()> menus_speak_german) {
  // The provider is stored as a copyable function but a mutex cannot be copied, so the cache sits
  // behind a shared pointer that every copy uses. The variant is ignored: all variants of a toy
  // get the same record.
  auto cache = std::make_shared<UpgradesCache>();
  brightkins::SetUpgradesProvider([cache, german_menus = std::move(menus_speak_german)](
                                      std::uint16_t toy_id, std::uint16_t /*variant*/) {
    return ProvideUpgrades(*cache, german_menus, toy_id);
  });
}

}  // namespace dawnrecomp
