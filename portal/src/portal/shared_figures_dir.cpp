#include "portal/shared_figures_dir.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using portal::PathToUtf8;
using portal::RelativePathInside;
using portal::RootFromGameFolder;
using portal::TakeDataFolderNotice;
using portal::TakeDataFolderWarnings;

constexpr const char* kMarkerName = "MOVED_TO_SHARED_FOLDER.txt";

struct CopyCounts {
  std::uint64_t copied = 0;
  std::uint64_t already_there = 0;
  std::uint64_t failed = 0;
  std::error_code walk_error;
};

std::optional<std::string> FileText(const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf()) || in.bad()) {
    return std::nullopt;
  }
  return text.str();
}

// Through the file helper without overwriting, so a copy cut short never stands
// in the shared folder as a figure file that then wins over the whole one, and
// a file another program put there meanwhile is kept.
bool CopyNewFile(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  fs::create_directories(destination.parent_path(), error);
  const std::optional<std::string> bytes = FileText(source);
  std::string why = "cannot read it";
  if (bytes && portal::CreateNewFile(destination, *bytes, &why)) {
    return true;
  }
  REXLOG_WARN("core", "Portal: cannot copy {} to {} ({})", PathToUtf8(source),
              PathToUtf8(destination), why);
  return false;
}

CopyCounts CopyMissingFigures(const fs::path& per_game, const fs::path& shared) {
  CopyCounts counts;
  for (fs::recursive_directory_iterator it(per_game, counts.walk_error), end;
       !counts.walk_error && it != end; it.increment(counts.walk_error)) {
    std::error_code error;
    if (!it->is_regular_file(error)) {
      continue;
    }
    const auto relative = RelativePathInside(it->path(), per_game);
    if (!relative) {
      ++counts.failed;
      continue;
    }
    const fs::path destination = shared / *relative;
    if (fs::exists(destination, error)) {
      ++counts.already_there;
    } else if (CopyNewFile(it->path(), destination)) {
      ++counts.copied;
    } else {
      ++counts.failed;
    }
  }
  return counts;
}

void WriteMarker(const fs::path& per_game, const fs::path& shared) {
  const std::string shared_text = PathToUtf8(shared);
  const std::string text =
      "These figures were copied to the folder every game now shares:\n" + shared_text +
      "\nThis folder is the old copy and is no longer used.\n\n" +
      "Diese Figuren wurden in den Ordner kopiert, den jetzt alle Spiele nutzen:\n" + shared_text +
      "\nDieser Ordner ist die alte Kopie und wird nicht mehr benutzt.\n";
  std::string why;
  if (!portal::ReplaceFileAtomically(per_game / kMarkerName, text, &why)) {
    REXLOG_WARN("core", "Portal: cannot write {} ({})", PathToUtf8(per_game / kMarkerName), why);
  }
}

void LogDataFolderNotice() {
  for (const std::string& warning : TakeDataFolderWarnings()) {
    REXLOG_WARN("core", "{}", warning);
  }
  const std::string notice = TakeDataFolderNotice();
  if (!notice.empty()) {
    REXLOG_INFO("core", "{}", notice);
  }
}

}  // namespace

fs::path SharedFiguresDir(const fs::path& user_data, portal::SeriesNameList series_names) {
  LogDataFolderNotice();
  const fs::path per_game = user_data / "figures";
  if (!user_data.has_parent_path()) {
    return per_game;
  }
  const fs::path shared = RootFromGameFolder(user_data, series_names) / "Figures";
  std::error_code error;
  fs::create_directories(shared, error);
  if (error) {
    REXLOG_WARN("core", "Portal: cannot create the shared figures folder {} ({}); using {}",
                PathToUtf8(shared), error.message(), PathToUtf8(per_game));
    return per_game;
  }
  const fs::file_status status = fs::symlink_status(per_game, error);
  if (error || fs::is_symlink(status) || !fs::is_directory(status)) {
    return shared;
  }
  if (fs::exists(per_game / kMarkerName, error)) {
    return shared;
  }
  const CopyCounts counts = CopyMissingFigures(per_game, shared);
  // A walk cut short leaves files nobody counted: no marker then either, or they
  // would stay behind for good.
  if (counts.walk_error) {
    REXLOG_WARN("core",
                "Portal: cannot read all of {} ({}); copied {} figure files into {}, the rest is "
                "tried again at the next start",
                PathToUtf8(per_game), counts.walk_error.message(), counts.copied,
                PathToUtf8(shared));
  }
  if (counts.failed > 0) {
    REXLOG_WARN("core", "Portal: copied {} figure files from {} into {}, {} could not be copied",
                counts.copied, PathToUtf8(per_game), PathToUtf8(shared), counts.failed);
  }
  if (counts.walk_error || counts.failed > 0) {
    return shared;
  }
  WriteMarker(per_game, shared);
  REXLOG_INFO("core",
              "Portal: copied {} figure files from {} into the shared folder {} ({} were already "
              "there)",
              counts.copied, PathToUtf8(per_game), PathToUtf8(shared), counts.already_there);
  return shared;
}

}  // namespace brightkins
