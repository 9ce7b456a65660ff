#include "portal_road_fixture.h"

#include <algorithm>

#include "portal_rex/portal_rex.h"
#include "rex/logging.h"

namespace dawn::test {

XamPacket GameCommand(std::initializer_list<std::uint8_t> report_bytes) {
  XamPacket packet{};
  packet[0] = 0x0B;
  packet[1] = 0x14;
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

CoreLog::CoreLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
  sink_->set_pattern("%v");
  rex::GetLoggerRaw("core")->sinks().push_back(sink_);
}

CoreLog::~CoreLog() {
  std::erase(rex::GetLoggerRaw("core")->sinks(), sink_);
}

int CoreLog::Count(const std::string& text) const {
  const std::vector<std::string> lines = sink_->last_formatted();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

}  // namespace dawn::test
