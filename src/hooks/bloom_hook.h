#pragma once

// Bloom: the game has a bloom pass it leaves off; with bloom_strength above 0
// the hook fills its parameters so the pass glows.

#include <cstdint>

namespace dawnrecomp {

// Hook at the entry of 0x8289A428 (r3 = guest address of six big-endian floats).
void BloomHook(std::uint64_t& r3);

}  // namespace dawnrecomp
