#pragma once

// The game's side of the portal: its 32-byte packets, framed 0x0B 0x14 for
// commands and replies and 0x0B 0x17 for speaker audio, turned into reports and
// samples for a portal device, with the result codes the game expects.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portal/g721_decoder.h"
#include "portal/portal_device.h"

namespace brightkins::portal {

inline constexpr std::size_t kXamPacketSize = 32;
using XamPacket = std::array<std::uint8_t, kXamPacketSize>;

inline constexpr std::uint32_t kXamSuccess = 0;
// The result for a missing device: "device not connected" (error 1167) in its
// HRESULT form, as XAM gives it; the portal front checks that the two agree.
inline constexpr std::uint32_t kXamDeviceNotConnected = 0x8007048F;

// A report from a 0x0B 0x14 packet (its bytes 2 to 31, then two zero bytes); a
// packet shorter than 32 bytes reads as if padded with zeros.
std::optional<PortalReport> ParseXamPortalCommand(std::span<const std::uint8_t> packet);
// 0x0B 0x14 and the report's bytes 0 to 29.
XamPacket BuildXamPortalReply(const PortalReport& report);

// One per handler; the caller serialises the calls.
class XamPortalProtocol {
 public:
  // Every other read delivers nothing: the game reads twice per report. A status
  // report while the game has not activated the portal is withheld. The two
  // out-values are written unless there is no device; null ones are skipped.
  std::uint32_t Read(PortalDevice* device, std::span<std::uint8_t> buffer,
                     std::uint32_t* delivered_count, std::uint16_t* delivered_flag);
  // Commands go to the device's Write, speaker packets decoded to its WriteAudio;
  // anything else is accepted and ignored.
  std::uint32_t Write(PortalDevice* device, std::span<const std::uint8_t> packet);

 private:
  bool last_read_delivered_ = false;
  G721Decoder speaker_decoder_;
  std::vector<std::int16_t> samples_;  // kept between packets so speaker traffic does not allocate
};

// Whether a packet is the game's speaker audio.
bool IsXamSpeakerPacket(std::span<const std::uint8_t> packet);

}  // namespace brightkins::portal
