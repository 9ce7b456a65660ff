#include "hooks/title_hook_registration.h"

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "rex/cvar.h"
#include "sdk_flags.h"
#include "title_guest.h"

namespace {

constexpr std::uint32_t kObjectList = 0x82BB4F50;

// The title's stand-ins of the hooked game functions, run with the hooks in
// their call points: each shows its hook's effect in the registers or words the
// game goes on with.
class TitleHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureSdkFlags();
    dawnrecomp::RegisterTitleHooks();
    stack_ = guest_.Allocate(0x1000);
    ctx_.r1 = stack_ + 0x1000;
  }
  std::uint8_t* base() { return guest_.memory().virtual_membase(); }

  dawn::test::GuestMemory guest_;
  std::uint32_t stack_ = 0;
  PPCContext ctx_;
};

TEST_F(TitleHooksTest, TheMovieOpenPlaysOneFrameOfASkippedLogo) {
  rex::cvar::SetFlagByName("skip_intro", "true");
  const std::uint32_t header = guest_.Allocate(28);
  guest_.SetWord(header + 4, 5580680);
  guest_.SetWord(header + 8, 311);
  ctx_.r3 = header;
  dawn::title::sub_829EBEF8(ctx_, base());
  EXPECT_EQ(ctx_.r3, 1u);
  rex::cvar::SetFlagByName("skip_intro", "false");
  ctx_.r3 = header;
  dawn::title::sub_829EBEF8(ctx_, base());
  EXPECT_EQ(ctx_.r3, 311u);
}

// On an ultrawide window the opened movie is letterboxed; the close hook puts
// the presenter's flags back.
TEST_F(TitleHooksTest, TheMovieCloseEndsTheLetterboxOfItsOpen) {
  rex::cvar::SetFlagByName("resolution", "2560x1080");
  rex::cvar::SetFlagByName("ultrawide_fov", "true");
  rex::cvar::SetFlagByName("present_letterbox", "false");
  const std::uint32_t header = guest_.Allocate(28);
  guest_.SetWord(header + 20, 1280);
  guest_.SetWord(header + 24, 720);
  ctx_.r3 = header;
  dawn::title::sub_829EBEF8(ctx_, base());
  ASSERT_EQ(rex::cvar::GetFlagByName("present_letterbox"), "true");
  dawn::title::sub_829EDEB8(ctx_, base());
  EXPECT_EQ(rex::cvar::GetFlagByName("present_letterbox"), "false");
  rex::cvar::SetFlagByName("resolution", "");
}

TEST_F(TitleHooksTest, TheObjectListFunctionIsSkippedWithoutAList) {
  ctx_.r3 = 0;
  dawn::title::sub_822895E0(ctx_, base());
  EXPECT_EQ(guest_.Word(kObjectList), 0x82B5FAACu);
  const std::uint32_t list = guest_.Allocate(4);
  guest_.SetWord(list, 12);
  ctx_.r3 = list;
  dawn::title::sub_822895E0(ctx_, base());
  EXPECT_EQ(ctx_.r3, 12u);
}

TEST_F(TitleHooksTest, TheBloomPassGlowsWithTheChosenStrength) {
  rex::cvar::SetFlagByName("bloom_strength", "1.5");
  ctx_.r3 = guest_.Allocate(24);
  dawn::title::sub_8289A428(ctx_, base());
  EXPECT_EQ(ctx_.f1, 0.25f * 1.5f);
  rex::cvar::SetFlagByName("bloom_strength", "0");
}

TEST_F(TitleHooksTest, TheDisplayAspectFollowsAnUltrawideWindow) {
  rex::cvar::SetFlagByName("resolution", "2560x1080");
  dawn::title::sub_827F56A0(ctx_, base());
  EXPECT_EQ(ctx_.f1, static_cast<float>(2560.0 / 1080.0));
  rex::cvar::SetFlagByName("resolution", "");
}

// Without scene_size the game's own sizes pass through the scene-size hooks.
TEST_F(TitleHooksTest, TheGamesSceneSizesStayWithoutSceneSize) {
  dawn::title::sub_828924B8(ctx_, base());
  EXPECT_EQ(ctx_.r3, 35u);
  EXPECT_EQ(ctx_.r4, 22u);
  ctx_.r5 = 560;
  ctx_.r6 = 352;
  dawn::title::sub_829611D8(ctx_, base());
  EXPECT_EQ(ctx_.r3, (560u << 16) | 352u);
  dawn::title::sub_82929EE8(ctx_, base());
  EXPECT_EQ(ctx_.r3, 1120u);
  EXPECT_EQ(ctx_.r4, 704u);
}

}  // namespace
