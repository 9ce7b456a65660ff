/*
 * Keeps a text file per player with the latest figure choices, newest first: one line per choice,
 * its file paths separated by '|'. RememberRecentChoice reads the list, drops entries that share a
 * file with the new choice, puts that choice in front and writes the whole list back. Without a
 * figures folder, reading gives an empty list and remembering does nothing.
 */
#include "portal_rex/portal_menu/recent_lists.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal/small_file.h"
#include "portal_rex/front/portal_rex.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

// Twelve entries of a few figure paths each stay far below this; a list past
// it is no list the menu wrote.
constexpr std::uintmax_t kMaxRecentListBytes = 256 * 1024;

std::filesystem::path FiguresFolder() {
  return PathFromUtf8(FLAGS_portal_figures_dir.Get());
}

std::vector<std::filesystem::path> ParseLine(std::string_view line,
                                             const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::size_t start = 0;
  while (start <= line.size()) {
    // Without a further '|', find gives npos and the minimum turns it into the line's end. For
    // "a||b" the fields end at 1, 2 and 4; the empty middle one is skipped, and start then reaches
    // 5 and ends the loop.
    const std::size_t end = std::min(line.find('|', start), line.size());
    if (end > start) {
      files.push_back(folder / PathFromUtf8(line.substr(start, end - start)));
    }
    start = end + 1;
  }
  return files;
}

std::string StoredForm(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path relative = std::filesystem::relative(file, folder, error);
  // A file with no relative form, such as one on another Windows drive, keeps its full path.
  // ParseLine's join gives that path back unchanged, since an absolute right side replaces the
  // left.
  return PathToUtf8(error || relative.empty() ? file : relative);
}

std::string ListText(const RecentList& list, const std::filesystem::path& folder) {
  std::string text;
  for (const auto& entry : list) {
    for (std::size_t i = 0; i < entry.size(); ++i) {
      if (i > 0) {
        text += '|';
      }
      text += StoredForm(entry[i], folder);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::filesystem::path RecentListPath(std::uint32_t player) {
  // Files count from 1: player 0 gets portal_menu_recent_p1.txt.
  return FiguresFolder() / ("portal_menu_recent_p" + std::to_string(player + 1) + ".txt");
}

RecentList ReadRecentList(std::uint32_t player) {
  if (FiguresFolder().empty()) {
    return {};
  }
  const std::filesystem::path path = RecentListPath(player);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return {};
  }
  std::string why;
  const std::optional<std::string> text = portal::ReadSmallFile(path, kMaxRecentListBytes, &why);
  if (!text) {
    REXLOG_WARN("core", "Portal menu: recent list {} not read: {}", PathToUtf8(path), why);
    return {};
  }
  std::istringstream in(*text);
  const std::filesystem::path folder = FiguresFolder();
  RecentList list;
  std::string line;
  while (list.size() < kRecentListLength && std::getline(in, line)) {
    // ListText ends lines with "\r\n" and getline removes only the '\n'; a '\r' left here would
    // become part of the last path.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::vector<std::filesystem::path> files = ParseLine(line, folder);
    if (!files.empty()) {
      list.push_back(std::move(files));
    }
  }
  return list;
}

void RememberRecentChoice(std::uint32_t player, const std::vector<std::filesystem::path>& files) {
  if (FiguresFolder().empty()) {
    return;
  }
  RecentList list = ReadRecentList(player);
  // One shared file is enough to drop an entry: choosing {A, C} removes an older {A, B}. Paths are
  // compared as spelled, not by the file they lead to.
  std::erase_if(list, [&files](const std::vector<std::filesystem::path>& entry) {
    return std::any_of(entry.begin(), entry.end(), [&files](const std::filesystem::path& file) {
      return std::find(files.begin(), files.end(), file) != files.end();
    });
  });
  list.insert(list.begin(), files);
  if (list.size() > kRecentListLength) {
    list.resize(kRecentListLength);
  }
  // What stands in the list's place and is no file (a pipe, a link to a
  // device) is not replaced: the helper would write over what the link names.
  const std::filesystem::path path = RecentListPath(player);
  std::error_code error;
  if (std::filesystem::exists(path, error) && !portal::IsRegularFile(path)) {
    return;
  }
  portal::ReplaceFileAtomically(path, ListText(list, FiguresFolder()));
}

}  // namespace brightkins
