// Random packets through the portal handler against a software portal holding
// figures with files. A model of the figure files follows every packet that is
// a valid block write; any other change of a file, or a reply written past the
// game's buffer, ends the run.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

#include "portal/figure_file.h"
#include "portal_rex/front/portal_rex.h"
#include "rex/logging.h"
#include "run_folder.h"

namespace {

using brightkins::portal::FigureDump;

struct Road {
  std::map<unsigned, std::filesystem::path> files;
  std::map<unsigned, FigureDump> expected;
};

FigureDump PatternFigure(unsigned slot) {
  FigureDump image = brightkins::portal::MakeBlankFigure(static_cast<std::uint16_t>(slot), 0, slot);
  for (std::size_t i = 32; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i + slot);
  }
  return image;
}

Road& SetUpRoad() {
  static Road* road = [] {
    auto* made = new Road();
    rex::SetLogLevel(spdlog::level::off);
    static const dawn::fuzz::RunFolder run_folder("fuzz_portal_packets");
    const std::filesystem::path& folder = run_folder.path();
    rex::cvar::SetFlagByName("portal_audio", "off");
    brightkins::InstallPortal(folder / "Figures");
    for (const unsigned slot : {0U, 5U, 15U}) {
      const std::filesystem::path file = folder / ("slot" + std::to_string(slot) + ".dump");
      const FigureDump image = PatternFigure(slot);
      if (!brightkins::portal::SaveFigureFile(file, image) ||
          !brightkins::PlaceFigureFile(static_cast<int>(slot), file)) {
        std::abort();
      }
      made->files[slot] = file;
      made->expected[slot] = image;
    }
    return made;
  }();
  return *road;
}

// What a packet does to the figure files when it is a valid block write.
void FollowWrite(Road& road, std::span<const std::uint8_t> packet) {
  std::uint8_t padded[32] = {};
  std::copy_n(packet.begin(), std::min<std::size_t>(packet.size(), 32), padded);
  if (padded[0] != 0x0B || padded[1] != 0x14 || padded[2] != 'W') {
    return;
  }
  const unsigned slot = padded[3] & 0x0F;
  const unsigned block = padded[4];
  const auto image = road.expected.find(slot);
  if (block >= 64 || image == road.expected.end()) {
    return;
  }
  std::memcpy(image->second.data() + 16 * block, padded + 5, 16);
}

// Save-back runs on the figure writer's thread: what it holds is written first.
void CheckFiles(const Road& road) {
  brightkins::FlushFigureWrites();
  for (const auto& [slot, file] : road.files) {
    const std::optional<FigureDump> on_disk = brightkins::portal::LoadFigureFile(file);
    if (!on_disk || *on_disk != road.expected.at(slot)) {
      std::fprintf(stderr, "slot %u's figure file changed without a valid write\n", slot);
      std::abort();
    }
  }
}

}  // namespace

// Input: a run of records, each a control byte and its bytes. Control bit 7
// set: a read into a buffer of (control & 63) bytes; clear: a packet of
// (control & 63) bytes follows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Road& road = SetUpRoad();
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t length = control & 63;
    if ((control & 0x80) != 0) {
      std::vector<std::uint8_t> buffer(length);
      std::uint32_t count = 0;
      std::uint16_t delivered = 0;
      brightkins::ReadPortalPacket(buffer, &count, &delivered);
      if (count > length) {
        std::abort();
      }
      continue;
    }
    const std::size_t take = std::min(length, size - at);
    const std::vector<std::uint8_t> packet(data + at, data + at + take);
    at += take;
    brightkins::WritePortalPacket(packet);
    FollowWrite(road, packet);
  }
  CheckFiles(road);
  return 0;
}
