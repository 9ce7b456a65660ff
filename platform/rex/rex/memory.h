#pragma once

// Guest memory: the whole 32-bit guest address space as one host reservation, cut
// into heaps with their own page size. The host address of a guest address is the
// virtual base plus the address plus the heap's host offset (0x1000 for addresses
// from 0xE0000000 up, 0 below). Guest data is big-endian.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace rex::memory {

// Region states and protections as QueryRegionInfo reports them (bit sets).
inline constexpr std::uint32_t kMemoryAllocationReserve = 1;
inline constexpr std::uint32_t kMemoryAllocationCommit = 2;
inline constexpr std::uint32_t kMemoryProtectRead = 1;
inline constexpr std::uint32_t kMemoryProtectWrite = 2;

inline constexpr std::uint64_t kGuestAddressSpaceSize = 1ull << 32;

// Byte order of guest data.
template <typename T>
T ByteSwap(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<std::uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
  } else {
    static_assert(sizeof(T) == 8);
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(value)));
  }
}

// Reads a big-endian value at a host address (no alignment needed).
template <typename T>
T LoadBE(const void* host) {
  T value;
  std::memcpy(&value, host, sizeof(T));
  return ByteSwap(value);
}

// Writes a value big-endian at a host address.
template <typename T>
void StoreBE(void* host, T value) {
  value = ByteSwap(value);
  std::memcpy(host, &value, sizeof(T));
}

// What QueryRegionInfo reports about the region holding an address.
struct HeapAllocationInfo {
  std::uint32_t base_address = 0;     // the page of the address
  std::uint32_t allocation_base = 0;  // first page of its allocation; 0 when free
  std::uint32_t allocation_protect = 0;
  // Bytes from base_address on with the same state and protection.
  std::uint32_t region_size = 0;
  std::uint32_t state = 0;  // kMemoryAllocation* bits; 0 = free
  std::uint32_t protect = 0;
};

class Memory;

// One heap: a range of guest addresses with one page size.
class BaseHeap {
 public:
  BaseHeap(Memory& memory, std::uint32_t heap_base, std::uint32_t heap_size,
           std::uint32_t page_size, std::uint32_t host_address_offset);
  BaseHeap(const BaseHeap&) = delete;
  BaseHeap& operator=(const BaseHeap&) = delete;

  std::uint32_t heap_base() const { return heap_base_; }
  std::uint32_t heap_size() const { return heap_size_; }
  std::uint32_t page_size() const { return page_size_; }
  std::uint32_t host_address_offset() const { return host_address_offset_; }
  bool Contains(std::uint32_t address) const {
    return address >= heap_base_ && address - heap_base_ < heap_size_;
  }

  // False when the address lies outside this heap.
  bool QueryRegionInfo(std::uint32_t address, HeapAllocationInfo* info) const;

  // Reserves and commits size bytes (rounded up to pages) at the lowest free
  // address that is a multiple of alignment; the pages read as zero. Returns the
  // guest address, or 0 when no room is left.
  std::uint32_t Alloc(std::uint32_t size, std::uint32_t alignment, std::uint32_t protect);
  // The same at a fixed address; false when any of its pages is in use.
  bool AllocFixed(std::uint32_t address, std::uint32_t size, std::uint32_t protect);
  // Reserves without committing: the pages stay unreadable.
  bool Reserve(std::uint32_t address, std::uint32_t size);
  // Changes the protection of committed pages; false when any page is not committed.
  bool Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protect);
  // Frees the whole allocation that begins at address.
  bool Release(std::uint32_t address);

 private:
  struct Page {
    std::uint32_t allocation_base_page = 0;
    std::uint8_t state = 0;
    std::uint8_t protect = 0;
    std::uint8_t allocation_protect = 0;
  };

  bool IsFreeRun(std::size_t first_page, std::size_t page_count) const;
  bool Place(std::size_t first_page, std::size_t page_count, std::uint8_t state,
             std::uint32_t protect);
  std::size_t PageCount(std::uint32_t size) const;
  std::size_t PageOf(std::uint32_t address) const;
  bool SetHostProtection(std::size_t first_page, std::size_t page_count, std::uint32_t protect);

  Memory& memory_;
  std::uint32_t heap_base_;
  std::uint32_t heap_size_;
  std::uint32_t page_size_;
  std::uint32_t host_address_offset_;
  mutable std::mutex mutex_;
  std::vector<Page> pages_;
};

// The guest address space. Its heaps (base, size, page size):
//   0x00000000 1 GiB 4 KiB   (the first 64 KiB reserved, so no object sits at 0)
//   0x40000000 1 GiB 64 KiB  (guest thread stacks)
//   0x80000000 256 MiB 4 KiB (the executable image)
//   0x90000000 256 MiB 64 KiB
//   0xA0000000 512 MiB 64 KiB
//   0xC0000000 512 MiB 16 MiB
//   0xE0000000 up to 0xFFFFEFFF, 4 KiB, host offset 0x1000
// The top page 0xFFFFF000 belongs to no heap, so every host address of guest
// memory lies in [virtual_membase, virtual_membase + 4 GiB).
class Memory {
 public:
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // False when the host reservation failed; nothing else works then.
  bool is_valid() const { return membase_ != nullptr; }
  // The host address of guest address 0.
  std::uint8_t* virtual_membase() const { return membase_; }

  // The heap holding the address, or null.
  BaseHeap* LookupHeap(std::uint32_t address) const;

  // The host address of a guest address (base + address + the heap's host offset).
  std::uint8_t* TranslateVirtual(std::uint32_t address) const;

  template <typename T>
  T Load(std::uint32_t address) const {
    return LoadBE<T>(TranslateVirtual(address));
  }
  template <typename T>
  void Store(std::uint32_t address, T value) const {
    StoreBE<T>(TranslateVirtual(address), value);
  }
  // A big-endian store in one piece, for aligned words another host thread reads
  // with atomic loads while the guest writes them.
  template <typename T>
  void StoreAtomic(std::uint32_t address, T value) const {
    std::atomic_ref<T>(*reinterpret_cast<T*>(TranslateVirtual(address)))
        .store(ByteSwap(value), std::memory_order_relaxed);
  }
  // The load that pairs with StoreAtomic.
  template <typename T>
  T LoadAtomic(std::uint32_t address) const {
    return ByteSwap(std::atomic_ref<T>(*reinterpret_cast<T*>(TranslateVirtual(address)))
                        .load(std::memory_order_relaxed));
  }

 private:
  std::uint8_t* membase_ = nullptr;
  std::vector<std::unique_ptr<BaseHeap>> heaps_;
};

}  // namespace rex::memory
