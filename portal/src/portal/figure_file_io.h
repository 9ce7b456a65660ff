#pragma once

// The platform's file calls behind figure files: one form for POSIX systems
// (figure_file_posix.cpp) and one for Windows (figure_file_win.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "portal/figure_dump.h"

namespace brightkins::portal::file_io {

// Opens the path once (links followed) and reads it when it is a regular file
// of exactly 1024 bytes; otherwise nothing, with a short reason in `why`.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why);

// Creates the file (failing when it exists), writes the image, flushes it to the
// disk and closes it; the file is complete only when true.
bool WriteNewFileDurably(const std::filesystem::path& path, const FigureDump& dump);

// Renames from over to, replacing a file there, in one step.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

void RemoveFile(const std::filesystem::path& path);

std::uint64_t ProcessId();

// The reasons both forms give.
void SetReason(std::string* why, std::string text);
std::string WrongSizeReason(std::uint64_t size);
std::string ShortReadReason(std::size_t filled);

}  // namespace brightkins::portal::file_io
