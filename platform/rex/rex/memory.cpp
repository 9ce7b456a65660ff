/*
 * Manages the guest address space as one host reservation divided into heaps, each with a page
 * table guarded by its own mutex. Allocation finds a run of free pages, sets the host protection
 * and only then records the pages; Release undoes both. The table is what decides whether a range
 * is free, so every change of host protection goes through a heap. Address translation takes no
 * lock and consults no table.
 */
#include "rex/memory.h"

#include <algorithm>

#include "rex/host_os.h"
#include "rex/logging.h"

namespace rex::memory {
namespace {

struct HeapLayout {
  std::uint32_t base;
  std::uint32_t size;
  std::uint32_t page_size;
  std::uint32_t host_offset;
};

// The ranges follow one another without gaps. The last ends at 0xE0000000 + 0x1FFFF000 =
// 0xFFFFF000, so with its offset the last byte, 0xFFFFEFFF, lands on 0xFFFFFFFF, still inside the
// reservation. Its base, end and offset must agree with the kHighHeap constants, which
// TranslateVirtual uses instead of this table.
constexpr HeapLayout kHeapLayout[] = {
    {0x00000000, 0x40000000, 0x1000, 0},      {0x40000000, 0x40000000, 0x10000, 0},
    {0x80000000, 0x10000000, 0x1000, 0},      {0x90000000, 0x10000000, 0x10000, 0},
    {0xA0000000, 0x20000000, 0x10000, 0},     {0xC0000000, 0x20000000, 0x1000000, 0},
    {0xE0000000, 0x1FFFF000, 0x1000, 0x1000},
};

constexpr std::uint32_t kNullGuardSize = 0x10000;
constexpr std::uint32_t kHighHeapBase = 0xE0000000;
constexpr std::uint32_t kHighHeapEnd = 0xFFFFF000;
constexpr std::uint32_t kHighHeapHostOffset = 0x1000;

// Write is tested first and implies read: a write-only request becomes read-write on the host.
host::PageAccess HostAccess(std::uint32_t protect) {
  if (protect & kMemoryProtectWrite) {
    return host::PageAccess::kReadWrite;
  }
  return (protect & kMemoryProtectRead) ? host::PageAccess::kRead : host::PageAccess::kNone;
}

}  // namespace

BaseHeap::BaseHeap(Memory& memory, std::uint32_t heap_base, std::uint32_t heap_size,
                   std::uint32_t page_size, std::uint32_t host_address_offset)
    : memory_(memory),
      heap_base_(heap_base),
      heap_size_(heap_size),
      page_size_(page_size),
      host_address_offset_(host_address_offset),
      pages_(heap_size / page_size) {}

std::size_t BaseHeap::PageOf(std::uint32_t address) const {
  return (address - heap_base_) / page_size_;
}

// Rounds up: 0x1001 bytes in 0x1000-byte pages take 2. The sum is 64-bit because a size near 4 GiB
// would wrap in 32 bits and give a tiny count.
std::size_t BaseHeap::PageCount(std::uint32_t size) const {
  return (static_cast<std::uint64_t>(size) + page_size_ - 1) / page_size_;
}

bool BaseHeap::QueryRegionInfo(std::uint32_t address, HeapAllocationInfo* info) const {
  if (!Contains(address) || info == nullptr) {
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::size_t first = PageOf(address);
  const Page& page = pages_[first];
  std::size_t end = first + 1;
  // Only state and protection are compared, so the region may run on into a neighbouring
  // allocation.
  while (end < pages_.size() && pages_[end].state == page.state &&
         pages_[end].protect == page.protect) {
    ++end;
  }
  *info = {};
  info->base_address = heap_base_ + static_cast<std::uint32_t>(first) * page_size_;
  info->region_size = static_cast<std::uint32_t>(end - first) * page_size_;
  info->state = page.state;
  info->protect = page.protect;
  if (page.state != 0) {
    info->allocation_base = heap_base_ + page.allocation_base_page * page_size_;
    info->allocation_protect = page.allocation_protect;
  }
  return true;
}

// A run past the heap's end counts as not free, which is how the fixed-address calls reject a size
// that is too large. The caller holds mutex_.
bool BaseHeap::IsFreeRun(std::size_t first_page, std::size_t page_count) const {
  if (first_page + page_count > pages_.size()) {
    return false;
  }
  return std::all_of(pages_.begin() + static_cast<std::ptrdiff_t>(first_page),
                     pages_.begin() + static_cast<std::ptrdiff_t>(first_page + page_count),
                     [](const Page& page) { return page.state == 0; });
}

bool BaseHeap::SetHostProtection(std::size_t first_page, std::size_t page_count,
                                 std::uint32_t protect) {
  std::uint8_t* host =
      memory_.virtual_membase() + heap_base_ + host_address_offset_ + first_page * page_size_;
  return host::SetPageAccess(host, page_count * page_size_, HostAccess(protect));
}

// Expects mutex_ held and the run already found free. The host call comes first, so a failure
// leaves the page table unchanged.
bool BaseHeap::Place(std::size_t first_page, std::size_t page_count, std::uint8_t state,
                     std::uint32_t protect) {
  const std::uint32_t page_protect = (state & kMemoryAllocationCommit) ? protect : 0;
  if (!SetHostProtection(first_page, page_count, page_protect)) {
    REXLOG_ERROR("core", "Memory: cannot map {} pages at {:08X}", page_count,
                 heap_base_ + first_page * page_size_);
    return false;
  }
  for (std::size_t i = first_page; i < first_page + page_count; ++i) {
    // Each page remembers the first page of its allocation; Release relies on this to find where
    // the allocation ends.
    pages_[i] = {static_cast<std::uint32_t>(first_page), state,
                 static_cast<std::uint8_t>(page_protect), static_cast<std::uint8_t>(page_protect)};
  }
  return true;
}

std::uint32_t BaseHeap::Alloc(std::uint32_t size, std::uint32_t alignment, std::uint32_t protect) {
  if (size == 0) {
    return 0;
  }
  const std::size_t count = PageCount(size);
  // The step is in pages: alignment 0x10000 with 4 KiB pages gives 16, and an alignment below the
  // page size gives 1. Steps count from the heap base, so the result is only as aligned as that
  // base.
  const std::size_t step = std::max<std::size_t>(1, PageCount(std::max(alignment, page_size_)));
  std::lock_guard lock(mutex_);
  for (std::size_t first = 0; first + count <= pages_.size(); first += step) {
    if (IsFreeRun(first, count)) {
      if (!Place(first, count, kMemoryAllocationReserve | kMemoryAllocationCommit, protect)) {
        return 0;
      }
      return heap_base_ + static_cast<std::uint32_t>(first) * page_size_;
    }
  }
  return 0;
}

bool BaseHeap::AllocFixed(std::uint32_t address, std::uint32_t size, std::uint32_t protect) {
  if (size == 0 || !Contains(address) || (address - heap_base_) % page_size_ != 0) {
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::size_t first = PageOf(address);
  const std::size_t count = PageCount(size);
  return IsFreeRun(first, count) &&
         Place(first, count, kMemoryAllocationReserve | kMemoryAllocationCommit, protect);
}

bool BaseHeap::Reserve(std::uint32_t address, std::uint32_t size) {
  if (size == 0 || !Contains(address) || (address - heap_base_) % page_size_ != 0) {
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::size_t first = PageOf(address);
  const std::size_t count = PageCount(size);
  return IsFreeRun(first, count) && Place(first, count, kMemoryAllocationReserve, 0);
}

bool BaseHeap::Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protect) {
  if (size == 0 || !Contains(address)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::size_t first = PageOf(address);
  // The address may lie inside a page, so its offset is added: 0x1000 bytes from 0x1800 with 4 KiB
  // pages make 0x1800 bytes, hence 2 pages.
  const std::size_t count = PageCount(size + (address - heap_base_) % page_size_);
  if (first + count > pages_.size()) {
    return false;
  }
  // The whole range is checked before anything changes, so a refusal leaves every page as it was.
  for (std::size_t i = first; i < first + count; ++i) {
    if (!(pages_[i].state & kMemoryAllocationCommit)) {
      return false;
    }
  }
  if (!SetHostProtection(first, count, protect)) {
    return false;
  }
  for (std::size_t i = first; i < first + count; ++i) {
    // allocation_protect keeps the protection given at allocation.
    pages_[i].protect = static_cast<std::uint8_t>(protect);
  }
  return true;
}

bool BaseHeap::Release(std::uint32_t address) {
  if (!Contains(address)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::size_t first = PageOf(address);
  if (pages_[first].state == 0 || pages_[first].allocation_base_page != first ||
      (address - heap_base_) % page_size_ != 0) {
    return false;
  }
  std::size_t end = first;
  // The state test matters for an allocation at page 0: free pages also carry allocation_base_page
  // 0 and would otherwise match.
  while (end < pages_.size() && pages_[end].state != 0 &&
         pages_[end].allocation_base_page == first) {
    pages_[end++] = {};
  }
  std::uint8_t* host =
      memory_.virtual_membase() + heap_base_ + host_address_offset_ + first * page_size_;
  // Dropping the pages makes a later allocation there read as zero again.
  host::DiscardPages(host, (end - first) * page_size_);
  return SetHostProtection(first, end - first, 0);
}

Memory::Memory() {
  void* base = host::ReserveAddressSpace(kGuestAddressSpaceSize);
  if (base == nullptr) {
    REXLOG_ERROR("core", "Memory: cannot reserve the 4 GiB guest address space");
    // Leaves membase_ null and no heaps, so is_valid() is false and LookupHeap finds nothing.
    return;
  }
  membase_ = static_cast<std::uint8_t*>(base);
  for (const HeapLayout& layout : kHeapLayout) {
    heaps_.push_back(std::make_unique<BaseHeap>(*this, layout.base, layout.size, layout.page_size,
                                                layout.host_offset));
  }
  // Takes the first 16 pages, so Alloc in this heap cannot return address 0, its failure value.
  heaps_.front()->Reserve(0, kNullGuardSize);
}

Memory::~Memory() {
  heaps_.clear();
  if (membase_ != nullptr) {
    host::ReleaseAddressSpace(membase_, kGuestAddressSpaceSize);
  }
}

BaseHeap* Memory::LookupHeap(std::uint32_t address) const {
  for (const auto& heap : heaps_) {
    if (heap->Contains(address)) {
      return heap.get();
    }
  }
  return nullptr;
}

std::uint8_t* Memory::TranslateVirtual(std::uint32_t address) const {
  // The top page gets no offset: 0xFFFFF000 + 0x1000 would lie past the 4 GiB reservation.
  // 0xE0000000 maps to membase_ + 0xE0001000.
  const bool high_heap = address >= kHighHeapBase && address < kHighHeapEnd;
  const std::uint32_t offset = high_heap ? kHighHeapHostOffset : 0;
  return membase_ + address + offset;
}

}  // namespace rex::memory
