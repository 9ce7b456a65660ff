/*
 * Checks the bounded queue that hands speaker packets from one thread to another. Push adds a
 * packet and discards the oldest when 64 are waiting, Pop waits up to a number of milliseconds,
 * and Close ends a wait and turns later packets away.
 */
#include "portal/speaker_packet_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brightkins::portal {
namespace {

SpeakerPacket Numbered(std::uint8_t number) {
  SpeakerPacket packet{};
  packet[0] = number;
  return packet;
}

TEST(SpeakerPacketQueue, AFullQueueDropsItsOldestPacket) {
  SpeakerPacketQueue queue;
  // Pushes 65 packets, one more than fit, so packet 0 is lost and 1 to 64 remain in order.
  for (int i = 0; i <= 64; ++i) {
    queue.Push(Numbered(static_cast<std::uint8_t>(i)));
  }
  EXPECT_EQ(queue.DroppedCount(), 1U);
  for (int i = 1; i <= 64; ++i) {
    const auto packet = queue.Pop(0);
    ASSERT_TRUE(packet);
    EXPECT_EQ((*packet)[0], i);
  }
  EXPECT_FALSE(queue.Pop(0));
}

TEST(SpeakerPacketQueue, PopWaitsForItsTimeOut) {
  SpeakerPacketQueue queue;
  EXPECT_FALSE(queue.Pop(0));
  EXPECT_FALSE(queue.Pop(-5));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.Pop(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(SpeakerPacketQueue, APushWakesAWaitingPop) {
  SpeakerPacketQueue queue;
  std::thread pusher([&queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Push(Numbered(9));
  });
  const auto packet = queue.Pop(60'000);
  pusher.join();
  ASSERT_TRUE(packet);
  EXPECT_EQ((*packet)[0], 9);
}

TEST(SpeakerPacketQueue, CloseEndsAWaitAndRefusesLaterPackets) {
  SpeakerPacketQueue queue;
  queue.Push(Numbered(1));
  // Starts filled, so the final check proves that Pop returned an empty result.
  std::optional<SpeakerPacket> popped = Numbered(0);
  std::thread waiter([&] {
    // Takes packet 1, so the next Pop finds nothing and has to wait for Close.
    queue.Pop(0);
    popped = queue.Pop(std::numeric_limits<int>::max());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Close();
  waiter.join();
  EXPECT_FALSE(popped);

  queue.Push(Numbered(2));
  EXPECT_FALSE(queue.Pop(0));
  // A packet refused after Close does not count as dropped.
  EXPECT_EQ(queue.DroppedCount(), 0U);
}

}  // namespace
}  // namespace brightkins::portal
