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

struct ParsedPackage {
  std::string name;
  PackedTexture texture;
};

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) |
         (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

// The next place of a marker at or after a position, found again only once
// the scan has passed the last place found: the places the scan asks for only
// grow, so each stretch of the data is searched once for each marker and the
// scan stays linear in the data's size however many packages claim it.
class MarkerCursor {
 public:
  MarkerCursor(const Bytes& data, std::string_view marker) : data_(data), marker_(marker) {}

  std::optional<std::size_t> NextFrom(std::size_t from) {
    if (!exhausted_ && (!found_ || *found_ < from)) {
      const std::string_view text(reinterpret_cast<const char*>(data_.data()), data_.size());
      const std::size_t at = text.find(marker_, from);
      found_ = at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
      exhausted_ = !found_;
    }
    return found_;
  }

  std::size_t MarkerSize() const { return marker_.size(); }

 private:
  const Bytes& data_;
  std::string_view marker_;
  std::optional<std::size_t> found_;
  bool exhausted_ = false;
};

// The markers' cursors over the inflated data, and the name run before the
// last name end seen, which packages that share that end share too.
class PackageScanner {
 public:
  explicit PackageScanner(const Bytes& data)
      : data_(data),
        name_end_(data, kNameEnd),
        data_tag_(data, kDataTag),
        header_(data, kHeaderMarker) {}

  // The package whose magic is at `magic` and that holds `size` bytes from
  // it, when it is used.
  std::optional<ParsedPackage> Parse(std::size_t magic, std::size_t size,
                                     const PictureNameFilter& filter, std::string_view source);

 private:
  // The first place of the marker inside the package, relative to its magic.
  std::optional<std::size_t> Inside(MarkerCursor& cursor, std::size_t magic, std::size_t size) {
    const std::optional<std::size_t> at = cursor.NextFrom(magic);
    if (!at || *at - magic + cursor.MarkerSize() > size) {
      return std::nullopt;
    }
    return *at - magic;
  }
  std::string_view NameBefore(std::size_t magic, std::size_t name_end);

  const Bytes& data_;
  MarkerCursor name_end_;
  MarkerCursor data_tag_;
  MarkerCursor header_;
  // For the name end at run_for_ (once has_run_): the run of non-zero bytes
  // [run_begin_, run_end_) before it, zero bytes right before it passed over.
  bool has_run_ = false;
  std::size_t run_for_ = 0;
  std::size_t run_begin_ = 0;
  std::size_t run_end_ = 0;
};

// The last non-empty run of non-zero bytes before the name's end mark, zero
// bytes right before the mark passed over; the package's magic is not part of
// it. The run is found once per name end and cut to the package. Its walk
// back stops at the previous name end, whose letters are not zero: when only
// letters lie between, the run found there goes on here.
std::string_view PackageScanner::NameBefore(std::size_t magic, std::size_t name_end) {
  if (!has_run_ || run_for_ != name_end) {
    const std::size_t stop = has_run_ ? run_for_ : 0;
    std::size_t end = name_end;
    while (end > stop && data_[end - 1] == 0) {
      --end;
    }
    std::size_t begin = end;
    while (begin > stop && data_[begin - 1] != 0) {
      --begin;
    }
    if (has_run_ && begin == stop && run_end_ == stop) {
      begin = run_begin_;
    }
    has_run_ = true;
    run_for_ = name_end;
    run_begin_ = begin;
    run_end_ = end;
  }
  const std::size_t first = magic + kPackageMagic.size();
  const std::size_t end = std::max(run_end_, first);
  const std::size_t begin = std::max(run_begin_, first);
  return std::string_view(reinterpret_cast<const char*>(data_.data()) + begin, end - begin);
}

std::optional<ParsedPackage> PackageScanner::Parse(std::size_t magic, std::size_t size,
                                                   const PictureNameFilter& filter,
                                                   std::string_view source) {
  const std::optional<std::size_t> name_end = Inside(name_end_, magic, size);
  const std::optional<std::size_t> data_tag = Inside(data_tag_, magic, size);
  const std::optional<std::size_t> header = Inside(header_, magic, size);
  if (!name_end || !data_tag || !header || size < *header + 32 || size < *data_tag + 20) {
    return std::nullopt;
  }
  const std::uint8_t* package = data_.data() + magic;
  const std::uint8_t* fetch = package + *header + 8;
  const std::uint32_t fetch_format = fetch[7] & 0x3F;
  if (fetch_format < kFirstFetchFormat || fetch_format > kLastFetchFormat) {
    return std::nullopt;
  }
  // Two outside 32-bit fields: added in 64 bits so their sum cannot wrap.
  const std::uint64_t data_offset = BigEndian32(package + *data_tag + 8);
  const std::uint64_t data_size = BigEndian32(package + *data_tag + 16);
  if (data_offset + data_size > size) {
    return std::nullopt;
  }
  // The filter sees the name in place: packages passed over cost no copy.
  const std::string_view name = NameBefore(magic, magic + *name_end);
  if (!filter(name)) {
    return std::nullopt;
  }
  ParsedPackage parsed;
  parsed.name = std::string(name);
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
  const std::uint8_t* data = package + data_offset;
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
  PackageScanner scanner(inflated);
  const std::size_t length = inflated.size();
  std::size_t position = 4;
  while (position + kPackageMagic.size() <= length) {
    const std::uint8_t* at = inflated.data() + position;
    if (std::memcmp(at, kPackageMagic.data(), kPackageMagic.size()) == 0) {
      const std::uint64_t package_size = BigEndian32(at - 4);
      if (package_size >= kPackageMagic.size() && position + package_size <= length) {
        const auto size = static_cast<std::size_t>(package_size);
        if (std::optional<ParsedPackage> parsed = scanner.Parse(position, size, filter, source)) {
          found.pictures[parsed->name] = std::move(parsed->texture);
          ++found.count;
          position += size;
          continue;
        }
      }
    }
    ++position;
  }
  return found;
}

}  // namespace dawnrecomp
