#pragma once

// Paths as UTF-8 text, and names from data made safe as paths. Names and paths
// that come from data (figure, series and game names, entries found in a folder
// walk) go through here before any file is created, so a file always lands
// inside the folder it is meant for.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brightkins::portal {

std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

// The text as one file or folder name: path separators, the characters
// reserved on common file systems (< > : " | ? *) and control characters become
// '_'; a name of dots only ("." and "..") or an empty one becomes underscores.
// Other bytes, UTF-8 included, are kept.
std::string SafeFileName(std::string_view text);

// The path of entry below base, worked out from the text alone (links are not
// followed). No value when entry is base itself or does not lie below it.
std::optional<std::filesystem::path> RelativePathInside(const std::filesystem::path& entry,
                                                        const std::filesystem::path& base);

}  // namespace brightkins::portal
