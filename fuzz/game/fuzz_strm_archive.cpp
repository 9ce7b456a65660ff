// Outside bytes as a picture archive file: inflated under a small limit,
// scanned for packages, and every package taken decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/ui_image_archive.h"
#include "game/xbox_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  const auto inflated = dawnrecomp::InflateArchive(file, "fuzz.str", std::size_t{1} << 22);
  if (!inflated) {
    return 0;
  }
  const dawnrecomp::ArchivePictures found = dawnrecomp::ScanArchivePackages(
      *inflated, [](std::string_view) { return true; }, "fuzz.str");
  for (const auto& [name, texture] : found.pictures) {
    dawnrecomp::DecodeXboxTexture(texture.data.data(), texture.data.size(), texture.width,
                                  texture.height, texture.format, texture.tiled);
  }
  return 0;
}
