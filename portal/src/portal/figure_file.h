#pragma once

// Figure files: one figure's dump as a file of exactly 1024 bytes ending in ".dump".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "portal/figure_dump.h"

namespace brightkins::portal {

// The dump in the file, or nothing when the path (links followed) is not a
// regular file of exactly 1024 bytes that reads whole. Logs nothing; when `why`
// is given, a failure leaves a short reason there for the caller's log line.
std::optional<FigureDump> LoadFigureFile(const std::filesystem::path& path,
                                         std::string* why = nullptr);

// Replaces the file with the dump through ReplaceFileAtomically (file_replace.h): readers
// see the old file or the new one, never a part; a link keeps pointing at the
// saved file. False on any failure, with the reason in `why`; the target is
// then untouched and no temporary is left.
bool SaveFigureFile(const std::filesystem::path& path, const FigureDump& dump,
                    std::string* why = nullptr);

// The first of "name.dump", "name (2).dump", "name (3).dump", ... that is not
// taken in the folder (a dangling link counts as taken). The UTF-8 name is used
// as it is. Empty when a candidate's state cannot be read for another reason
// than its absence, so that the caller's save fails instead of overwriting.
std::filesystem::path UniqueDumpPath(const std::filesystem::path& folder, std::string_view name);

}  // namespace brightkins::portal
