#pragma once

// A guest memory for tests of code that reads or writes the game's words: the
// executable image committed read/write, a kernel state that points the hooks at
// this memory while the object lives, and big-endian word and float helpers.

#include <cstdint>

#include "rex/memory.h"
#include "rex/system/kernel_state.h"

namespace dawn::test {

class GuestMemory {
 public:
  GuestMemory();
  ~GuestMemory();
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  rex::memory::Memory& memory() { return memory_; }

  // Committed, readable and writable memory outside the image, zero-filled.
  std::uint32_t Allocate(std::uint32_t size);
  // A heap address whose pages are reserved but not committed.
  std::uint32_t Uncommitted();

  std::uint32_t Word(std::uint32_t address) const { return memory_.Load<std::uint32_t>(address); }
  void SetWord(std::uint32_t address, std::uint32_t value) { memory_.Store(address, value); }
  float Float(std::uint32_t address) const { return memory_.Load<float>(address); }
  void SetFloat(std::uint32_t address, float value) { memory_.Store(address, value); }

 private:
  rex::memory::Memory memory_;
  rex::system::KernelState kernel_state_;
};

}  // namespace dawn::test
