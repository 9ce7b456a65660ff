/*
 * Turns bytes added in pieces into a SHA-256 digest, keeping the running state and at most one
 * unfinished block between calls. Add fills up that block first, then hands whole blocks to
 * sha256_compress and stores the rest; GetHash pads the rest in local copies. When Add returns,
 * fewer than 64 bytes are buffered, and the padding in GetHash depends on that.
 */
#include "sha256.h"

#include <algorithm>
#include <cstring>

#include "sha256_compress.h"

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr std::size_t kBlockSize = 64;

void StoreBigEndian64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace

void Sha256::Reset() {
  std::copy(std::begin(kInitialState), std::end(kInitialState), state_);
  compressed_bytes_ = 0;
  buffered_bytes_ = 0;
}

void Sha256::Add(const void* data, std::size_t length) {
  const auto* input = static_cast<const std::uint8_t*>(data);
  if (buffered_bytes_ > 0) {
    const std::size_t take = std::min<std::size_t>(length, kBlockSize - buffered_bytes_);
    std::memcpy(buffer_ + buffered_bytes_, input, take);
    buffered_bytes_ += take;
    input += take;
    length -= take;
    // With 10 bytes buffered and 20 added, all 20 are taken and the 30 bytes wait here for a later
    // call.
    if (buffered_bytes_ < kBlockSize) {
      return;
    }
    sha256_compress::Compress(state_, buffer_, 1);
    compressed_bytes_ += kBlockSize;
    buffered_bytes_ = 0;
  }
  // Whole blocks are compressed straight from the caller's bytes.
  const std::size_t whole_blocks = length / kBlockSize;
  if (whole_blocks > 0) {
    sha256_compress::Compress(state_, input, whole_blocks);
    compressed_bytes_ += whole_blocks * kBlockSize;
    input += whole_blocks * kBlockSize;
    length -= whole_blocks * kBlockSize;
  }
  if (length > 0) {
    std::memcpy(buffer_, input, length);
    buffered_bytes_ = length;
  }
}

std::string Sha256::GetHash() {
  std::uint32_t state[8];
  std::copy(std::begin(state_), std::end(state_), state);

  std::uint8_t tail[2 * kBlockSize] = {};
  std::memcpy(tail, buffer_, buffered_bytes_);
  tail[buffered_bytes_] = 0x80;
  // The tail holds the buffered bytes, the 0x80 mark and an 8-byte length: 55 buffered bytes make
  // exactly 64 and fit one block, 56 make 65 and need two.
  const std::size_t tail_blocks = buffered_bytes_ + 1 + 8 <= kBlockSize ? 1 : 2;
  const std::uint64_t message_bits = (compressed_bytes_ + buffered_bytes_) * 8;
  StoreBigEndian64(tail + tail_blocks * kBlockSize - 8, message_bits);
  sha256_compress::Compress(state, tail, tail_blocks);

  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string digest;
  digest.reserve(64);
  for (const std::uint32_t word : state) {
    // The highest four bits come first, so the text shows each word in big-endian order.
    for (int shift = 28; shift >= 0; shift -= 4) {
      digest.push_back(kHexDigits[(word >> shift) & 0xF]);
    }
  }
  return digest;
}

}  // namespace dawnrecomp
