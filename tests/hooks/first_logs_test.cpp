// Lines the hooks log only for their first occurrences in a process. Each test
// here is the only one of this program to reach its hook, so the counts hold
// however the tests are run.

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "hooks/bloom_hook.h"
#include "hooks/object_list_guard_hook.h"
#include "hooks/ultrawide_hook.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "sdk_flags.h"

namespace {

constexpr std::uint32_t kTreeRoot = 0x82BB4F4C;

TEST(FirstLogs, EachObjectGuardWarnsOfItsFirstThreeSkipsOnly) {
  dawn::test::GuestMemory guest;
  guest.SetWord(kTreeRoot, 0);
  dawn::test::LogCapture log;
  int skipped_lists = 0;
  int skipped_trees = 0;
  for (int frame = 0; frame < 100; ++frame) {
    std::uint64_t r3 = 0;
    skipped_lists += dawnrecomp::NullObjectListHook(r3) ? 1 : 0;
    skipped_trees += dawnrecomp::NullTreeNodeHook() ? 1 : 0;
  }
  EXPECT_EQ(skipped_lists, 100);
  EXPECT_EQ(skipped_trees, 100);
  EXPECT_EQ(log.Lines("Object list: sub_822895E0 was given no list (r3 = 0); skipped this frame "
                      "(DAWNRecomp #32)"),
            3)
      << log.Text();
  EXPECT_EQ(log.Lines("Object tree: sub_82631098 found no node at 0x82BB4F4C; skipped this frame "
                      "(DAWNRecomp #32)"),
            3)
      << log.Text();
}

// One switch serves both display-aspect lines: whichever comes first is the only one.
TEST(FirstLogs, TheDisplayAspectIsLoggedOnceInEitherForm) {
  dawn::test::EnsureSdkFlags();
  dawn::test::GuestMemory guest;
  dawn::test::LogCapture log;
  for (const char* resolution : {"1920x1080", "2560x1080", "1920x1080", "2560x1080"}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("resolution", resolution));
    for (int i = 0; i < 5; ++i) {
      double f13 = 16.0 / 9.0;
      dawnrecomp::UltrawideAspectHook(f13);
    }
  }
  EXPECT_EQ(log.Lines("Ultrawide: display aspect"), 1) << log.Text();
  EXPECT_EQ(log.Lines(fmt::format("Ultrawide: display aspect {}", 16.0 / 9.0)), 1) << log.Text();
  rex::cvar::SetFlagByName("resolution", "");
}

TEST(FirstLogs, ABloomStrengthThatIsNoNumberIsReportedOnce) {
  dawn::test::GuestMemory guest;
  const std::uint32_t block = guest.Allocate(24);
  ASSERT_TRUE(rex::cvar::SetFlagByName("bloom_strength", "nan"));
  dawn::test::LogCapture log;
  for (int frame = 0; frame < 5; ++frame) {
    std::uint64_t r3 = block;
    dawnrecomp::BloomHook(r3);
  }
  rex::cvar::SetFlagByName("bloom_strength", "0");
  EXPECT_EQ(guest.Float(block + 4), 0.0f) << "the parameters stay as they were";
  EXPECT_EQ(log.Lines("Bloom: bloom_strength is not a number; bloom stays off"), 1) << log.Text();
}

}  // namespace
