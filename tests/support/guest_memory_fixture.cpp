/*
 * Sets up guest memory with the image range committed and makes its kernel state the global one
 * until the object is destroyed. That global holds one pointer, so two of these objects must not
 * overlap in time.
 */
#include "guest_memory_fixture.h"

#include <stdexcept>

namespace dawn::test {
namespace {

constexpr std::uint32_t kImageBase = 0x82000000;
constexpr std::uint32_t kImageSize = 0x00D40000;
constexpr std::uint32_t kDataHeap = 0xA0000000;
constexpr std::uint32_t kReadWrite =
    rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite;

}  // namespace

GuestMemory::GuestMemory() : kernel_state_(&memory_, nullptr, nullptr) {
  if (!memory_.is_valid() ||
      !memory_.LookupHeap(kImageBase)->AllocFixed(kImageBase, kImageSize, kReadWrite)) {
    throw std::runtime_error("guest memory for the test could not be set up");
  }
  // Set last, so a failed setup leaves no global pointer to a destroyed object.
  rex::system::SetKernelState(&kernel_state_);
}

GuestMemory::~GuestMemory() {
  rex::system::SetKernelState(nullptr);
}

std::uint32_t GuestMemory::Allocate(std::uint32_t size) {
  return memory_.LookupHeap(kDataHeap)->Alloc(size, 0, kReadWrite);
}

std::uint32_t GuestMemory::Uncommitted() {
  rex::memory::BaseHeap* heap = memory_.LookupHeap(kDataHeap);
  const std::uint32_t address = heap->Alloc(heap->page_size(), 0, kReadWrite);
  // Alloc serves to find a free page; releasing and reserving it again keeps the address without
  // the commit.
  heap->Release(address);
  heap->Reserve(address, heap->page_size());
  return address;
}

}  // namespace dawn::test
