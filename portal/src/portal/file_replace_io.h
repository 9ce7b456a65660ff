#pragma once

// The platform's file calls behind the file-replace helper: one form for POSIX
// systems (file_replace_posix.cpp) and one for Windows (file_replace_win.cpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "portal/file_replace.h"

namespace brightkins::portal::file_io {

// Creates the file (failing when it exists) with the permission bits of
// `like` when that is an existing file, writes the chunks, flushes them to the
// disk and closes it; the file is complete only when true.
bool WriteNewFile(const std::filesystem::path& path, const FileChunks& chunks,
                  const std::filesystem::path& like, std::string* why);

// Every chunk in turn through write_all until the empty one; false when
// write_all fails (it gives the reason) or the chunks are given up.
bool WriteChunks(const FileChunks& chunks, const std::function<bool(std::string_view)>& write_all,
                 std::string* why);

// Renames from to to in one step. With replace, a file at to is replaced;
// without, the rename fails when anything is at to.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                std::string* why);

// Makes a rename in the folder durable, where the system allows it.
void SyncFolder(const std::filesystem::path& folder);

void RemoveFile(const std::filesystem::path& path);

std::uint64_t ProcessId();

// True only when no process of this id is running (a process of another user
// counts as running).
bool ProcessIsGone(std::uint64_t process_id);

// The system's text for the calling thread's last error.
std::string LastErrorText();

void SetReason(std::string* why, std::string text);

#ifdef _WIN32
bool IsFolder(const std::filesystem::path& path);
#endif

}  // namespace brightkins::portal::file_io
