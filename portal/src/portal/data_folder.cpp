/*
 * Works out which folder holds a game's user data and copies an older folder there when the target
 * is missing. UseSharedDataFolder drives the start-up path: it takes the root from the pointer
 * file or the default, runs the copy through FolderCopy, and only then redirects the caller's
 * paths. The copy grows in a staging folder that is renamed at the end, so a broken run leaves no
 * half-filled target. Messages wait in one mutex-guarded object until the Take functions fetch and
 * clear them.
 */
#include "portal/data_folder.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "portal/file_replace.h"
#include "portal/known_folders.h"
#include "portal/path_names.h"
#include "rex/cvar.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFamilyFolder = "Brightkins";
constexpr std::string_view kPointerFileName = "data-folder.txt";
constexpr std::string_view kMovedNoteName = "MOVED_TO.txt";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kMovedNoteLine =
    "This folder was copied there (Brightkins: one data folder for every game). The copy is "
    "what the games use now; Lanternhall asks whether this old folder may be deleted.";

// The family's programs, in series order.
constexpr std::array<std::string_view, 6> kProgramNames = {
    "dawnrecomp",       "tallholdrecomp",  "mixmorphrecomp",
    "cagewardenrecomp", "wheelbornrecomp", "dreamforgerecomp",
};

// text holds one outcome and is overwritten by the next, while warnings pile up, so several
// refusals are all kept.
struct Notice {
  std::mutex mutex;
  std::string text;
  std::vector<std::string> warnings;
};

Notice& DataFolderNotice() {
  static Notice notice;
  return notice;
}

void SetNotice(std::string text) {
  Notice& notice = DataFolderNotice();
  std::lock_guard lock(notice.mutex);
  notice.text = std::move(text);
}

void AddWarning(std::string text) {
  Notice& notice = DataFolderNotice();
  std::lock_guard lock(notice.mutex);
  notice.warnings.push_back(std::move(text));
}

// Operator += extends the last name without a separator, so "Dawnrise" becomes its sibling
// "Dawnrise.partial" rather than a folder inside it.
fs::path WithSuffix(fs::path path, std::string_view suffix) {
  path += PathFromUtf8(suffix);
  return path;
}

// The plain comparison comes first because equivalent fails for folders that do not exist, and two
// equal paths would then count as different.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return a == b || fs::equivalent(a, b, error);
}

// Whether inner lies below outer once links and dots are resolved.
bool LiesInside(const fs::path& inner, const fs::path& outer) {
  std::error_code error;
  // weakly_canonical accepts a path whose end does not exist yet, as is normal for a copy target.
  // When resolving fails, the path is compared as given.
  const fs::path real_inner = fs::weakly_canonical(inner, error);
  std::error_code outer_error;
  const fs::path real_outer = fs::weakly_canonical(outer, outer_error);
  return RelativePathInside(error ? inner : real_inner, outer_error ? outer : real_outer)
      .has_value();
}

// True for a real, non-empty folder; a failed emptiness test counts as non-empty.
bool HoldsSomething(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (error || fs::is_symlink(status) || !fs::is_directory(status)) {
    return false;
  }
  const bool empty = fs::is_empty(folder, error);
  return error || !empty;
}

// Carries one copy from the checks to the rename; failures leave through Refuse or Fail. The
// callbacks are held by reference, so the object must not outlive the arguments it was built from;
// CopyDataFolder uses it within one expression.
class FolderCopy {
 public:
  FolderCopy(const fs::path& from, const fs::path& to, const CopiedFileCallback& on_file,
             const FileCopier& copy_file)
      : from_(from),
        to_(to),
        staging_(WithSuffix(to, ".partial")),
        on_file_(on_file),
        copy_file_(copy_file) {}

  CopyResult Run() {
    if (LiesInside(to_, from_)) {
      return Refuse("the target " + PathToUtf8(to_) + " lies inside " + PathToUtf8(from_));
    }
    if (LiesInside(from_, to_)) {
      return Refuse(PathToUtf8(from_) + " lies inside the target " + PathToUtf8(to_));
    }
    std::error_code status_error;
    // An existing target ends the copy before anything is written to it.
    if (fs::exists(to_, status_error)) {
      return Fail("the target is already there: " + PathToUtf8(to_));
    }
    std::error_code ignored;
    // A run that was cut off can leave a staging folder, whose stale files would otherwise end up
    // in the finished copy.
    fs::remove_all(staging_, ignored);
    std::error_code error;
    fs::create_directories(staging_, error);
    if (error) {
      return Fail("cannot create " + PathToUtf8(staging_) + ": " + error.message());
    }
    std::error_code walk_error;
    // A failed step sets walk_error and ends the loop, so the error is tested afterwards to tell a
    // broken walk from a finished one.
    for (fs::recursive_directory_iterator it(from_, walk_error), end; !walk_error && it != end;
         it.increment(walk_error)) {
      if (auto failure = CopyEntry(*it)) {
        return Fail(*failure);
      }
    }
    if (walk_error) {
      return Fail("cannot read " + PathToUtf8(from_) + ": " + walk_error.message());
    }
    // Staging and target share a parent, so this only changes a name there, and the target appears
    // only after the walk has finished without a failure.
    fs::rename(staging_, to_, error);
    if (error) {
      return Fail("cannot rename " + PathToUtf8(staging_) + ": " + error.message());
    }
    result_.ok = true;
    return result_;
  }

 private:
  // The reason the copy cannot go on, or none.
  std::optional<std::string> CopyEntry(const fs::directory_entry& entry) {
    const fs::path& source = entry.path();
    const auto relative = RelativePathInside(source, from_);
    if (!relative) {
      return "cannot place " + PathToUtf8(source) + ": it is not inside " + PathToUtf8(from_);
    }
    const fs::path destination = staging_ / *relative;
    std::error_code error;
    // Read without following links, so a link is neither a folder nor a regular file here and is
    // passed over below. The walk does not descend into it either.
    const fs::file_status status = entry.symlink_status(error);
    if (error) {
      return "cannot read " + PathToUtf8(source) + ": " + error.message();
    }
    if (fs::is_directory(status)) {
      fs::create_directories(destination, error);
      return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
      return std::nullopt;
    }
    if (on_file_) {
      on_file_(source);
    }
    fs::create_directories(destination.parent_path(), error);
    if (copy_file_) {
      copy_file_(source, destination, error);
    } else {
      fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
      return "cannot copy " + PathToUtf8(source) + ": " + error.message();
    }
    std::error_code source_error;
    std::error_code copy_error;
    // Catches a short copy that reported no error, which a caller's own copier could produce. The
    // counts below take in only files whose size matched.
    const auto size = fs::file_size(source, source_error);
    if (source_error || size != fs::file_size(destination, copy_error) || copy_error) {
      return "the copy of " + PathToUtf8(source) + " has the wrong size";
    }
    ++result_.files;
    result_.bytes += size;
    return std::nullopt;
  }

  // A copy into itself would nest staging folders without end; nothing is
  // touched, not even a staging folder of that name.
  CopyResult Refuse(std::string error) {
    result_.ok = false;
    result_.error = std::move(error);
    return result_;
  }

  // A failed copy leaves no staging folder behind, so nothing but the old
  // folder is there when the next start tries again.
  CopyResult Fail(std::string error) {
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    result_.ok = false;
    result_.error = std::move(error);
    return result_;
  }

  const fs::path from_;
  const fs::path to_;
  const fs::path staging_;
  const CopiedFileCallback& on_file_;
  const FileCopier& copy_file_;
  CopyResult result_;
};

}  // namespace

fs::path DocumentsFolder() {
  fs::path known = KnownFolderPath(KnownFolder::kDocuments);
  if (!known.empty()) {
    return known;
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / "Documents";
}

fs::path DefaultDataRoot() {
  return DocumentsFolder() / PathFromUtf8(kFamilyFolder);
}

fs::path DataFolderPointerFile() {
  const fs::path roaming = KnownFolderPath(KnownFolder::kRoamingAppData);
  if (roaming.empty()) {
    return {};
  }
  return roaming / PathFromUtf8(kFamilyFolder) / PathFromUtf8(kPointerFileName);
}

fs::path ReadDataFolder() {
  const fs::path pointer = DataFolderPointerFile();
  if (pointer.empty()) {
    return DefaultDataRoot();
  }
  // Binary mode keeps the CR of a CR LF ending in the line; the trim below takes it off.
  std::ifstream in(pointer, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return DefaultDataRoot();
  }
  if (line.starts_with(kByteOrderMark)) {
    line.erase(0, kByteOrderMark.size());
  }
  // On a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole line is
  // erased and the default is used.
  line.erase(line.find_last_not_of(" \t\r\n") + 1);
  if (line.empty()) {
    return DefaultDataRoot();
  }
  const fs::path root = PathFromUtf8(line);
  // A relative root would depend on the folder the program was started from.
  if (!root.is_absolute()) {
    AddWarning("Data folder: " + PathToUtf8(pointer) + " names the relative path '" + line +
               "'; only an absolute path is used, so the data folder is " +
               PathToUtf8(DefaultDataRoot()));
    return DefaultDataRoot();
  }
  // The root of a drive would spread the program's folders over the top of it.
  if (root.lexically_normal().relative_path().empty()) {
    AddWarning("Data folder: " + PathToUtf8(pointer) + " names the root folder '" + line +
               "'; a folder of the root is needed, so the data folder is " +
               PathToUtf8(DefaultDataRoot()));
    return DefaultDataRoot();
  }
  std::error_code error;
  const fs::file_status status = fs::status(root, error);
  // A folder that does not exist yet passes, since UseSharedDataFolder creates the target below it
  // later.
  if (fs::exists(status) && !fs::is_directory(status)) {
    AddWarning("Data folder: " + line + " (named by " + PathToUtf8(pointer) +
               ") is not a folder, so the data folder is " + PathToUtf8(DefaultDataRoot()));
    return DefaultDataRoot();
  }
  return root;
}

bool WriteDataFolder(const fs::path& root) {
  const fs::path pointer = DataFolderPointerFile();
  if (pointer.empty()) {
    return false;
  }
  std::error_code error;
  // The default is stored as no pointer file at all, so ReadDataFolder works it out afresh each
  // time.
  if (!root.empty() && !SameFolder(root, DefaultDataRoot())) {
    fs::create_directories(pointer.parent_path(), error);
    return portal::ReplaceFileAtomically(pointer,
                                         std::string(kByteOrderMark) + PathToUtf8(root) + "\r\n");
  }
  fs::remove(pointer, error);
  return !fs::exists(pointer, error) && !error;
}

bool IsSeriesFolderName(const fs::path& name, SeriesNames series_names) {
  const std::string text = PathToUtf8(name);
  for (const std::string_view series : series_names) {
    if (text == series) {
      return true;
    }
  }
  return false;
}

fs::path RootFromGameFolder(const fs::path& user_data, SeriesNames series_names) {
  // A bare name has no parent to build on. Otherwise "Docs/Dawnrise" gives "Docs", while
  // "Docs/old" gives "Docs/Brightkins".
  if (!user_data.has_parent_path()) {
    return user_data;
  }
  if (IsSeriesFolderName(user_data.filename(), series_names)) {
    return user_data.parent_path();
  }
  return user_data.parent_path() / PathFromUtf8(kFamilyFolder);
}

std::string_view SeriesOfProgram(std::string_view program, SeriesNames series_names) {
  // Programs and series are paired by position: "mixmorphrecomp" is at index 2 and takes the third
  // series name. Both lengths bound the loop, so a shorter list from the caller is not overrun.
  for (std::size_t i = 0; i < kProgramNames.size() && i < series_names.size(); ++i) {
    if (kProgramNames[i] == program) {
      return series_names[i];
    }
  }
  return {};
}

CopyResult CopyDataFolder(const fs::path& from, const fs::path& to,
                          const CopiedFileCallback& on_file, const FileCopier& copy_file) {
  return FolderCopy(from, to, on_file, copy_file).Run();
}

bool VerifyCopy(const fs::path& from, const fs::path& copy) {
  std::error_code error;
  const fs::file_status copy_status = fs::symlink_status(copy, error);
  if (error || !fs::is_directory(copy_status)) {
    return false;
  }
  std::error_code walk_error;
  for (fs::recursive_directory_iterator it(from, walk_error), end; !walk_error && it != end;
       it.increment(walk_error)) {
    const fs::file_status entry_status = it->symlink_status(error);
    if (error) {
      return false;
    }
    // The note is written into the old folder after the copy, so the copy has none. Links were
    // skipped by CopyEntry and would look missing too.
    if (!fs::is_regular_file(entry_status) ||
        it->path().filename() == PathFromUtf8(kMovedNoteName)) {
      continue;
    }
    const auto relative = RelativePathInside(it->path(), from);
    if (!relative) {
      return false;
    }
    const fs::file_status status = fs::status(copy / *relative, error);
    if (error || !fs::exists(status)) {
      return false;
    }
  }
  return !walk_error;
}

void WriteMovedToNote(const fs::path& old_folder, const fs::path& new_folder) {
  portal::ReplaceFileAtomically(
      old_folder / PathFromUtf8(kMovedNoteName),
      PathToUtf8(new_folder) + "\r\n" + std::string(kMovedNoteLine) + "\r\n");
}

void UseSharedDataFolder(fs::path& user_data, fs::path& cache, std::string_view title,
                         bool writing_schema) {
  // A folder given by flag wins before the pointer file is read or any folder is made.
  if (!rex::cvar::GetFlagByName("user_data_root").empty()) {
    SetNotice("Data folder: " + PathToUtf8(user_data) + " (--user_data_root)");
    return;
  }
  if (writing_schema) {
    return;
  }
  const fs::path old_folder = user_data;
  const fs::path target = ReadDataFolder() / PathFromUtf8(SafeFileName(title));
  std::error_code error;
  const bool target_there = fs::exists(target, error);
  // An existing target is taken as already migrated, so the old folder is not copied again and
  // later changes in it are not brought over.
  if (!target_there && HoldsSomething(old_folder)) {
    const CopyResult copy = CopyDataFolder(old_folder, target, {});
    // Returning before user_data and cache are assigned is what keeps the game on its old folder.
    if (!copy.ok) {
      SetNotice("Data folder: could not copy " + PathToUtf8(old_folder) + " to " +
                PathToUtf8(target) + " (" + copy.error + "); the old folder stays in use");
      return;
    }
    WriteMovedToNote(old_folder, target);
    SetNotice("Data folder: " + PathToUtf8(target) + ", copied from " + PathToUtf8(old_folder) +
              " (" + std::to_string(copy.files) + " files, " + std::to_string(copy.bytes / 1024) +
              " KB); the old folder stays until Lanternhall asks");
  } else {
    SetNotice("Data folder: " + PathToUtf8(target));
  }
  // Needed when nothing was copied and the target is new; after a copy the folder is already
  // there.
  fs::create_directories(target, error);
  user_data = target;
  if (rex::cvar::GetFlagByName("cache_root").empty()) {
    cache = target / "cache";
  }
}

std::string TakeDataFolderNotice() {
  Notice& notice = DataFolderNotice();
  std::lock_guard lock(notice.mutex);
  // exchange reads and clears under one lock, so a notice set by another thread is neither lost in
  // between nor returned twice.
  return std::exchange(notice.text, {});
}

std::vector<std::string> TakeDataFolderWarnings() {
  Notice& notice = DataFolderNotice();
  std::lock_guard lock(notice.mutex);
  return std::exchange(notice.warnings, {});
}

}  // namespace brightkins
