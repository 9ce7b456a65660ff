#pragma once

// Guest memory as the developer tools reach it while the game runs: host
// addresses through the heap that holds an address, and whether a range lies in
// committed memory with a protection, asked region by region of the heaps.

#include <cstdint>

namespace rex::memory {
class Memory;
}

namespace dawnrecomp {

// The memory's host base plus the address plus the host offset of the heap
// that holds it (nothing added when no heap holds it).
std::uint8_t* GuestHostAddress(const rex::memory::Memory& memory, std::uint32_t address);

// Whether all size bytes from the address lie in committed regions whose
// protection has every bit of protect (rex::memory::kMemoryProtect*). A size of
// 0 asks about nothing and is true.
bool IsGuestRangeCommitted(const rex::memory::Memory& memory, std::uint32_t address,
                           std::uint64_t size, std::uint32_t protect);

// The same for reading.
inline bool IsGuestRangeReadable(const rex::memory::Memory& memory, std::uint32_t address,
                                 std::uint64_t size) {
  return IsGuestRangeCommitted(memory, address, size, 1);
}

}  // namespace dawnrecomp
