// The simulated title run on the runtime with the program's hooks in its call
// points and the portal-prompt watch over its guest memory, as the program runs
// them: the title's own log says what the hooks and the watch made of it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo_game.h"
#include "game/portal_prompt_watch.h"
#include "hooks/title_hook_registration.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/runtime.h"
#include "temp_dir.h"
#include "title.h"

namespace {

class TitleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dawn::demo::WriteDemoGame(game_.path(), error)) << error;
    dawnrecomp::RegisterTitleHooks();
  }

  // Sets the runtime up on the demo game with the scene; LaunchModule starts it.
  // Unpaced, the frames follow one another at once.
  std::unique_ptr<rex::Runtime> Runtime(const char* scene, std::uint32_t frames) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_scene", scene));
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_frames", std::to_string(frames)));
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_paced", "false"));
    auto runtime = std::make_unique<rex::Runtime>(game_.path(), dawn::title::TitleImageInfo());
    EXPECT_TRUE(runtime->Setup(rex::system::LoadGpuPlugin("xenos", "any"), nullptr));
    EXPECT_TRUE(runtime->LoadXexImage("game:\\default.xex"));
    return runtime;
  }

  dawn::test::TempDir game_;
};

TEST_F(TitleRunTest, SkippedMoviesPlayOneFrameAndOthersPlayInFull) {
  rex::cvar::SetFlagByName("skip_intro", "true");
  rex::cvar::SetFlagByName("skip_opening_movie", "true");
  dawn::test::LogCapture log;
  std::unique_ptr<rex::Runtime> runtime = Runtime("movies", 0);
  ASSERT_TRUE(runtime->LaunchModule());
  runtime->WaitForMainThread();
  rex::cvar::SetFlagByName("skip_intro", "false");
  rex::cvar::SetFlagByName("skip_opening_movie", "false");

  for (const char* movie : {"movies/quillmark.bik", "movies/norbay.bik", "movies/tinwhistle.bik",
                            "movies/eng/legal.bik", "movies/swe/legal.bik", "movies/opening.bik"}) {
    EXPECT_EQ(log.Lines(std::string("Title: movie ") + movie + " plays 1 frames"), 1)
        << movie << "\n"
        << log.Text();
  }
  EXPECT_EQ(log.Lines("Title: movie movies/eng/legal_long.bik plays 70 frames"), 1) << log.Text();
  EXPECT_EQ(log.Lines("Title: movie movies/credits.bik plays 90 frames"), 1) << log.Text();
  EXPECT_EQ(log.Lines("Skipping movie"), 14) << log.Text();
}

// The prompt scene's first 6.75 s: the asks, the tired figure and the start of the
// too-many-toys complaint, on the simulated clock: the watch's polls and the
// title's frames go in lockstep, so no poll falls behind a screen.
TEST_F(TitleRunTest, TheWatchFollowsTheTitlesPromptScreens) {
  std::mutex mutex;
  std::vector<std::string> calls;
  const auto note = [&](std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  };
  EXPECT_TRUE(rex::cvar::SetFlagByName("title_simulated_clock", "true"));
  std::unique_ptr<rex::Runtime> runtime = Runtime("prompts", 405);
  dawnrecomp::StartPortalPromptWatch(
      runtime->memory(),
      {.auto_open_portal_menu = [&](int player) { note("open " + std::to_string(player)); },
       .close_auto_opened_portal_menu = [&] { note("close menu"); },
       .show_portal_check = [&](int kind) { note("check " + std::to_string(kind)); },
       .close_portal_check = [&] { note("close check"); },
       .player_brightkin_tired = [&](int player) { note("tired " + std::to_string(player)); }});
  ASSERT_TRUE(runtime->LaunchModule());
  runtime->WaitForMainThread();
  dawnrecomp::StopPortalPromptWatch();
  rex::cvar::SetFlagByName("title_simulated_clock", "false");

  // In order.
  const std::vector<std::string> expected = {"open 0",     "close menu", "open 1",
                                             "close menu", "tired 0",    "open 0",
                                             "tired 0",    "close menu", "check 2"};
  auto found = calls.begin();
  for (const std::string& call : expected) {
    found = std::find(found, calls.end(), call);
    ASSERT_NE(found, calls.end()) << call << " missing from " << ::testing::PrintToString(calls);
    ++found;
  }
}

}  // namespace
