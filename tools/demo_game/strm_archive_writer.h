#pragma once

// Writes picture archives in the game's "strm" form: a 20-byte head, then one
// zlib stream holding texture packages among filler bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dawn::demo {

// A zlib stream (RFC 1950) of bytes: one deflate block with the fixed codes and
// back references found through a table of recent positions.
std::string ZlibStream(std::string_view bytes);

// One texture as an archive package stores it.
struct TexturePackageSpec {
  std::string name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t format = 0;  // 0 DXT1, 1 DXT2/3, 2 DXT4/5
  bool tiled = false;
  std::vector<std::uint8_t> data;
};

// A package: its size field, then "APKF", the name, the data chunk tag, the
// texture header with its fetch constant, and the data.
std::string TexturePackage(const TexturePackageSpec& spec);

// The inflated contents of an archive: a little filler, then the packages.
std::string ArchiveContents(const std::vector<std::string>& packages);

// A whole archive file around a zlib stream.
std::string StrmArchive(std::string_view zlib_stream);

}  // namespace dawn::demo
