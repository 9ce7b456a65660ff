/*
 * Translates between the game's framed 32-byte packets and the portal device's reports. A read
 * takes one report from the device, puts the two frame bytes before it and copies it to the
 * caller's buffer. A write goes by the packet's second byte: speaker data passes through the
 * decoder, a command goes straight to the device. The read alternation and the decoder live on
 * from call to call, so the order of calls matters.
 */
#include "portal/xam_portal_protocol.h"

#include <algorithm>

namespace brightkins::portal {
namespace {

constexpr std::uint8_t kFrameByte = 0x0B;
constexpr std::uint8_t kCommandKind = 0x14;
constexpr std::uint8_t kSpeakerKind = 0x17;
constexpr std::size_t kFrameSize = 2;
constexpr std::size_t kReportBytesSent = kXamPacketSize - kFrameSize;

void Deliver(std::uint32_t* delivered_count, std::uint16_t* delivered_flag, std::uint32_t count,
             std::uint16_t flag) {
  if (delivered_count != nullptr) {
    *delivered_count = count;
  }
  if (delivered_flag != nullptr) {
    *delivered_flag = flag;
  }
}

// Only a status report can be held back; replies to commands pass even while the portal is
// inactive.
bool IsWithheldStatus(const PortalReport& report) {
  return report[0] == kStatusLetter && (report[kStatusActiveByte] & 1) == 0;
}

}  // namespace

std::optional<PortalReport> ParseXamPortalCommand(std::span<const std::uint8_t> packet) {
  if (packet.size() < kFrameSize || packet[0] != kFrameByte || packet[1] != kCommandKind) {
    return std::nullopt;
  }
  PortalReport report{};
  // A 10-byte packet fills 8 bytes and leaves the zeros behind them; anything past byte 31 is
  // ignored.
  std::copy_n(packet.begin() + kFrameSize, std::min(packet.size() - kFrameSize, kReportBytesSent),
              report.begin());
  return report;
}

XamPacket BuildXamPortalReply(const PortalReport& report) {
  XamPacket packet{};
  packet[0] = kFrameByte;
  packet[1] = kCommandKind;
  std::copy_n(report.begin(), kReportBytesSent, packet.begin() + kFrameSize);
  return packet;
}

bool IsXamSpeakerPacket(std::span<const std::uint8_t> packet) {
  // The third byte guarantees at least one byte of audio behind the frame.
  return packet.size() >= 3 && packet[0] == kFrameByte && packet[1] == kSpeakerKind;
}

std::uint32_t XamPortalProtocol::Read(PortalDevice* device, std::span<std::uint8_t> buffer,
                                      std::uint32_t* delivered_count,
                                      std::uint16_t* delivered_flag) {
  if (device == nullptr) {
    last_read_delivered_ = false;
    return kXamDeviceNotConnected;
  }
  // This empty read leaves the device alone, so no waiting reply is used up by it.
  if (last_read_delivered_) {
    last_read_delivered_ = false;
    Deliver(delivered_count, delivered_flag, 0, 0);
    return kXamSuccess;
  }
  const PortalReport report = device->Read();
  // The withheld report is already taken from the device and is not kept. The flag stays false, so
  // the next read asks the device again.
  if (IsWithheldStatus(report)) {
    Deliver(delivered_count, delivered_flag, 0, 0);
    return kXamSuccess;
  }
  const XamPacket packet = BuildXamPortalReply(report);
  const std::size_t count = std::min(buffer.size(), packet.size());
  std::copy_n(packet.begin(), count, buffer.begin());
  Deliver(delivered_count, delivered_flag, static_cast<std::uint32_t>(count), 1);
  last_read_delivered_ = true;
  return kXamSuccess;
}

std::uint32_t XamPortalProtocol::Write(PortalDevice* device, std::span<const std::uint8_t> packet) {
  if (device == nullptr) {
    return kXamDeviceNotConnected;
  }
  if (IsXamSpeakerPacket(packet)) {
    samples_.clear();
    speaker_decoder_.DecodeBytes(packet.subspan(kFrameSize), samples_);
    device->WriteAudio(samples_);
    return kXamSuccess;
  }
  if (const std::optional<PortalReport> command = ParseXamPortalCommand(packet)) {
    // The decoder carries its state from packet to packet, so an 'M' command starts it afresh
    // before the device sees the command.
    if ((*command)[0] == 'M') {
      speaker_decoder_.Reset();
    }
    device->Write(*command);
  }
  return kXamSuccess;
}

}  // namespace brightkins::portal
