#pragma once

// Finding the title music's track in the game's containers: a file of an
// "AKPK" audio package (a big-endian "RIFX" wave file with an XMA2 format), or
// the first sample of an "FSB5" sound bank embedded in any other file. Sizes
// and counts read from a container are checked against the container's length
// before anything is allocated for them, so a damaged file gives no track,
// never a huge allocation.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

#include "portal_rex/title_music/title_music.h"

namespace brightkins {

// ".pck" (exactly, case-sensitive) is read as a package, any other file is
// scanned for banks. Reads only; logs nothing.
std::optional<XmaTrack> FindXmaTrack(const std::filesystem::path& game_folder,
                                     const TitleMusicSource& source);

// The file of the package whose id is the decimal text file_id.
std::optional<XmaTrack> ReadPackageTrack(std::istream& package, std::string_view file_id);

// The first sample of the first FSB5 bank whose first sample is named name.
std::optional<XmaTrack> ScanBanksForTrack(std::istream& container, std::string_view name);

// Reads exactly size bytes at offset into out (resized to size); false when
// the stream holds fewer, in which case nothing is allocated for them.
bool ReadExact(std::istream& in, std::uint64_t offset, std::uint64_t size,
               std::vector<std::uint8_t>& out);

// Append the low 2 or 4 bytes of value, least significant first.
void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value);
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace brightkins
