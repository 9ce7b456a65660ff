#pragma once

// The game's "strm" picture archives: a 20-byte head, then one zlib stream whose
// inflated bytes hold texture packages ("APKF") at arbitrary positions, each
// with a picture name, a data chunk and an Xbox 360 texture fetch constant.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dawnrecomp {

// One picture as the archive stores it, kept until it is first asked for.
struct PackedTexture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t format = 0;  // XboxTextureFormat
  bool tiled = false;
  std::vector<std::uint8_t> data;
};

using PictureNameFilter = std::function<bool(std::string_view name)>;

// The most bytes an archive may inflate to. The largest picture the fetch
// constant can describe (8192 x 8192 in a 16-byte block format) needs 64 MiB,
// so this leaves room for many while a tiny file cannot demand gigabytes.
inline constexpr std::size_t kMaxInflatedArchiveBytes = std::size_t{256} << 20;

// Where the zlib stream starts in an archive file.
inline constexpr std::size_t kArchiveStreamOffset = 20;

struct ArchivePictures {
  std::map<std::string, PackedTexture> pictures;
  int count = 0;  // packages taken, a replaced one included
};

// Inflates the zlib stream of an archive file's bytes, at most max_inflated
// bytes. Nothing, after a warning naming source, when the bytes are not an
// archive, the stream is broken, or it inflates past the limit.
std::optional<std::vector<std::uint8_t>> InflateArchive(const std::vector<std::uint8_t>& file,
                                                        std::string_view source,
                                                        std::size_t max_inflated);

// Finds the packages in inflated archive bytes and keeps those the filter
// accepts; a later package of a name replaces an earlier one. A package whose
// dimensions need more bytes than its data chunk holds is refused with a
// warning naming source.
ArchivePictures ScanArchivePackages(const std::vector<std::uint8_t>& inflated,
                                    const PictureNameFilter& filter, std::string_view source);

}  // namespace dawnrecomp
