#pragma once

#include <cstddef>
#include <cstdint>

// The block compression behind Sha256, in its two forms: portable code, and the
// x86 SHA extensions where the CPU has them. Both give the same state.
namespace dawnrecomp::sha256_compress {

void CompressPortable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);

// True when this CPU can run CompressWithShaExtensions.
bool HasShaExtensions();
void CompressWithShaExtensions(std::uint32_t state[8], const std::uint8_t* blocks,
                               std::size_t count);

// The fastest form this CPU runs.
void Compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);

}  // namespace dawnrecomp::sha256_compress
