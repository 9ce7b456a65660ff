#pragma once

// Reading the program's own small text files (lists it keeps between runs)
// and checking the game's data files before a stream is opened on them: only
// regular files are read, since a pipe named like one blocks the reader and a
// link to a device never ends.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brightkins::portal {

// Whether path, links followed, is a regular file; why (when given) tells
// otherwise ("it is not a regular file", "it does not exist", ...).
bool IsRegularFile(const std::filesystem::path& path, std::string* why = nullptr);

// The whole file when it is a regular file of at most max_bytes; no value,
// with the reason in why, otherwise. A file that grows past max_bytes while it
// is read is refused too.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path,
                                         std::uintmax_t max_bytes, std::string* why = nullptr);

}  // namespace brightkins::portal
