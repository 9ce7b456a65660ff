#include "portal/speaker_packet_queue.h"

#include <chrono>

namespace brightkins::portal {

void SpeakerPacketQueue::Push(const SpeakerPacket& packet) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    if (packets_.size() == kCapacity) {
      packets_.pop_front();
      ++dropped_;
    }
    packets_.push_back(packet);
  }
  changed_.notify_one();
}

std::optional<SpeakerPacket> SpeakerPacketQueue::Pop(int timeout_ms) {
  const std::int64_t deadline =
      rex::clock::DeadlineAfter(std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0));
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return closed_ || !packets_.empty(); });
  if (packets_.empty()) {
    return std::nullopt;
  }
  SpeakerPacket packet = packets_.front();
  packets_.pop_front();
  return packet;
}

void SpeakerPacketQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    packets_.clear();
  }
  changed_.notify_all();
}

std::uint64_t SpeakerPacketQueue::DroppedCount() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace brightkins::portal
