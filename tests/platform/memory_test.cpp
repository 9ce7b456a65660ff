/*
 * Exercises guest memory through a Memory object: finding the heap of an address, translating to
 * host pointers, typed loads and stores, and allocating, protecting, releasing and querying pages.
 * A test usually takes a heap from LookupHeap, allocates in it, then compares typed access with
 * the raw host bytes or checks what QueryRegionInfo reports. The fixture builds a new Memory for
 * each test, so fixed addresses are free at the start and no test depends on another.
 */
#include "rex/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace rex::memory {
namespace {

constexpr std::uint32_t kReadWrite = kMemoryProtectRead | kMemoryProtectWrite;

struct HeapCase {
  std::uint32_t first_usable;  // the heap's first address an allocation may take
  std::uint32_t last;          // the heap's last address
  std::uint32_t page_size;
  // Added to the guest address, on top of the membase, to reach the host byte.
  std::uint32_t host_offset;
};

class MemoryTest : public ::testing::Test {
 protected:
  Memory memory_;
};

TEST_F(MemoryTest, EachHeapTranslatesAndStoresBigEndianAtBothEdges) {
  // The first row starts at 0x10000 because the null guard lies below it. The last row ends at
  // 0xFFFFEFFF because its offset of 0x1000 moves that address to 0xFFFFFFFF, the last one 32 bits
  // can hold.
  const HeapCase cases[] = {
      {0x00010000, 0x3FFFFFFF, 0x1000, 0},      {0x40000000, 0x7FFFFFFF, 0x10000, 0},
      {0x80000000, 0x8FFFFFFF, 0x1000, 0},      {0x90000000, 0x9FFFFFFF, 0x10000, 0},
      {0xA0000000, 0xBFFFFFFF, 0x10000, 0},     {0xC0000000, 0xDFFFFFFF, 0x1000000, 0},
      {0xE0000000, 0xFFFFEFFF, 0x1000, 0x1000},
  };
  ASSERT_TRUE(memory_.is_valid());
  std::uint8_t* const base = memory_.virtual_membase();
  for (const HeapCase& heap_case : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << heap_case.first_usable);
    BaseHeap* heap = memory_.LookupHeap(heap_case.first_usable);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(memory_.LookupHeap(heap_case.last), heap);
    EXPECT_EQ(heap->page_size(), heap_case.page_size);
    EXPECT_EQ(heap->host_address_offset(), heap_case.host_offset);

    // Start of the heap's last page: 0x7FFFFFFF - 0xFFFF = 0x7FFF0000 for the second row.
    const std::uint32_t last_page = heap_case.last - (heap_case.page_size - 1);
    ASSERT_TRUE(heap->AllocFixed(heap_case.first_usable, heap_case.page_size, kReadWrite));
    ASSERT_TRUE(heap->AllocFixed(last_page, heap_case.page_size, kReadWrite));

    // last - 3 is the highest address at which a four-byte value still fits in the heap.
    for (const std::uint32_t address : {heap_case.first_usable, heap_case.last - 3}) {
      std::uint8_t* host = memory_.TranslateVirtual(address);
      EXPECT_EQ(host, base + address + heap_case.host_offset);
      EXPECT_LT(host + 3, base + kGuestAddressSpaceSize);
      memory_.Store<std::uint32_t>(address, 0x11223344);
      // The raw bytes are checked because a store followed by a load would agree in either byte
      // order.
      EXPECT_EQ(host[0], 0x11);
      EXPECT_EQ(host[3], 0x44);
      EXPECT_EQ(memory_.Load<std::uint32_t>(address), 0x11223344u);
    }
  }
}

TEST_F(MemoryTest, TheHighHeapIsOneHostPageAboveItsGuestAddress) {
  BaseHeap* heap = memory_.LookupHeap(0xE0000000);
  ASSERT_TRUE(heap->AllocFixed(0xE0000000, 0x1000, kReadWrite));
  memory_.Store<std::uint16_t>(0xE0000000, 0xBEEF);
  // Reads through the membase directly, so the shift from 0xE0000000 to 0xE0001000 is seen without
  // the help of TranslateVirtual.
  EXPECT_EQ(memory_.virtual_membase()[0xE0001000], 0xBE);
  EXPECT_EQ(memory_.virtual_membase()[0xE0001001], 0xEF);
  // Just below the high heap nothing is added.
  EXPECT_EQ(memory_.TranslateVirtual(0xDFFFFFFF), memory_.virtual_membase() + 0xDFFFFFFF);
}

TEST_F(MemoryTest, FloatsAndWideValuesKeepGuestByteOrder) {
  const std::uint32_t address = memory_.LookupHeap(0x10000)->Alloc(64, 0, kReadWrite);
  ASSERT_NE(address, 0u);
  memory_.Store<float>(address, 1.0f);
  const std::uint8_t* host = memory_.TranslateVirtual(address);
  // 1.0f is 0x3F800000, so its two leading bytes are 3F and 80.
  EXPECT_EQ(host[0], 0x3F);
  EXPECT_EQ(host[1], 0x80);
  memory_.Store<std::uint64_t>(address + 8, 0x0102030405060708ull);
  EXPECT_EQ(host[8], 0x01);
  EXPECT_EQ(host[15], 0x08);
  // Nothing was stored at this offset, so the zero comes from the newly allocated memory.
  EXPECT_EQ(memory_.Load<double>(address + 16), 0.0);
}

TEST_F(MemoryTest, HolesAreReportedAsNotMapped) {
  // The top page belongs to no heap.
  EXPECT_EQ(memory_.LookupHeap(0xFFFFF000), nullptr);
  EXPECT_EQ(memory_.LookupHeap(0xFFFFFFFF), nullptr);

  // The null guard is reserved, never committed.
  HeapAllocationInfo info;
  ASSERT_TRUE(memory_.LookupHeap(0)->QueryRegionInfo(0x1B0, &info));
  EXPECT_EQ(info.base_address, 0u);
  EXPECT_EQ(info.region_size, 0x10000u);
  EXPECT_EQ(info.state, kMemoryAllocationReserve);
  EXPECT_EQ(info.protect, 0u);

  // A free run reports its whole extent up to the next allocation, as free.
  BaseHeap* heap = memory_.LookupHeap(0x90000000);
  ASSERT_TRUE(heap->AllocFixed(0x90040000, 0x10000, kReadWrite));
  ASSERT_TRUE(heap->QueryRegionInfo(0x90012345, &info));
  // The query address is rounded down to its 64 KiB page, and the run is measured from there, not
  // from the heap's start: 0x90040000 - 0x90010000 = 0x30000.
  EXPECT_EQ(info.base_address, 0x90010000u);
  EXPECT_EQ(info.region_size, 0x30000u);
  EXPECT_EQ(info.state, 0u);
  EXPECT_EQ(info.allocation_base, 0u);

  // The address must lie in the heap asked.
  EXPECT_FALSE(heap->QueryRegionInfo(0x80000000, &info));
}

TEST_F(MemoryTest, RegionsReportCommitProtectionAndExtent) {
  BaseHeap* heap = memory_.LookupHeap(0x82000000);
  ASSERT_TRUE(heap->AllocFixed(0x82000000, 0x5000, kReadWrite));
  // Splits one allocation into two regions: three read-write pages, then two read-only ones.
  ASSERT_TRUE(heap->Protect(0x82003000, 0x2000, kMemoryProtectRead));

  HeapAllocationInfo info;
  ASSERT_TRUE(heap->QueryRegionInfo(0x82000010, &info));
  EXPECT_EQ(info.region_size, 0x3000u);
  EXPECT_EQ(info.state, kMemoryAllocationReserve | kMemoryAllocationCommit);
  EXPECT_EQ(info.protect, kReadWrite);
  EXPECT_EQ(info.allocation_base, 0x82000000u);

  ASSERT_TRUE(heap->QueryRegionInfo(0x82004FFF, &info));
  // The region starts at the page asked about, although the page before it is protected alike;
  // allocation_base still points to the start of the whole allocation.
  EXPECT_EQ(info.base_address, 0x82004000u);
  EXPECT_EQ(info.region_size, 0x1000u);
  EXPECT_EQ(info.protect, kMemoryProtectRead);
  EXPECT_EQ(info.allocation_base, 0x82000000u);

  EXPECT_FALSE(heap->AllocFixed(0x82004000, 0x1000, kReadWrite)) << "pages in use";
  // The allocation ends at 0x82005000, while this range would reach 0x82006000.
  EXPECT_FALSE(heap->Protect(0x82004000, 0x2000, kReadWrite)) << "runs past the allocation";
}

TEST_F(MemoryTest, ReleasedPagesAreFreeAndReadZeroWhenTakenAgain) {
  BaseHeap* heap = memory_.LookupHeap(0x40000000);
  const std::uint32_t first = heap->Alloc(0x20000, 0, kReadWrite);
  ASSERT_EQ(first, 0x40000000u);
  memory_.Store<std::uint32_t>(first + 0x100, 0xDEADBEEF);
  // The allocation covers two 64 KiB pages and this is the second; Release accepts only the
  // address that Alloc returned.
  EXPECT_FALSE(heap->Release(first + 0x10000)) << "not the start of an allocation";
  ASSERT_TRUE(heap->Release(first));

  HeapAllocationInfo info;
  ASSERT_TRUE(heap->QueryRegionInfo(first, &info));
  EXPECT_EQ(info.state, 0u);
  // Getting the same address back matters: the load below then reads the very bytes that held
  // 0xDEADBEEF.
  EXPECT_EQ(heap->Alloc(0x10000, 0, kReadWrite), first);
  EXPECT_EQ(memory_.Load<std::uint32_t>(first + 0x100), 0u);
}

TEST_F(MemoryTest, AllocationsHonourAlignmentAndNeverSitAtZero) {
  BaseHeap* heap = memory_.LookupHeap(0);
  const std::uint32_t small = heap->Alloc(16, 0, kReadWrite);
  // The null guard keeps allocations at 0x10000 or above, which leaves 0 free to mean failure, as
  // for the size of zero below.
  EXPECT_GE(small, 0x10000u);
  const std::uint32_t aligned = heap->Alloc(16, 0x100000, kReadWrite);
  EXPECT_EQ(aligned % 0x100000, 0u);
  EXPECT_NE(aligned, small);
  EXPECT_EQ(heap->Alloc(0, 0, kReadWrite), 0u);
}

}  // namespace
}  // namespace rex::memory
