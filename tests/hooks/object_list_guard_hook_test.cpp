#include "hooks/object_list_guard_hook.h"

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"

namespace {

constexpr std::uint32_t kTreeRoot = 0x82BB4F4C;
constexpr std::uint32_t kObjectList = 0x82BB4F50;
constexpr std::uint32_t kEmptyList = 0x82B5FAAC;

struct ListCase {
  std::uint64_t r3;
  bool skipped;
  std::uint32_t list_word_after;
};

TEST(NullObjectListHook, SkipsOnlyAMissingListAndPointsTheGameAtAnEmptyOne) {
  for (const ListCase& c : {ListCase{0, true, kEmptyList}, ListCase{0x90001000, false, 0x1234},
                            ListCase{0xFFFFFFFF00000000ull, true, kEmptyList},
                            ListCase{0x1'00000010ull, false, 0x1234}}) {
    dawn::test::GuestMemory guest;
    guest.SetWord(kObjectList, 0x1234);
    std::uint64_t r3 = c.r3;
    EXPECT_EQ(dawnrecomp::NullObjectListHook(r3), c.skipped) << std::hex << c.r3;
    EXPECT_EQ(r3, c.r3) << "r3 is left as it was";
    EXPECT_EQ(guest.Word(kObjectList), c.list_word_after) << std::hex << c.r3;
  }
}

TEST(NullTreeNodeHook, SkipsOnlyWithoutARoot) {
  dawn::test::GuestMemory guest;
  guest.SetWord(kTreeRoot, 0x90002000);
  EXPECT_FALSE(dawnrecomp::NullTreeNodeHook());
  guest.SetWord(kTreeRoot, 0);
  EXPECT_TRUE(dawnrecomp::NullTreeNodeHook());
}

}  // namespace
