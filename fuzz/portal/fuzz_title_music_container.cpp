// Outside bytes as the game's audio package and as a file with sound banks
// inside: the title music's track is looked for in both ways, and every track
// found goes on through the XMA2 decoder as the music export hands it over.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "portal_rex/title_music/title_music_container.h"
#include "portal_rex/title_music/title_music_xma.h"
#include "rex/logging.h"

namespace {

void Decode(const std::optional<brightkins::XmaTrack>& track) {
  if (track) {
    (void)brightkins::DecodeXma(*track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    rex::SetLogLevel(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream package(bytes);
  Decode(brightkins::ReadPackageTrack(package, "205913188"));
  std::istringstream banks(bytes);
  Decode(brightkins::ScanBanksForTrack(banks, "title_theme"));
  return 0;
}
