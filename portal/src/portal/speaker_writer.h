#pragma once

// Plays speaker samples on a real portal's own speaker. The caller only packs
// and queues; a thread of the writer's own, started on the first samples, takes
// the packets from the bounded queue and hands each to the device as one
// 65-byte HID output report (report id 0, then the 64 packet bytes). A device
// that is slow or gone therefore never holds up the game's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "portal/speaker_packet.h"
#include "portal/speaker_packet_queue.h"

namespace brightkins::portal {

inline constexpr std::size_t kSpeakerReportSize = 65;

// Writes one 65-byte report to the device and returns the HID write's result
// (negative on failure). Runs on the writer thread; it takes the device's own
// lock around the write.
using SpeakerReportWrite = std::function<int(std::span<const std::uint8_t> report)>;

class SpeakerWriter {
 public:
  explicit SpeakerWriter(SpeakerReportWrite write);
  // Stops the thread (see Stop).
  ~SpeakerWriter();
  SpeakerWriter(const SpeakerWriter&) = delete;
  SpeakerWriter& operator=(const SpeakerWriter&) = delete;

  // Packs and queues the samples; the first call starts the writer thread.
  // Calls must not overlap (the portal handler's lock serialises them).
  void WriteAudio(std::span<const std::int16_t> samples);

  // The device is going away: queued packets are dropped, the thread ends
  // without writing again and is joined. Later samples are ignored.
  void Stop();

 private:
  void WriterLoop();

  SpeakerReportWrite write_;
  SpeakerPacketQueue queue_;
  SpeakerPackerState packer_;
  std::once_flag started_;
  std::thread thread_;
  std::atomic<bool> closing_ = false;
};

}  // namespace brightkins::portal
