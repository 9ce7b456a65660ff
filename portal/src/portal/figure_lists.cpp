#include "portal/figure_lists.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <system_error>
#include <tuple>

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

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (auto& c : lowered) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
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

// The first folder below the listed one, taken from the walk's own path text, so
// that a linked file is grouped where the link lies, not where it points.
std::string GameFolderOf(const std::filesystem::path& file, std::size_t folder_length, int depth) {
  if (depth == 0) {
    return {};
  }
  using Char = std::filesystem::path::value_type;
  constexpr Char kSeparators[] = {'/', std::filesystem::path::preferred_separator, '\0'};
  std::basic_string_view<Char> rest(file.native());
  rest.remove_prefix(std::min(folder_length, rest.size()));
  rest.remove_prefix(std::min(rest.find_first_not_of(kSeparators), rest.size()));
  return Utf8(std::filesystem::path(rest.substr(0, rest.find_first_of(kSeparators))));
}

void SortEntries(std::vector<FigureDumpEntry>& entries) {
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  std::transform(entries.begin(), entries.end(), std::back_inserter(keys), SortKey::Of);
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<FigureDumpEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto index : order) {
    sorted.push_back(std::move(entries[index]));
  }
  entries = std::move(sorted);
}

}  // namespace

std::vector<FigureDumpEntry> ListFigureDumps(const std::filesystem::path& folder) {
  std::vector<FigureDumpEntry> entries;
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::status(folder, error)) || error) {
    return entries;
  }
  const std::size_t folder_length = folder.native().size();
  file_io::WalkFigureFiles(folder, [&](file_io::WalkedFigureFile& file) {
    if (!file.dump) {
      WarnOnceAbout(file.path, file.why);
    }
    FigureDumpEntry entry;
    entry.file_stem = Utf8(file.path.stem());
    entry.display_name = file.dump ? FigureDisplayName(*file.dump) : std::string();
    if (entry.display_name.empty()) {
      entry.display_name = entry.file_stem;
    }
    entry.game_folder = GameFolderOf(file.path, folder_length, file.depth);
    entry.path = std::move(file.path);
    if (file.dump) {
      entry.dump = std::make_shared<const FigureDump>(*file.dump);
    }
    entries.push_back(std::move(entry));
  });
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
