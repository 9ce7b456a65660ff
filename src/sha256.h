#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dawnrecomp {

// SHA-256 as FIPS 180-4 defines it. Data may be added in pieces of any size;
// GetHash finishes on a copy, so more data can still be added afterwards.
class Sha256 {
 public:
  Sha256() { Reset(); }

  void Reset();
  void Add(const void* data, std::size_t length);
  // The digest of everything added so far, as 64 lower-case hexadecimal characters.
  std::string GetHash();

 private:
  std::uint64_t compressed_bytes_ = 0;
  std::uint64_t buffered_bytes_ = 0;
  std::uint8_t buffer_[64] = {};
  std::uint32_t state_[8] = {};
};

}  // namespace dawnrecomp
