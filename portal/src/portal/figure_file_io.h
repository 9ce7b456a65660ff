#pragma once

// The platform's file calls behind figure files: one form for POSIX systems
// (figure_file_posix.cpp) and one for Windows (figure_file_win.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "portal/figure_dump.h"
#include "portal/file_replace_io.h"

namespace brightkins::portal::file_io {

// Opens the path once (links followed) and reads it when it is a regular file
// of exactly 1024 bytes; otherwise nothing, with a short reason in `why`.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why);

// The reasons both forms give.
std::string WrongSizeReason(std::uint64_t size);
std::string ShortReadReason(std::size_t filled);

}  // namespace brightkins::portal::file_io
