#pragma once

// Guest memory as the hooks see it: the kernel state's guest memory, which
// translates guest addresses and keeps every word big-endian. Hooks run only
// while the title runs, so the kernel state exists.

#include <cstdint>

#include "rex/memory.h"

namespace dawnrecomp {

const rex::memory::Memory& GuestMemory();

// The low 32 bits of a general-register slot, the part the guest sees.
inline std::uint32_t Low32(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot);
}

}  // namespace dawnrecomp
