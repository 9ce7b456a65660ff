#pragma once

// The one way the program writes a file: the new content goes into a temporary
// file of its own in the target's folder, is flushed to the disk and renamed
// over the target, so readers and a crash at any moment see the old file or
// the new one, never a part of one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brightkins::portal {

// Makes the target hold exactly these bytes. A link is followed: the file it
// points to is replaced and the link stays. An existing file keeps its
// permission bits. Temporaries left beside the target by processes that are no
// longer running are removed first. False on any failure, with the reason in
// `why` ("no space left on the device", ...); the target is then untouched and
// no temporary is left.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string* why = nullptr);

// The content of a file made piece by piece: each call gives the next piece,
// valid until the next call; an empty piece ends the file, and nothing gives
// the file up.
using FileChunks = std::function<std::optional<std::string_view>()>;

// As ReplaceFileAtomically, for content too large to hold at once: written
// as it is made. Given up, the write fails with "its content could not be
// made".
bool ReplaceFileAtomicallyInChunks(const std::filesystem::path& target, const FileChunks& chunks,
                                   std::string* why = nullptr);

// As ReplaceFileAtomically, but never overwrites: fails with "it already exists" when the
// target is there, also when another program creates it while this one writes.
bool CreateNewFile(const std::filesystem::path& target, std::string_view bytes,
                   std::string* why = nullptr);

// The name of the temporary for a target of this name, written by this process
// id as its count-th temporary: within the file systems' 255-byte name limit
// however long the target's name is, and telling whose temporary it is.
std::filesystem::path TemporaryFileName(const std::filesystem::path& target_name,
                                        std::uint64_t process_id, std::uint64_t count);

}  // namespace brightkins::portal
