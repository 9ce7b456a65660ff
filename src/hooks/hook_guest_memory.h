#pragma once

// Guest memory as the hooks see it: the kernel state's guest memory, host address
// = base + guest address (+ 0x1000 from 0xE0000000 up), every word big-endian.
// Hooks run only while the title runs, so the kernel state exists.

#include <cstdint>

namespace dawnrecomp::hooks {

std::uint8_t* GuestPointer(std::uint32_t guest_address);

std::uint32_t LoadGuestWord(std::uint32_t guest_address);
void StoreGuestWord(std::uint32_t guest_address, std::uint32_t value);
float LoadGuestFloat(std::uint32_t guest_address);
void StoreGuestFloat(std::uint32_t guest_address, float value);

// The low 32 bits of a general-register slot, the part the guest sees.
inline std::uint32_t Low32(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot);
}

}  // namespace dawnrecomp::hooks
