/*
 * Checks the raw non-controller calls on guest memory: a packet travels from a guest buffer to the
 * registered handler, and a reply travels back with its count and delivered value. The fixture
 * sets up the memory, the current kernel state and one allocation for all three. A test registers
 * a RecordingHandler or leaves none, makes the call and compares both sides. Handler and kernel
 * state are registered globally, so teardown clears both.
 */
#include "rex/kernel/xam/non_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "rex/memory.h"
#include "rex/system/kernel_state.h"

namespace rex::kernel::xam {
namespace {

constexpr std::uint32_t kReadWrite = memory::kMemoryProtectRead | memory::kMemoryProtectWrite;

class RecordingHandler : public NonControllerHandler {
 public:
  std::uint32_t Read(std::uint32_t user_index, std::span<std::uint8_t> buffer, std::uint32_t* count,
                     std::uint16_t* delivered) override {
    read_user = user_index;
    read_capacity = buffer.size();
    // The reply a test sets must fit the buffer length it passes.
    std::copy(reply.begin(), reply.end(), buffer.begin());
    *count = static_cast<std::uint32_t>(reply.size());
    *delivered = 1;
    return 0;
  }
  std::uint32_t Write(std::uint32_t /*user_index*/, std::span<const std::uint8_t> packet) override {
    written.emplace_back(packet.begin(), packet.end());
    return 0;
  }

  std::vector<std::uint8_t> reply;
  std::vector<std::vector<std::uint8_t>> written;
  // No test passes 99, so a later 2 can only come from the call.
  std::uint32_t read_user = 99;
  std::size_t read_capacity = 0;
};

// Guest memory with a kernel state, and the game's packet buffers in the high
// heap (so the 0x1000 host offset is on the road).
class XamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system::SetKernelState(&kernel_state_);
    buffers_ = memory_.LookupHeap(0xE0000000)->Alloc(0x100, 0, kReadWrite);
    ASSERT_NE(buffers_, 0u);
  }
  void TearDown() override {
    // The handler is a local of the test body and is already gone here; clearing the registration
    // keeps its pointer from the next test.
    RegisterNonControllerHandler(nullptr);
    system::SetKernelState(nullptr);
  }

  std::uint32_t buffer() const { return buffers_; }
  // The block is 0x100 bytes: packets have the first 0x80, then four bytes of count, then the
  // delivered value at 0x84. A packet longer than 128 bytes would run into the count.
  std::uint32_t count() const { return buffers_ + 0x80; }
  std::uint32_t delivered() const { return buffers_ + 0x84; }

  memory::Memory memory_;
  system::KernelState kernel_state_{&memory_, nullptr, nullptr};
  std::uint32_t buffers_ = 0;
};

TEST_F(XamTest, WithoutHandlerTheGameSeesDeviceNotConnectedAndKeepsItsValues) {
  // Nonzero start values tell an untouched output from one that was set to zero.
  memory_.Store<std::uint32_t>(count(), 7);
  memory_.Store<std::uint16_t>(delivered(), 3);
  EXPECT_EQ(XamInputNonControllerGetRaw(0, buffer(), 32, count(), delivered()),
            kResultDeviceNotConnected);
  EXPECT_EQ(XamInputNonControllerSetRaw(0, buffer(), 32), kResultDeviceNotConnected);
  EXPECT_EQ(memory_.Load<std::uint32_t>(count()), 7u);
  EXPECT_EQ(memory_.Load<std::uint16_t>(delivered()), 3u);
  EXPECT_EQ(0x8007048Fu, kResultDeviceNotConnected);
}

TEST_F(XamTest, PacketsReachTheHandlerByteForByte) {
  RecordingHandler handler;
  RegisterNonControllerHandler(&handler);
  const std::vector<std::uint8_t> packet = {0x0B, 0x14, 'W', 0x23, 0x08, 0xAA, 0x55};
  std::copy(packet.begin(), packet.end(), memory_.TranslateVirtual(buffer()));
  EXPECT_EQ(XamInputNonControllerSetRaw(0, buffer(), static_cast<std::uint32_t>(packet.size())),
            0u);
  ASSERT_EQ(handler.written.size(), 1u);
  EXPECT_EQ(handler.written[0], packet);
}

TEST_F(XamTest, ReadsFillTheGuestBufferAndBigEndianOutValues) {
  RecordingHandler handler;
  handler.reply = {0x0B, 0x14, 'S', 0x03, 0x00, 0x00, 0x00, 0x05, 0x01};
  RegisterNonControllerHandler(&handler);
  ASSERT_EQ(XamInputNonControllerGetRaw(2, buffer(), 32, count(), delivered()), 0u);
  EXPECT_EQ(handler.read_user, 2u);
  EXPECT_EQ(handler.read_capacity, 32u);
  const std::uint8_t* guest = memory_.TranslateVirtual(buffer());
  EXPECT_TRUE(std::equal(handler.reply.begin(), handler.reply.end(), guest));
  // The reply has 9 bytes, stored as 00 00 00 09, so the byte at index 3 holds the 9.
  EXPECT_EQ(memory_.TranslateVirtual(count())[3], handler.reply.size());  // big-endian low byte
  EXPECT_EQ(memory_.Load<std::uint32_t>(count()), handler.reply.size());
  EXPECT_EQ(memory_.Load<std::uint16_t>(delivered()), 1u);
}

}  // namespace
}  // namespace rex::kernel::xam
