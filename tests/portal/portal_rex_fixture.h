#pragma once

// Drives the portal as the game does: 32-byte packets in, 32-byte packets out
// through the portal front's I/O.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "portal/figure_dump.h"
#include "portal/xam_portal_protocol.h"
#include "portal_report_fixture.h"

namespace dawn::test {

using brightkins::portal::PortalReport;
using brightkins::portal::XamPacket;

// 0x0B 0x14 followed by the report bytes given.
XamPacket GameCommand(std::initializer_list<std::uint8_t> report_bytes);

struct GameRead {
  std::uint32_t result = 0;
  std::uint32_t count = 0;
  std::uint16_t delivered = 0;
  XamPacket packet{};
};
GameRead ReadOnce();
std::uint32_t SendCommand(std::initializer_list<std::uint8_t> report_bytes);

// The report of the next read that delivers one (the game reads until it gets
// one); nothing when a few reads in a row deliver nothing.
std::optional<PortalReport> NextReport();

}  // namespace dawn::test
