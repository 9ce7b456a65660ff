#include "portal/picture_files.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "portal/file_replace.h"
#include "portal/jpeg_tables.h"
#include "rex/logging.h"

namespace {

// No single buffer of the decoder needs more than this for the biggest picture
// taken (4096 x 4096 at 16 bits a channel, with one filter byte a row). A file
// that asks for more, such as a chunk claiming gigabytes or compressed data
// that expands without end, is refused instead of taking the memory.
constexpr std::size_t kDecoderAllocationLimit = std::size_t{256} << 20;

void* DecoderMalloc(std::size_t size) {
  return size <= kDecoderAllocationLimit ? std::malloc(size) : nullptr;
}

void* DecoderRealloc(void* block, std::size_t size) {
  return size <= kDecoderAllocationLimit ? std::realloc(block, size) : nullptr;
}

}  // namespace

// The codec is compiled into this file with internal linkage, so the fuzz and
// sanitizer builds check it along with the code around it. Only the formats the
// callers can meet are built in.
#define STBI_MALLOC(size) DecoderMalloc(size)
#define STBI_REALLOC(block, size) DecoderRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
// Pictures with a bigger side are refused from their header, before any pixel
// memory is taken.
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;

static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide);

void AppendToText(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

// The encoder keeps one filtered row of 4 x width + 1 bytes per line in an int
// sized buffer.
bool FitsTheEncoder(std::int32_t width, std::int32_t height) {
  const long long row = 4LL * width + 1;
  return row <= INT_MAX && row * height <= INT_MAX;
}

bool NotEncoded(std::string* why) {
  if (why != nullptr) {
    *why = "the picture cannot be encoded as PNG";
  }
  return false;
}

bool Refuse(std::uint32_t& width, std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  width = 0;
  height = 0;
  pixels.clear();
  return false;
}

// The decoder's JPEG table reader trusts the tables' counts; a table that
// would make it write past its arrays is refused before it sees the file.
bool DecodeNamed(std::span<const std::uint8_t> bytes, const std::string& name, std::uint32_t& width,
                 std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return Refuse(width, height, pixels);
  }
  if (const std::optional<std::string> problem = portal::JpegHuffmanTableProblem(bytes)) {
    REXLOG_WARN("core", "Pictures: {} refused: {}", name, *problem);
    return Refuse(width, height, pixels);
  }
  int decoded_width = 0;
  int decoded_height = 0;
  int channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                           &decoded_width, &decoded_height, &channels, 4);
  if (decoded == nullptr) {
    return Refuse(width, height, pixels);
  }
  if (decoded_width < 1 || decoded_height < 1 ||
      static_cast<std::uint32_t>(decoded_width) > kMaxPictureSide ||
      static_cast<std::uint32_t>(decoded_height) > kMaxPictureSide) {
    stbi_image_free(decoded);
    return Refuse(width, height, pixels);
  }
  width = static_cast<std::uint32_t>(decoded_width);
  height = static_cast<std::uint32_t>(decoded_height);
  const std::size_t size = std::size_t{width} * height * 4;
  pixels.assign(decoded, decoded + size);
  stbi_image_free(decoded);
  return true;
}

}  // namespace

bool SavePng(const fs::path& target, std::int32_t width, std::int32_t height,
             const std::uint8_t* rgba, std::string* why) {
  if (rgba == nullptr || width < 1 || height < 1 || !FitsTheEncoder(width, height)) {
    return NotEncoded(why);
  }
  std::string png;
  if (stbi_write_png_to_func(AppendToText, &png, width, height, 4, rgba, 4 * width) == 0) {
    return NotEncoded(why);
  }
  return portal::ReplaceFileAtomically(target, png, why);
}

bool DecodeImageRgba(std::span<const std::uint8_t> bytes, std::uint32_t& width,
                     std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  return DecodeNamed(bytes, "a picture", width, height, pixels);
}

bool LoadImageRgba(const fs::path& source, std::uint32_t& width, std::uint32_t& height,
                   std::vector<std::uint8_t>& pixels) {
  // Only regular files: a folder cannot be read and a pipe could block forever.
  std::error_code error;
  if (!fs::is_regular_file(source, error)) {
    return Refuse(width, height, pixels);
  }
  const std::uintmax_t size = fs::file_size(source, error);
  if (error || size > static_cast<std::uintmax_t>(INT_MAX)) {
    return Refuse(width, height, pixels);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(source, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
    return Refuse(width, height, pixels);
  }
  return DecodeNamed(bytes, source.string(), width, height, pixels);
}

}  // namespace brightkins::portal
