#include "portal/speaker_writer.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "rex/logging.h"

namespace brightkins::portal {
namespace {

// The longest the thread sleeps before it looks at the closing flag again;
// closing the queue wakes it at once anyway.
constexpr int kPopTimeoutMs = 500;

}  // namespace

SpeakerWriter::SpeakerWriter(SpeakerReportWrite write) : write_(std::move(write)) {}

SpeakerWriter::~SpeakerWriter() {
  Stop();
}

void SpeakerWriter::WriteAudio(std::span<const std::int16_t> samples) {
  if (closing_) {
    return;
  }
  std::call_once(started_, [this] {
    try {
      thread_ = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error& error) {
      // Without the thread the bounded queue simply fills and drops its oldest.
      REXLOG_WARN("core", "Portal: cannot start the speaker writer thread: {}", error.what());
    }
  });
  PackSpeakerSamples(packer_, samples,
                     [this](const SpeakerPacket& packet) { queue_.Push(packet); });
}

void SpeakerWriter::Stop() {
  closing_ = true;
  queue_.Close();
  // Marks the thread as started, so a later WriteAudio cannot start one.
  std::call_once(started_, [] {});
  if (thread_.joinable()) {
    thread_.join();
  }
}

void SpeakerWriter::WriterLoop() {
  std::array<std::uint8_t, kSpeakerReportSize> report{};
  // A device that is gone fails every packet: said once per writer, that is
  // once per device object.
  bool failure_logged = false;
  while (true) {
    const std::optional<SpeakerPacket> packet = queue_.Pop(kPopTimeoutMs);
    if (!packet) {
      if (closing_) {
        return;
      }
      continue;
    }
    std::copy(packet->begin(), packet->end(), report.begin() + 1);
    if (write_(report) < 0 && !std::exchange(failure_logged, true)) {
      REXLOG_WARN("core", "Portal: speaker audio write failed");
    }
  }
}

}  // namespace brightkins::portal
