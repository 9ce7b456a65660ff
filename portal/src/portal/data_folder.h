#pragma once

// The family's shared data folder: by default "Brightkins" in the Documents
// folder, or wherever the pointer file "data-folder.txt" in the roaming
// application data says. It holds one user-data folder per game and the folders
// the games share. At start an older per-game data folder is moved into it once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brightkins {

// The six series names in series order. The catalogue owns them; callers hand
// them in.
using SeriesNames = std::span<const std::string_view>;

// The Documents folder; HOME/"Documents" when the desktop names none,
// "./Documents" when HOME is not set either.
std::filesystem::path DocumentsFolder();
// DocumentsFolder()/"Brightkins".
std::filesystem::path DefaultDataRoot();
// <roaming application data>/"Brightkins"/"data-folder.txt"; empty when there is
// no roaming application data folder.
std::filesystem::path DataFolderPointerFile();

// The data root named by the pointer file's first line, else DefaultDataRoot().
// A relative path or one naming something other than a folder is not used: it
// is reported among the data-folder warnings.
std::filesystem::path ReadDataFolder();
// Points the pointer file at root (byte-order mark, UTF-8 path, CR LF), or
// removes it when root is empty or the default. True on success.
bool WriteDataFolder(const std::filesystem::path& root);

// The shared data root above a game's user-data folder: its parent when the
// folder is named after a series, else the parent's "Brightkins"; a bare name
// is returned unchanged.
std::filesystem::path RootFromGameFolder(const std::filesystem::path& user_data,
                                         SeriesNames series_names);
// Whether the path's text is exactly one of the series names.
bool IsSeriesFolderName(const std::filesystem::path& name, SeriesNames series_names);
// The series of one of the family's six programs ("dawnrecomp" and so on);
// empty for any other name.
std::string_view SeriesOfProgram(std::string_view program, SeriesNames series_names);

struct CopyResult {
  bool ok = false;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::string error;  // why, when not ok
};

using CopiedFileCallback = std::function<void(const std::filesystem::path& source_file)>;
// Copies one file over whatever is at destination; sets error on failure.
using FileCopier =
    std::function<void(const std::filesystem::path& source,
                       const std::filesystem::path& destination, std::error_code& error)>;

// Copies the folder from into to by way of to + ".partial", checking every
// file's size, and renames the staging folder to to only when every file made
// it. On failure to does not exist and the staging folder is gone; from is
// never changed. A target inside from, or from inside the target, is refused
// before anything is made. Links and special files are skipped. on_file, when
// set, is called before each file is copied; copy_file, when set, copies each
// file in place of the file system's copy.
CopyResult CopyDataFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                          const CopiedFileCallback& on_file, const FileCopier& copy_file = {});
// Whether every file of from (but the moved note) has a counterpart in copy.
bool VerifyCopy(const std::filesystem::path& from, const std::filesystem::path& copy);
// Leaves "MOVED_TO.txt" in old_folder, naming new_folder. Failures are silent.
void WriteMovedToNote(const std::filesystem::path& old_folder,
                      const std::filesystem::path& new_folder);

// The start-up migration: points user_data (and cache, unless the flag
// cache_root is set) at ReadDataFolder()/title, moving the old user-data folder
// there first when it holds anything. A failed move leaves both paths and the
// old folder as they were, so the next start tries again. Does nothing when the
// flag user_data_root is set or a settings schema is being written (the
// caller's writing_schema). Runs before logging starts: its outcome is kept as
// the data-folder notice.
void UseSharedDataFolder(std::filesystem::path& user_data, std::filesystem::path& cache,
                         std::string_view title, bool writing_schema);

// The data-folder notice, cleared by the call; empty when there is none.
std::string TakeDataFolderNotice();
// What was refused while the data folder was worked out, cleared by the call.
std::vector<std::string> TakeDataFolderWarnings();

}  // namespace brightkins
