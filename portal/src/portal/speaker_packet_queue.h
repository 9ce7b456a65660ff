#pragma once

// The bounded queue between the thread that produces a real portal's speaker
// packets and the thread that writes them to the device. A push never waits:
// when the queue is full the oldest packet is dropped and counted.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "portal/speaker_packet.h"
#include "rex/clock.h"

namespace brightkins::portal {

class SpeakerPacketQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Ignored once the queue is closed.
  void Push(const SpeakerPacket& packet);
  // The oldest packet, waiting up to timeout_ms for one (0 or less: no wait);
  // nothing on time-out or once the queue is closed.
  std::optional<SpeakerPacket> Pop(int timeout_ms);
  // Drops the queued packets and wakes every waiter; later pushes are ignored
  // and pops answer at once with nothing.
  void Close();
  std::uint64_t DroppedCount() const;

 private:
  mutable std::mutex mutex_;
  rex::clock::Condition changed_;
  std::deque<SpeakerPacket> packets_;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace brightkins::portal
