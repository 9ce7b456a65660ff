#pragma once

// XAM's non-controller devices (the portal among them): the game's raw reads and
// writes go to the one registered handler.

#include <cstdint>
#include <span>

namespace rex::kernel::xam {

// The game's view of a missing device (the HRESULT form of error 1167).
inline constexpr std::uint32_t kResultDeviceNotConnected = 0x8007048F;

class NonControllerHandler {
 public:
  virtual ~NonControllerHandler() = default;
  // Fills buffer with one packet; count receives the bytes delivered and
  // delivered a non-zero flag when a packet came. user_index is the game's first
  // argument, passed through unread. Returns 0 or kResultDeviceNotConnected.
  virtual std::uint32_t Read(std::uint32_t user_index, std::span<std::uint8_t> buffer,
                             std::uint32_t* count, std::uint16_t* delivered) = 0;
  virtual std::uint32_t Write(std::uint32_t user_index, std::span<const std::uint8_t> packet) = 0;
};

// Routes the game's raw reads and writes to handler from now on (null: none).
// The handler must outlive every later call; the program registers one for good.
void RegisterNonControllerHandler(NonControllerHandler* handler);

// The game's raw calls, with guest addresses: the buffer of buffer_size bytes,
// a big-endian 32-bit count and a big-endian 16-bit delivered flag. Without a
// handler they answer kResultDeviceNotConnected and leave guest memory as it
// was. They need the kernel state's guest memory. Safe from any guest thread.
std::uint32_t XamInputNonControllerGetRaw(std::uint32_t user_index, std::uint32_t buffer_address,
                                          std::uint32_t buffer_size, std::uint32_t count_address,
                                          std::uint32_t delivered_address);
std::uint32_t XamInputNonControllerSetRaw(std::uint32_t user_index, std::uint32_t packet_address,
                                          std::uint32_t packet_size);

}  // namespace rex::kernel::xam
