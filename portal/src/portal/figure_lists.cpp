#include "portal/figure_lists.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <type_traits>

#include "portal/brightkin_catalog.h"
#include "portal/figure_file.h"
#include "portal/figure_file_io.h"
#include "rex/logging.h"

namespace brightkins::portal {
namespace {

constexpr int kUnknownSeries = 999;

const std::map<std::string, int, std::less<>>& SeriesPlaces() {
  static const std::map<std::string, int, std::less<>> places = [] {
    std::map<std::string, int, std::less<>> by_name;
    int place = 0;
    for (const std::string_view name : SeriesNames()) {
      by_name.emplace(std::string(name), ++place);
    }
    return by_name;
  }();
  return places;
}

// ASCII letters only, as the C locale's tolower, without its call per char.
char LoweredChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void AppendLowered(std::string& to, std::string_view text) {
  const std::size_t from = to.size();
  to.resize(from + text.size());
  std::transform(text.begin(), text.end(), to.begin() + static_cast<std::ptrdiff_t>(from),
                 LoweredChar);
}

std::string Lowered(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  AppendLowered(lowered, text);
  return lowered;
}

// The sort key of an entry, worked out once per entry rather than per comparison.
struct SortKey {
  int series;
  std::string folder;
  std::string stem;

  static SortKey Of(const FigureDumpEntry& entry) {
    return {SeriesOrder(entry.game_folder), Lowered(entry.game_folder), Lowered(entry.file_stem)};
  }
  bool operator<(const SortKey& other) const {
    return std::tie(series, folder, stem) < std::tie(other.series, other.folder, other.stem);
  }
};

// Names are kept as UTF-8 whatever the platform's own form of a path is.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The lists are made again and again while a menu is open: a file that does not
// load is named once per process, not at every listing.
void WarnOnceAbout(const std::filesystem::path& path, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> warned;
  std::lock_guard lock(mutex);
  if (warned.insert(path).second) {
    REXLOG_WARN("core", "Figures: '{}' is listed but cannot be placed: {}", Utf8(path), why);
  }
}

using Char = std::filesystem::path::value_type;
using NativeView = std::basic_string_view<Char>;
// Tested char by char: searching for either separator costs a library call per
// char of the path, for every listed file.
constexpr bool IsSeparator(Char c) {
  return c == '/' || c == std::filesystem::path::preferred_separator;
}

// A part of a path's own text as UTF-8; where that text is UTF-8 already, with
// no path made for it (the listing does this for every file). A template, so
// that only the branch of this system's path character is built.
template <typename PathChar>
std::string Utf8(std::basic_string_view<PathChar> text) {
  if constexpr (std::is_same_v<PathChar, char>) {
    return std::string(text);
  } else {
    return Utf8(std::filesystem::path(text));
  }
}

// The first folder below the listed one, taken from the walk's own path text, so
// that a linked file is grouped where the link lies, not where it points.
std::string GameFolderOf(const std::filesystem::path& file, std::size_t folder_length, int depth) {
  if (depth == 0) {
    return {};
  }
  NativeView rest(file.native());
  rest.remove_prefix(std::min(folder_length, rest.size()));
  rest.remove_prefix(static_cast<std::size_t>(
      std::find_if_not(rest.begin(), rest.end(), IsSeparator) - rest.begin()));
  return Utf8(
      rest.substr(0, static_cast<std::size_t>(std::find_if(rest.begin(), rest.end(), IsSeparator) -
                                              rest.begin())));
}

// The stem of a listed file, whose name ends in a five-letter ".dump" in some
// case.
std::string StemOf(const std::filesystem::path& file) {
  constexpr std::size_t kExtensionLength = 5;
  NativeView name(file.native());
  name.remove_prefix(static_cast<std::size_t>(
      std::find_if(name.rbegin(), name.rend(), IsSeparator).base() - name.begin()));
  name.remove_suffix(std::min(kExtensionLength, name.size()));
  return Utf8(name);
}

// The place of every entry's folder in the listing's order of folders. Folders
// that order alike (the same series place and lowered name) share a place, so
// that their files then order by stem alone.
std::vector<int> FolderPlaces(const std::vector<FigureDumpEntry>& entries) {
  std::map<std::string_view, std::pair<int, std::string>> keys;
  for (const FigureDumpEntry& entry : entries) {
    if (!keys.contains(entry.game_folder)) {
      keys.emplace(entry.game_folder,
                   std::pair(SeriesOrder(entry.game_folder), Lowered(entry.game_folder)));
    }
  }
  std::vector<std::pair<int, std::string>> ordered;
  ordered.reserve(keys.size());
  for (const auto& [name, key] : keys) {
    ordered.push_back(key);
  }
  std::sort(ordered.begin(), ordered.end());
  ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
  std::map<std::string_view, int> places;
  for (const auto& [name, key] : keys) {
    places.emplace(name, static_cast<int>(std::lower_bound(ordered.begin(), ordered.end(), key) -
                                          ordered.begin()));
  }
  std::vector<int> place_of_entry;
  place_of_entry.reserve(entries.size());
  // The walk gives the files of one folder one after another.
  const std::string* last_folder = nullptr;
  int last_place = 0;
  for (const FigureDumpEntry& entry : entries) {
    if (last_folder == nullptr || *last_folder != entry.game_folder) {
      last_folder = &entry.game_folder;
      last_place = places.find(entry.game_folder)->second;
    }
    place_of_entry.push_back(last_place);
  }
  return place_of_entry;
}

// The eight bytes of text from `from` as a number that orders as they do, past
// its end filled with zero bytes, which no file name holds.
std::uint64_t OrderedWord(std::string_view text, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t at = from; at < from + 8; ++at) {
    word = (word << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0U);
  }
  return word;
}

// An entry's sort key: its folder's place, then its lowered stem, whose first
// sixteen bytes are compared as two numbers and only the rest as text.
struct PlacedStem {
  int place;
  std::uint64_t head;
  std::uint64_t next;
  std::string_view rest;
  std::size_t index;

  static PlacedStem Of(int place, std::string_view stem, std::size_t index) {
    constexpr std::size_t kWordsLength = 16;
    return {place, OrderedWord(stem, 0), OrderedWord(stem, 8),
            stem.substr(std::min(kWordsLength, stem.size())), index};
  }
  bool operator<(const PlacedStem& other) const {
    return std::tie(place, head, next, rest) <
           std::tie(other.place, other.head, other.next, other.rest);
  }
};

// Puts entries[order[i]] at i, each entry moved once, with no second vector.
void Permute(std::vector<FigureDumpEntry>& entries, std::vector<std::size_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) {
      continue;
    }
    FigureDumpEntry held = std::move(entries[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}

void SortEntries(std::vector<FigureDumpEntry>& entries) {
  const std::vector<int> places = FolderPlaces(entries);
  std::size_t stems_length = 0;
  for (const FigureDumpEntry& entry : entries) {
    stems_length += entry.file_stem.size();
  }
  std::string stems;
  stems.reserve(stems_length);
  for (const FigureDumpEntry& entry : entries) {
    AppendLowered(stems, entry.file_stem);
  }
  std::vector<PlacedStem> keys;
  keys.reserve(entries.size());
  const std::string_view all_stems(stems);
  std::size_t offset = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::size_t length = entries[index].file_stem.size();
    keys.push_back(PlacedStem::Of(places[index], all_stems.substr(offset, length), index));
    offset += length;
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::size_t> order;
  order.reserve(keys.size());
  for (const PlacedStem& key : keys) {
    order.push_back(key.index);
  }
  Permute(entries, order);
}

// The lists are made again and again while a menu is open, mostly of the same
// folder: room for as many entries as the last listing found saves growing the
// list (and moving every entry) a dozen times.
std::atomic<std::size_t>& LastListedCount() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

std::vector<FigureDumpEntry> ListFigureDumps(const std::filesystem::path& folder) {
  std::vector<FigureDumpEntry> entries;
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::status(folder, error)) || error) {
    return entries;
  }
  entries.reserve(LastListedCount().load(std::memory_order_relaxed));
  const std::size_t folder_length = folder.native().size();
  DumpBlocks dumps;
  file_io::WalkFigureFiles(folder, dumps, [&](file_io::WalkedFigureFile& file) {
    if (!file.dump) {
      WarnOnceAbout(file.path, file.why);
    }
    std::string stem = StemOf(file.path);
    std::string display_name = file.dump ? FigureDisplayName(*file.dump) : std::string();
    if (display_name.empty()) {
      display_name = stem;
    }
    std::string game_folder = GameFolderOf(file.path, folder_length, file.depth);
    // Made in its place: a path assigned to would first be cleared, which
    // splits the empty path into its parts.
    entries.push_back({std::move(stem), std::move(display_name), std::move(game_folder),
                       std::move(file.path), std::move(file.dump)});
  });
  LastListedCount().store(entries.size(), std::memory_order_relaxed);
  SortEntries(entries);
  return entries;
}

bool FigureDumpLess(const FigureDumpEntry& a, const FigureDumpEntry& b) {
  return SortKey::Of(a) < SortKey::Of(b);
}

int SeriesOrder(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  std::string text(name);
  const auto digits = text.find_first_not_of("0123456789");
  if (digits != 0 && digits != std::string::npos && text[digits] == '.') {
    text.erase(0, digits + 1);
    const auto first_letter = text.find_first_not_of(' ');
    text.erase(0, first_letter == std::string::npos ? text.size() : first_letter);
  }
  if (text.size() >= 3) {
    if (const auto at = text.find("_s "); at != std::string::npos) {
      text.replace(at, 3, "'s ");
    }
  }
  const auto& places = SeriesPlaces();
  const auto found = places.find(text);
  return found != places.end() ? found->second : kUnknownSeries;
}

}  // namespace brightkins::portal
