#pragma once

// Intro skip: the game reads each movie's Bink header into its stack frame before
// playing it; with skip_intro the logo movies and the legal notice, with
// skip_opening_movie the opening movie of a new game play a single frame.

#include <cstdint>

namespace dawnrecomp {

// Hook in 0x829EBEF8, right after the call that returns to 0x829EBFC4: the
// header lies at r1 + 112 (size field at +4, frame count at +8, width at +20,
// height at +24, all big-endian).
void BinkHeaderLoaded(std::uint64_t& r1);

}  // namespace dawnrecomp
