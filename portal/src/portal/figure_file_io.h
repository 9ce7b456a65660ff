#pragma once

// The platform's file calls behind figure files: one form for POSIX systems
// (figure_file_posix.cpp) and one for Windows (figure_file_win.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "portal/dump_blocks.h"
#include "portal/figure_dump.h"
#include "portal/file_replace_io.h"

namespace brightkins::portal::file_io {

// Opens the path once (links followed) and reads it when it is a regular file
// of exactly 1024 bytes; otherwise nothing, with a short reason in `why`.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why);

// One regular file the walk below met: its path as the walk spelled it (the
// folder's path, then the names below it), its depth under the folder (0 at its
// top), and what reading it gave.
struct WalkedFigureFile {
  std::filesystem::path path;
  int depth = 0;
  std::shared_ptr<const FigureDump> dump;  // null when it did not load
  std::string why;                         // why it did not load
};

// Walks the folder recursively in the order the listing gives and reads every
// regular file (links followed) whose name has the extension ".dump" in any
// case, as ReadFigureFile does, each into its place in the blocks. Linked
// folders are not entered and folders it may not open are passed over; any
// other error ends the walk.
void WalkFigureFiles(const std::filesystem::path& folder, DumpBlocks& dumps,
                     const std::function<void(WalkedFigureFile&)>& visit);

// Whether a file name's extension (in std::filesystem's sense) is ".dump" in any
// case.
bool HasDumpExtension(std::basic_string_view<std::filesystem::path::value_type> name);

// The reasons both forms give.
std::string WrongSizeReason(std::uint64_t size);
std::string ShortReadReason(std::size_t filled);

}  // namespace brightkins::portal::file_io
