#pragma once

// The portal device every portal implementation offers, and the 32-byte report
// that is the common language of all of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brightkins::portal {

inline constexpr std::size_t kPortalReportSize = 32;
inline constexpr unsigned kPortalSlotCount = 16;

// Byte 0 is the command or reply letter; the rest depends on the letter.
using PortalReport = std::array<std::uint8_t, kPortalReportSize>;

// Two bits per slot in a status report.
enum class SlotStatus : std::uint8_t {
  kEmpty = 0,
  kPresent = 1,
  kDeparted = 2,  // shown once after a figure was taken off
  kArrived = 3,   // shown in the status reports right after a figure came on
};

inline constexpr std::uint8_t kStatusLetter = 'S';
// Bit 0 of byte 6 of a status report: the game has activated the portal.
inline constexpr std::size_t kStatusActiveByte = 6;

// Bytes 1 to 4 of a status report as one little-endian word: slot i in bits
// 2i and 2i+1.
inline std::uint32_t SlotStatusWord(const PortalReport& report) {
  return report[1] | (report[2] << 8) | (report[3] << 16) |
         (static_cast<std::uint32_t>(report[4]) << 24);
}
inline void SetSlotStatusWord(PortalReport& report, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    report[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}
inline SlotStatus StatusOfSlot(std::uint32_t word, unsigned slot) {
  return static_cast<SlotStatus>((word >> (2 * slot)) & 3);
}

// A command report: its letter and first two argument bytes (slot, block, ...).
inline PortalReport PortalCommand(std::uint8_t letter, int byte1 = 0, int byte2 = 0) {
  PortalReport command{};
  command[0] = letter;
  command[1] = static_cast<std::uint8_t>(byte1);
  command[2] = static_cast<std::uint8_t>(byte2);
  return command;
}

class PortalDevice {
 public:
  virtual ~PortalDevice() = default;
  // One command; a device may drop it.
  virtual void Write(const PortalReport& command) = 0;
  // The next reply or status report.
  virtual PortalReport Read() = 0;
  // Signed 16-bit mono speaker samples at 8,000 Hz; a device may drop them.
  virtual void WriteAudio(std::span<const std::int16_t> samples) = 0;
};

}  // namespace brightkins::portal
