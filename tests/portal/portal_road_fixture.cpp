/*
 * Wraps report bytes into 32-byte game packets, passes them through the portal front, and unwraps
 * the reports that come back.
 */
#include "portal_road_fixture.h"

#include <algorithm>

#include "portal_rex/front/portal_rex.h"

namespace dawn::test {

XamPacket GameCommand(std::initializer_list<std::uint8_t> report_bytes) {
  XamPacket packet{};
  packet[0] = 0x0B;
  packet[1] = 0x14;
  // At most 30 bytes fit behind the two header bytes, and the copy does not check the length;
  // bytes not given stay zero.
  std::copy(report_bytes.begin(), report_bytes.end(), packet.begin() + 2);
  return packet;
}

GameRead ReadOnce() {
  GameRead read;
  read.result = brightkins::ReadPortalPacket(read.packet, &read.count, &read.delivered);
  return read;
}

std::uint32_t SendCommand(std::initializer_list<std::uint8_t> report_bytes) {
  return brightkins::WritePortalPacket(GameCommand(report_bytes));
}

std::optional<PortalReport> NextReport() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const GameRead read = ReadOnce();
    if (read.delivered == 1) {
      PortalReport report{};
      std::copy_n(read.packet.begin() + 2, 30, report.begin());
      return report;
    }
  }
  return std::nullopt;
}

}  // namespace dawn::test
