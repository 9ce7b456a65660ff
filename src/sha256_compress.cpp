/*
 * Mixes 64-byte message blocks into an eight-word SHA-256 state, in place. Compress asks
 * HasShaExtensions and takes either the intrinsics or the portable loop, so callers need not know
 * the CPU. Both paths read exactly 64 * count bytes, with no alignment needed, and carry the state
 * from one block to the next. Padding and the message length are the caller's work.
 */
#include "sha256_compress.h"

#include <cpuid.h>
#include <immintrin.h>

namespace dawnrecomp::sha256_compress {
namespace {

// The alignment is needed by _mm_load_si128 in CompressShaNi, which reads four constants at a time
// and faults on an address that is not a multiple of 16.
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// bits must lie between 1 and 31, since 0 would shift by 32, which is undefined. The callers here
// pass 2 to 25.
constexpr std::uint32_t RotateRight(std::uint32_t value, int bits) {
  return (value >> bits) | (value << (32 - bits));
}

std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void CompressOnePortable(std::uint32_t state[8], const std::uint8_t* block) {
  std::uint32_t schedule[64];
  for (int i = 0; i < 16; ++i) {
    schedule[i] = LoadBigEndian(block + 4 * i);
  }
  // The 16 words of the block grow to 64, each from four earlier ones: word 16 comes from words 0,
  // 1, 9 and 14. Unsigned addition wraps modulo 2^32, as the algorithm needs.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t w15 = schedule[i - 15];
    const std::uint32_t w2 = schedule[i - 2];
    const std::uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
    const std::uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
    schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + choice + kRoundConstants[i] + schedule[i];
    const std::uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = sum0 + majority;
    // The order matters: going from h up to a, each variable takes its neighbour's old value
    // before that neighbour is overwritten, and e reads d before d changes.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The state from before the block is added to the result of the rounds, so state must stay
  // untouched until here.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// The instructions work on the state as the register pairs ABEF and CDGH, and
// on the message in groups of four words; each loop turn runs four rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressShaNi(std::uint32_t state[8],
                                                               const std::uint8_t* blocks,
                                                               std::size_t count) {
  // The shuffle reverses the bytes within each 32-bit lane, turning the big-endian message words
  // into the CPU's order.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The register names list lanes from highest to lowest. Loading a, b, c, d from memory gives
  // dcba; 0xB1 swaps neighbours to cdab, and 0x1B reverses hgfe to efgh. The two lines below join
  // their halves into the pairs that the instructions expect.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (std::size_t block = 0; block < count; ++block) {
    const std::uint8_t* data = blocks + 64 * block;
    const __m128i abef_saved = abef;
    const __m128i cdgh_saved = cdgh;
    __m128i words[4];
    for (int i = 0; i < 4; ++i) {
      words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                  byte_swap);
    }
    // Unrolled, so the four message registers stay in registers.
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      const __m128i current = words[group & 3];
      __m128i message = _mm_add_epi32(
          current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
      // Two rounds use the low two words of message. The result is the new ABEF, while the old
      // ABEF now serves as CDGH, so the two variables trade roles here and trade back at the
      // second call below.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // Groups 3 to 14 each finish four schedule words, 48 in all. Group 3 makes words 16 to 19:
      // words[0] already holds the msg1 part, words 9 to 12 are added, and msg2 adds the part that
      // depends on words 14 to 17.
      if (group >= 3 && group < 15) {
        const __m128i shifted = _mm_alignr_epi8(current, words[(group + 3) & 3], 4);
        __m128i& next = words[(group + 1) & 3];
        next = _mm_sha256msg2_epu32(_mm_add_epi32(next, shifted), current);
      }
      // Moves the upper two words down, where the second pair of rounds reads them.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
      // This prepares a register for its next use three groups later. It must follow the step
      // above, which still reads the same register unchanged for shifted.
      if (group >= 1 && group < 13) {
        __m128i& later = words[(group + 3) & 3];
        later = _mm_sha256msg1_epu32(later, current);
      }
    }
    abef = _mm_add_epi32(abef, abef_saved);
    cdgh = _mm_add_epi32(cdgh, cdgh_saved);
  }

  // Undoes the regrouping from the start: abef becomes feba and cdgh becomes dchg, whose halves
  // then form dcba and hgfe in memory order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

}  // namespace

void CompressPortable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  for (std::size_t block = 0; block < count; ++block) {
    CompressOnePortable(state, blocks + 64 * block);
  }
}

bool HasShaExtensions() {
  // The static is set on the first call, safely across threads, so later calls skip the CPUID
  // query.
  static const bool supported = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Zero means that the CPU has no leaf 7, and then ebx says nothing. The SSE checks are needed
    // too because CompressShaNi also uses byte shuffles and blends.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
      return false;
    }
    constexpr unsigned kShaBit = 1u << 29;
    return (ebx & kShaBit) != 0 && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("ssse3");
  }();
  return supported;
}

// Call this only when HasShaExtensions returned true: nothing is checked here, and a CPU without
// the instructions stops the program with an illegal instruction.
void CompressWithShaExtensions(std::uint32_t state[8], const std::uint8_t* blocks,
                               std::size_t count) {
  CompressShaNi(state, blocks, count);
}

void Compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  if (HasShaExtensions()) {
    CompressShaNi(state, blocks, count);
  } else {
    CompressPortable(state, blocks, count);
  }
}

}  // namespace dawnrecomp::sha256_compress
