// Outside bytes as the game's audio package and as a file with sound banks
// inside: the title music's track is looked for in both ways.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "portal_rex/title_music_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream package(bytes);
  brightkins::ReadPackageTrack(package, "205913188");
  std::istringstream banks(bytes);
  brightkins::ScanBanksForTrack(banks, "title_theme");
  return 0;
}
