#include "portal/xam_portal_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using brightkins::portal::BuildXamPortalReply;
using brightkins::portal::kXamDeviceNotConnected;
using brightkins::portal::ParseXamPortalCommand;
using brightkins::portal::PortalDevice;
using brightkins::portal::PortalReport;
using brightkins::portal::XamPacket;
using brightkins::portal::XamPortalProtocol;

// Answers with scripted reports, then with an active status report.
class ScriptedDevice : public PortalDevice {
 public:
  void Write(const PortalReport& command) override { commands.push_back(command); }
  PortalReport Read() override {
    ++reads;
    if (script.empty()) {
      PortalReport status{'S'};
      status[6] = 1;
      return status;
    }
    const PortalReport next = script.front();
    script.pop_front();
    return next;
  }
  void WriteAudio(std::span<const std::int16_t> samples) override {
    audio.emplace_back(samples.begin(), samples.end());
  }

  std::deque<PortalReport> script;
  std::vector<PortalReport> commands;
  std::vector<std::vector<std::int16_t>> audio;
  int reads = 0;
};

struct ReadResult {
  std::uint32_t result;
  std::uint32_t count;
  std::uint16_t delivered;
};

ReadResult ReadInto(XamPortalProtocol& protocol, PortalDevice* device,
                    std::span<std::uint8_t> buffer) {
  ReadResult read{0, 0xDEAD, 0xBE};
  read.result = protocol.Read(device, buffer, &read.count, &read.delivered);
  return read;
}

TEST(XamPortalFraming, CommandAndReplyCarryThirtyReportBytes) {
  XamPacket packet{0x0B, 0x14};
  for (int i = 2; i < 32; ++i) {
    packet[i] = static_cast<std::uint8_t>(i);
  }
  const std::optional<PortalReport> command = ParseXamPortalCommand(packet);
  ASSERT_TRUE(command);
  EXPECT_EQ((*command)[0], 2);
  EXPECT_EQ((*command)[29], 31);
  EXPECT_EQ((*command)[30], 0);
  EXPECT_EQ((*command)[31], 0);

  PortalReport report{};
  for (int i = 0; i < 32; ++i) {
    report[i] = static_cast<std::uint8_t>(0x80 + i);
  }
  const XamPacket reply = BuildXamPortalReply(report);
  EXPECT_EQ(reply[0], 0x0B);
  EXPECT_EQ(reply[1], 0x14);
  EXPECT_EQ(reply[2], 0x80);
  EXPECT_EQ(reply[31], 0x80 + 29) << "report bytes 30 and 31 are not sent";

  for (const XamPacket& other : {XamPacket{0x0B, 0x17}, XamPacket{0x0C, 0x14}, XamPacket{}}) {
    EXPECT_FALSE(ParseXamPortalCommand(other));
  }
}

TEST(XamPortalProtocol, WithoutDeviceEverythingIsNotConnected) {
  XamPortalProtocol protocol;
  std::array<std::uint8_t, 32> buffer{};
  const ReadResult read = ReadInto(protocol, nullptr, buffer);
  EXPECT_EQ(read.result, kXamDeviceNotConnected);
  EXPECT_EQ(read.count, 0xDEADU) << "out-values untouched";
  EXPECT_EQ(read.delivered, 0xBE);
  const XamPacket command{0x0B, 0x14, 'R'};
  EXPECT_EQ(protocol.Write(nullptr, command), kXamDeviceNotConnected);
}

TEST(XamPortalProtocol, ReadsAlternateBetweenAReportAndNothing) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  std::array<std::uint8_t, 32> buffer{};
  for (int pair = 0; pair < 3; ++pair) {
    const ReadResult report = ReadInto(protocol, &device, buffer);
    EXPECT_EQ(report.result, 0U);
    EXPECT_EQ(report.count, 32U);
    EXPECT_EQ(report.delivered, 1);
    EXPECT_EQ(buffer[2], 'S');
    const ReadResult nothing = ReadInto(protocol, &device, buffer);
    EXPECT_EQ(nothing.count, 0U);
    EXPECT_EQ(nothing.delivered, 0);
  }
  EXPECT_EQ(device.reads, 3) << "the empty reads do not ask the device";
}

TEST(XamPortalProtocol, InactiveStatusIsWithheldButRepliesAreDelivered) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  const PortalReport inactive{'S'};
  device.script = {inactive, inactive, inactive, PortalReport{'R', 0x02, 0x1B}, inactive};
  std::array<std::uint8_t, 32> buffer{};
  for (int i = 0; i < 3; ++i) {
    const ReadResult read = ReadInto(protocol, &device, buffer);
    EXPECT_EQ(read.result, 0U);
    EXPECT_EQ(read.count, 0U);
    EXPECT_EQ(read.delivered, 0);
  }
  EXPECT_EQ(ReadInto(protocol, &device, buffer).delivered, 1);
  EXPECT_EQ(buffer[2], 'R');
  EXPECT_EQ(ReadInto(protocol, &device, buffer).delivered, 0);
  EXPECT_EQ(ReadInto(protocol, &device, buffer).delivered, 0);
  EXPECT_EQ(device.reads, 5);
}

TEST(XamPortalProtocol, ShortBufferGetsOnlyItsLength) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  std::array<std::uint8_t, 40> storage{};
  storage.fill(0x77);
  const ReadResult read = ReadInto(protocol, &device, std::span(storage).first(5));
  EXPECT_EQ(read.count, 5U);
  EXPECT_EQ(storage[2], 'S');
  EXPECT_EQ(storage[5], 0x77) << "nothing written past the buffer";
  ScriptedDevice empty_buffer_device;
  XamPortalProtocol other;
  EXPECT_EQ(ReadInto(other, &empty_buffer_device, {}).count, 0U);
}

TEST(XamPortalProtocol, NullOutPointersAreSkipped) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  std::array<std::uint8_t, 32> buffer{};
  EXPECT_EQ(protocol.Read(&device, buffer, nullptr, nullptr), 0U);
  EXPECT_EQ(protocol.Read(&device, buffer, nullptr, nullptr), 0U);
}

TEST(XamPortalProtocol, ShortAndForeignPacketsAreAcceptedAndIgnored) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  const std::vector<std::vector<std::uint8_t>> packets = {
      {}, {0x0B}, {0x0B, 0x17}, {0x0A, 0x14, 'R'}, {0x0B, 0x15, 'R'}};
  for (const auto& packet : packets) {
    EXPECT_EQ(protocol.Write(&device, packet), 0U);
  }
  EXPECT_TRUE(device.commands.empty());
  EXPECT_TRUE(device.audio.empty());
}

TEST(XamPortalProtocol, ShortCommandIsPaddedAndLongOneCut) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  protocol.Write(&device, std::vector<std::uint8_t>{0x0B, 0x14, 'Q', 0x01});
  std::vector<std::uint8_t> long_packet(64, 0xEE);
  long_packet[0] = 0x0B;
  long_packet[1] = 0x14;
  protocol.Write(&device, long_packet);
  ASSERT_EQ(device.commands.size(), 2U);
  EXPECT_EQ(device.commands[0], (PortalReport{'Q', 0x01}));
  EXPECT_EQ(device.commands[1][29], 0xEE);
  EXPECT_EQ(device.commands[1][30], 0);
}

TEST(XamPortalProtocol, SpeakerPacketsDecodeTwoSamplesPerByteAndMResets) {
  XamPortalProtocol protocol;
  ScriptedDevice device;
  const std::vector<std::uint8_t> speaker = {0x0B, 0x17, 0x21, 0x7F, 0x35, 0x9C};
  protocol.Write(&device, speaker);
  protocol.Write(&device, speaker);
  protocol.Write(&device, XamPacket{0x0B, 0x14, 'M', 0x01});
  protocol.Write(&device, speaker);
  ASSERT_EQ(device.audio.size(), 3U);
  EXPECT_EQ(device.audio[0].size(), 8U);
  EXPECT_EQ(device.audio[2], device.audio[0]) << "'M' puts the decoder back to its start";
  EXPECT_NE(device.audio[1], device.audio[0]) << "the decoder keeps its state between packets";
  ASSERT_EQ(device.commands.size(), 1U);
}

}  // namespace
