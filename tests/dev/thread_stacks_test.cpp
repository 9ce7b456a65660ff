// Host addresses and registers in the game's terms, and the stack samples of
// the process's threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dev/thread_stacks.h"
#include "log_capture.h"
#include "parked_thread.h"
#include "title_guest.h"

namespace dawn::test {
namespace {

using dawnrecomp::GuestFunctionEntry;
using dawnrecomp::GuestRegisters;
using dawnrecomp::HostRegisters;

// The resulting pointers serve as plain numbers to sort and compare. Nothing calls them, so the
// made-up addresses need no code behind them.
PPCFunc* HostFunctionAt(std::uint64_t address) {
  return reinterpret_cast<PPCFunc*>(address);
}

TEST(GuestFunctionsTest, SortedByHostAddressAndFoundFromBelow) {
  // The entry with host 0x500 is missing from the expected list, so the {0, nullptr} pair before
  // it ends the table. Guest 0x182000200 comes out as 0x82000200: the low 32 bits are kept.
  const rex::GuestFunctionMapping table[] = {
      {0x82000000, HostFunctionAt(0x3000)},
      {0x82000100, HostFunctionAt(0x1000)},
      {0x82000080, HostFunctionAt(0x1000)},
      {0x182000200, HostFunctionAt(0x2000)},
      {0, nullptr},
      {0x82000300, HostFunctionAt(0x500)},
  };
  const std::vector<GuestFunctionEntry> functions = dawnrecomp::SortGuestFunctionsByHost(table);
  // Equal hosts are ordered by guest address: 0x82000080 comes before 0x82000100, though the table
  // lists them the other way round.
  EXPECT_EQ(
      functions,
      (std::vector<GuestFunctionEntry>{
          {0x1000, 0x82000080}, {0x1000, 0x82000100}, {0x2000, 0x82000200}, {0x3000, 0x82000000}}));
  // A lookup takes the last entry at or below the host address, so of the two functions at 0x1000
  // the one with the higher guest address wins. The last function has no upper end: 0x9000 gives
  // offset 0x9000 - 0x3000 = 0x6000.
  const struct {
    std::uint64_t host;
    std::uint32_t guest;
    std::uint64_t offset;
  } cases[] = {{0x1000, 0x82000100, 0},
               {0x1FFF, 0x82000100, 0xFFF},
               {0x2000, 0x82000200, 0},
               {0x9000, 0x82000000, 0x6000}};
  for (const auto& c : cases) {
    const auto found = dawnrecomp::FindGuestFunction(functions, c.host);
    ASSERT_TRUE(found.has_value()) << c.host;
    EXPECT_EQ(found->guest_address, c.guest);
    EXPECT_EQ(found->offset, c.offset);
  }
  EXPECT_FALSE(dawnrecomp::FindGuestFunction(functions, 0xFFF).has_value());
  EXPECT_FALSE(dawnrecomp::FindGuestFunction({}, 0x1000).has_value());
}

TEST(DescribeHostAddressTest, GuestCodeModulesAndBareAddresses) {
  const auto worker = reinterpret_cast<std::uint64_t>(&dawn::title::sub_82118000);
  EXPECT_EQ(dawnrecomp::DescribeHostAddress(worker + 3), "sub_82118000+0x3");
  const auto write_function = reinterpret_cast<std::uint64_t>(&::write);
  const std::string libc = dawnrecomp::DescribeHostAddress(write_function + 2);
  // The C library's, or a sanitizer's that stands in for it.
  EXPECT_NE(libc.find(".so"), std::string::npos) << libc;
  // Matching the end lets the symbol carry a prefix before "write".
  EXPECT_TRUE(libc.ends_with("write+0x2") && libc.find("!") != std::string::npos) << libc;
  // An address that belongs to no function or module is printed as bare hex digits.
  EXPECT_EQ(dawnrecomp::DescribeHostAddress(0x10), "10");
}

class GuestContextTest : public ::testing::Test {
 protected:
  void SetUp() override { dawnrecomp::SetGuestMemoryBase(guest_memory_); }
  // The base must not outlive the array, which goes away with the fixture.
  void TearDown() override { dawnrecomp::SetGuestMemoryBase(nullptr); }

  static std::uint64_t Address(const void* pointer) {
    return reinterpret_cast<std::uint64_t>(pointer);
  }

  // Aligned to 64 so that a record at its start is turned down for lying in guest memory and not
  // for its alignment.
  alignas(64) std::uint8_t guest_memory_[256] = {};
};

TEST_F(GuestContextTest, OnlyAReadableRecordWithAStackPointerCounts) {
  PPCContext valid;
  // The bit above the low 32 must be dropped: the test expects guest[3] to be 3.
  valid.r3 = 0x1'00000003;
  valid.r0 = 0x10;
  valid.r1 = 0x40001000;
  valid.r2 = 0x22;
  valid.r31 = 0x31;
  PPCContext high_stack = valid;
  high_stack.r1 = 0x80000000;
  auto* in_guest_memory = reinterpret_cast<PPCContext*>(guest_memory_);
  in_guest_memory->r1 = 0x40001000;

  HostRegisters registers = {};
  registers[7] = Address(&high_stack);      // rdi: stack pointer out of range
  registers[6] = Address(in_guest_memory);  // rsi: points into guest memory
  registers[3] = Address(&valid) + 8;       // rbx: not 64-byte aligned
  registers[5] = 0x40;                      // rbp: aligned but unreadable
  registers[14] = Address(&valid);          // r14: the record
  registers[15] = Address(&valid);
  GuestRegisters guest = {};
  // Registers 14 and 15 hold the same address, so the result also shows that the lower index wins.
  EXPECT_EQ(dawnrecomp::FindGuestContext(registers, guest), 14);
  EXPECT_EQ(guest[0], 0x10u);
  EXPECT_EQ(guest[1], 0x40001000u);
  EXPECT_EQ(guest[2], 0x22u);
  EXPECT_EQ(guest[3], 3u);
  EXPECT_EQ(guest[31], 0x31u);

  // With both good pointers gone, just the four unfit candidates are left.
  registers[14] = 0;
  registers[15] = 0;
  // A failed search must leave the caller's array as it was, so the 7 has to survive.
  GuestRegisters untouched = {7};
  EXPECT_EQ(dawnrecomp::FindGuestContext(registers, untouched), -1);
  EXPECT_EQ(untouched[0], 7u);
}

TEST(ThreadStacksTest, EachSampleListsTheOtherThreadsWithNamesAndChains) {
  // The accented letter is two bytes in UTF-8, and each of them becomes one question mark.
  const std::vector<std::string> lines = SampledLinesOf("parked \xC3\xA9", "parked ??");
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.find("libc.so.6") != std::string::npos) << line;
    EXPECT_TRUE(line.find(" <- ") != std::string::npos) << line;
  }
  // Without this count the loop above would also pass on an empty list.
  EXPECT_EQ(lines.size(), 2u);
}

TEST(ThreadStacksTest, NoSamplesLogNothing) {
  LogCapture log;
  dawnrecomp::LogThreadStacks(0, 0);
  dawnrecomp::LogThreadStacks(-1, 0);
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
}  // namespace dawn::test
