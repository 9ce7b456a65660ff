/*
 * Builds a hat's name, stat bonuses and picture key from the game's string table. A request to the
 * published provider looks in a locked cache first; on a miss BuildHat turns the id into a key,
 * HatText finds the text and ParseHatText takes it apart. Text and stat labels both come through
 * LookupGameText, and a built record is kept for good, so the string table must be loaded before
 * the first request or hats stay without names.
 */
#include "game/hat_data.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/game_text.h"
#include "game/hat_keys.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawnrecomp {
namespace {

// The token is searched for in the text, the name goes into the bonus's "stat:" picture key, and
// the last field is the string table key of its label.
struct Buff {
  std::string_view token;
  std::string_view name;
  std::string_view stats_text_key;
};

// Searched in this order on every line; a line's bonuses follow it.
constexpr std::array<Buff, 4> kBuffs = {{
    {"$ICON_HAT_BUFF_ELEMENT$", "elementalstrength", "StatsElemetal"},
    {"$ICON_HAT_BUFF_ARMOR$", "armor", "StatsArmor"},
    {"$ICON_HAT_BUFF_CRITICAL$", "criticalhit", "StatsCT"},
    {"$ICON_HAT_BUFF_SPEED$", "speed", "StatsSpeed"},
}};

constexpr std::string_view kColourOpen = "&COLOR(";

struct HatCache {
  std::mutex mutex;
  std::unordered_map<std::uint16_t, std::shared_ptr<const brightkins::HatInfo>> hats;
};

// Drops each "&COLOR(...)" up to its first closing bracket, so "&COLOR(1,2,3)Fez" gives "Fez".
// Markup that is not closed stays in the text.
std::string WithoutColourMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kColourOpen)) {
      const std::size_t close = text.find(')', i + kColourOpen.size());
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// The carriage return is taken off the end because lines are split at the newline alone.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && line.front() == ' ') {
    line.remove_prefix(1);
  }
  return line;
}

// The views point into the given text, so it must outlive them; ParseHatText keeps its stripped
// copy in a local for this.
std::vector<std::string_view> NonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    if (!line.empty()) {
      lines.push_back(line);
    }
    if (end == std::string_view::npos) {
      return lines;
    }
    text.remove_prefix(end + 1);
  }
}

bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The integer the text starts with, as C's atoi reads it, held to the int range.
int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capped at each digit so that a long number cannot overflow. The cap is one above INT_MAX
    // because INT_MIN needs that magnitude; the clamp below brings a positive value back to
    // INT_MAX.
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Drops the colon and spaces that end the table's text; a key without text gives an empty label.
std::string StatLabel(std::string_view stats_text_key) {
  std::string label = LookupGameText(stats_text_key).value_or("");
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) {
    label.pop_back();
  }
  return label;
}

// The bonuses of one line. A token's value is read from the end of the nearest
// token before it (or the line's start), so "+3 armor +2 speed" gives 3 and 2.
void AppendBonuses(std::string_view line, std::vector<brightkins::HatBonus>& bonuses) {
  // All tokens are located first, because where one value starts depends on the others. Only a
  // token's first occurrence in the line counts.
  std::array<std::size_t, kBuffs.size()> found{};
  for (std::size_t b = 0; b < kBuffs.size(); ++b) {
    found[b] = line.find(kBuffs[b].token);
  }
  for (std::size_t b = 0; b < kBuffs.size(); ++b) {
    if (found[b] == std::string_view::npos) {
      continue;
    }
    std::size_t start = 0;
    for (std::size_t other = 0; other < kBuffs.size(); ++other) {
      if (found[other] == std::string_view::npos) {
        continue;
      }
      const std::size_t other_end = found[other] + kBuffs[other].token.size();
      // Leaves out the token itself and those after it, so start ends up behind the nearest
      // earlier token. If no number stands there, the value is 0.
      if (other_end <= found[b]) {
        start = std::max(start, other_end);
      }
    }
    bonuses.push_back({StatLabel(kBuffs[b].stats_text_key),
                       static_cast<float>(LeadingInteger(line.substr(start, found[b] - start))),
                       "stat:" + std::string(kBuffs[b].name)});
  }
}

// Tries the exception key, then the key with "_hat", then the bare key: "kettle" asks for
// "Hat_Teapot", "kettle_hat" and "kettle" in turn.
std::optional<std::string> HatText(std::string_view key) {
  for (const HatTextException& row : kHatTextExceptions) {
    if (row.hat_key == key) {
      if (auto text = LookupGameText(row.text_key)) {
        return text;
      }
    }
  }
  if (auto text = LookupGameText(std::string(key) + "_hat")) {
    return text;
  }
  return LookupGameText(key);
}

// Null for an unknown id only. A known hat without text still gets a record, with no name or
// bonuses but with its picture key.
std::shared_ptr<const brightkins::HatInfo> BuildHat(std::uint16_t hat_id) {
  const char* key = HatKey(hat_id);
  if (key == nullptr) {
    return nullptr;
  }
  const std::optional<std::string> text = HatText(key);
  auto hat =
      std::make_shared<brightkins::HatInfo>(text ? ParseHatText(*text) : brightkins::HatInfo{});
  hat->picture_key = std::string("hat:") + key;
  return hat;
}

}  // namespace

const char* HatKey(std::uint16_t hat_id) {
  // Id 0 wraps to 65535 and so fails the range check like an id above 45.
  const auto row = static_cast<std::uint16_t>(hat_id - 1);
  return row < kHatKeys.size() ? kHatKeys[row] : nullptr;
}

brightkins::HatInfo ParseHatText(std::string_view text) {
  brightkins::HatInfo hat;
  const std::string plain = WithoutColourMarkup(text);
  const std::vector<std::string_view> lines = NonEmptyLines(plain);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      hat.name = std::string(lines[i]);
    } else {
      AppendBonuses(lines[i], hat.bonuses);
    }
  }
  return hat;
}

void InstallHats() {
  // Shared with the provider's closure, which keeps the cache alive after this function returns.
  auto cache = std::make_shared<HatCache>();
  brightkins::SetHatProvider(
      [cache](std::uint16_t hat_id) -> std::shared_ptr<const brightkins::HatInfo> {
        // Held for the whole build, so two threads never build one hat twice.
        std::lock_guard lock(cache->mutex);
        const auto found = cache->hats.find(hat_id);
        if (found != cache->hats.end()) {
          return found->second;
        }
        // The null of an unknown id is cached too, so asking again does not build again.
        return cache->hats.emplace(hat_id, BuildHat(hat_id)).first->second;
      });
}

}  // namespace dawnrecomp
