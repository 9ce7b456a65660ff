/*
 * Turns guest addresses into host pointers and checks guest ranges by stepping from one heap
 * region to the next, giving up at the first region that fails.
 */
#include "dev/guest_range.h"

#include "rex/memory.h"

namespace dawnrecomp {

std::uint8_t* GuestHostAddress(const rex::memory::Memory& memory, std::uint32_t address) {
  const rex::memory::BaseHeap* heap = memory.LookupHeap(address);
  const std::uint32_t offset = heap != nullptr ? heap->host_address_offset() : 0;
  return memory.virtual_membase() + address + offset;
}

bool IsGuestRangeCommitted(const rex::memory::Memory& memory, std::uint32_t address,
                           std::uint64_t size, std::uint32_t protect) {
  // In 64 bits, so a range running past the top of the address space is refused below instead of
  // wrapping to a small end.
  const std::uint64_t end = std::uint64_t{address} + size;
  std::uint64_t current = address;
  while (current < end) {
    if (current >= rex::memory::kGuestAddressSpaceSize) {
      return false;
    }
    const rex::memory::BaseHeap* heap = memory.LookupHeap(static_cast<std::uint32_t>(current));
    rex::memory::HeapAllocationInfo info;
    if (heap == nullptr || !heap->QueryRegionInfo(static_cast<std::uint32_t>(current), &info) ||
        (info.state & rex::memory::kMemoryAllocationCommit) == 0 ||
        (info.protect & protect) != protect || info.region_size == 0) {
      return false;
    }
    // The region is counted from the start of its page: with 4 KiB pages, 0x1234 and a region_size
    // of 0x3000 continue at 0x4000.
    const std::uint64_t page_mask = ~std::uint64_t{heap->page_size() - 1};
    current = (current & page_mask) + info.region_size;
  }
  return true;
}

}  // namespace dawnrecomp
