#include "game/ui_image_archive.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/xbox_texture.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

constexpr std::size_t kMinArchiveBytes = 22;
constexpr std::string_view kArchiveMagic = "strm";
constexpr std::string_view kPackageMagic = "APKF";
constexpr std::string_view kNameEnd = "GMI";
constexpr std::string_view kDataTag = "SYHP";
constexpr std::string_view kHeaderMarker{"\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8};
constexpr std::uint32_t kFirstFetchFormat = 18;
constexpr std::uint32_t kLastFetchFormat = 20;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) |
         (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

// The package: its bytes from the magic on.
struct PackageView {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;

  std::optional<std::size_t> Find(std::string_view needle) const {
    const auto* begin = reinterpret_cast<const char*>(bytes);
    const std::string_view haystack(begin, size);
    const std::size_t at = haystack.find(needle);
    if (at == std::string_view::npos) {
      return std::nullopt;
    }
    return at;
  }
};

// The last non-empty run of non-zero bytes before the name's end mark, zero
// bytes right before the mark passed over; the package's magic is not part of it.
std::string NameBefore(const PackageView& package, std::size_t name_end) {
  std::size_t end = name_end;
  while (end > kPackageMagic.size() && package.bytes[end - 1] == 0) {
    --end;
  }
  std::size_t begin = end;
  while (begin > kPackageMagic.size() && package.bytes[begin - 1] != 0) {
    --begin;
  }
  return std::string(reinterpret_cast<const char*>(package.bytes) + begin, end - begin);
}

struct ParsedPackage {
  std::string name;
  PackedTexture texture;
};

std::optional<ParsedPackage> ParsePackage(const PackageView& package,
                                          const PictureNameFilter& filter,
                                          std::string_view source) {
  const std::optional<std::size_t> name_end = package.Find(kNameEnd);
  const std::optional<std::size_t> data_tag = package.Find(kDataTag);
  const std::optional<std::size_t> header = package.Find(kHeaderMarker);
  if (!name_end || !data_tag || !header || package.size < *header + 32 ||
      package.size < *data_tag + 20) {
    return std::nullopt;
  }
  const std::uint8_t* fetch = package.bytes + *header + 8;
  const std::uint32_t fetch_format = fetch[7] & 0x3F;
  if (fetch_format < kFirstFetchFormat || fetch_format > kLastFetchFormat) {
    return std::nullopt;
  }
  // Two outside 32-bit fields: added in 64 bits so their sum cannot wrap.
  const std::uint64_t data_offset = BigEndian32(package.bytes + *data_tag + 8);
  const std::uint64_t data_size = BigEndian32(package.bytes + *data_tag + 16);
  if (data_offset + data_size > package.size) {
    return std::nullopt;
  }
  ParsedPackage parsed;
  parsed.name = NameBefore(package, *name_end);
  if (!filter(parsed.name)) {
    return std::nullopt;
  }
  const std::uint32_t size_field = BigEndian32(fetch + 8);
  PackedTexture& texture = parsed.texture;
  texture.width = static_cast<std::int32_t>(size_field & 0x1FFF) + 1;
  texture.height = static_cast<std::int32_t>((size_field >> 13) & 0x1FFF) + 1;
  texture.format = static_cast<std::int32_t>(fetch_format - kFirstFetchFormat);
  texture.tiled = (fetch[0] & 0x80) != 0;
  const std::uint64_t needed =
      XboxTextureDataSize(texture.width, texture.height, texture.format, texture.tiled).value_or(0);
  if (needed > data_size) {
    REXLOG_WARN("core", "UI images: picture {} in {} is {}x{} and needs {} bytes but holds {}",
                parsed.name, source, texture.width, texture.height, needed, data_size);
    return std::nullopt;
  }
  const std::uint8_t* data = package.bytes + data_offset;
  texture.data.assign(data, data + data_size);
  return parsed;
}

bool IsArchive(const Bytes& file) {
  return file.size() >= kMinArchiveBytes &&
         std::memcmp(file.data(), kArchiveMagic.data(), kArchiveMagic.size()) == 0;
}

}  // namespace

std::optional<Bytes> InflateArchive(const Bytes& file, std::string_view source,
                                    std::size_t max_inflated) {
  if (!IsArchive(file)) {
    REXLOG_WARN("core", "UI images: {} is missing or not a strm archive", source);
    return std::nullopt;
  }
  // The inflater counts in int: both the stream and the output must fit.
  const std::size_t limit = std::min<std::size_t>(max_inflated, INT_MAX);
  const std::size_t stream_size = file.size() - kArchiveStreamOffset;
  if (stream_size > limit) {
    REXLOG_WARN("core", "UI images: {} is larger than the {} bytes an archive may unpack to",
                source, limit);
    return std::nullopt;
  }
  const auto* stream = reinterpret_cast<const char*>(file.data() + kArchiveStreamOffset);
  // The output starts at four times the file's size and doubles while the
  // stream runs out of room, up to the limit.
  std::size_t capacity = std::clamp<std::size_t>(file.size() * 4, 1, limit);
  Bytes inflated;
  while (true) {
    inflated.resize(capacity);
    const int produced =
        stbi_zlib_decode_buffer(reinterpret_cast<char*>(inflated.data()),
                                static_cast<int>(capacity), stream, static_cast<int>(stream_size));
    if (produced >= 0) {
      inflated.resize(static_cast<std::size_t>(produced));
      return inflated;
    }
    const bool out_of_room = std::strcmp(stbi_failure_reason(), "output buffer limit") == 0;
    if (!out_of_room) {
      REXLOG_WARN("core", "UI images: could not unpack {}", source);
      return std::nullopt;
    }
    if (capacity == limit) {
      REXLOG_WARN("core", "UI images: could not unpack {}: it unpacks to more than {} bytes",
                  source, limit);
      return std::nullopt;
    }
    capacity = capacity > limit / 2 ? limit : capacity * 2;
  }
}

ArchivePictures ScanArchivePackages(const Bytes& inflated, const PictureNameFilter& filter,
                                    std::string_view source) {
  ArchivePictures found;
  const std::size_t length = inflated.size();
  std::size_t position = 4;
  while (position + kPackageMagic.size() <= length) {
    const std::uint8_t* at = inflated.data() + position;
    if (std::memcmp(at, kPackageMagic.data(), kPackageMagic.size()) == 0) {
      const std::uint64_t package_size = BigEndian32(at - 4);
      if (package_size >= kPackageMagic.size() && position + package_size <= length) {
        const PackageView package{at, static_cast<std::size_t>(package_size)};
        if (std::optional<ParsedPackage> parsed = ParsePackage(package, filter, source)) {
          found.pictures[parsed->name] = std::move(parsed->texture);
          ++found.count;
          position += package.size;
          continue;
        }
      }
    }
    ++position;
  }
  return found;
}

}  // namespace dawnrecomp
