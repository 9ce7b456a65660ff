// The achievements list in the whole program, headless, driven by an input
// script.
#include <gtest/gtest.h>

#include <string>

#include "expect_in_order.h"
#include "script_run.h"

namespace dawn::test {
namespace {

TEST(AchievementsRun, F7OpensTheListThePadGoesToItAndF7ClosesIt) {
  TempDir dir;
  // The title's list appears after 120 frames, with two unlocks in that frame.
  // Pad steps are held long enough for a loaded machine's slow frames to see them.
  const ChildResult result = RunScriptedProgram(
      DAWNRECOMP_EXE, dir,
      "wait 4\n"
      "log the list is there\n"
      "key F7; wait 0.3\n"
      "hold down 300; wait 0.2\n"
      "hold down 300; wait 0.2\n"
      "key F7; wait 0.3\n"
      "log open again, closed with the pad\n"
      "key F7; wait 0.3\n"
      "hold b 400; wait 0.3\n"
      "log the game has the pad again\n"
      "hold down 300; wait 0.3\n"
      "quit\n",
      // The play scene asks for a figure from its start: no
      // portal menu that opens by itself and takes the input.
      {"--title_unlock_together=3,2", "--log_level=debug", "--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {
                                "Achievements: unlocked 3 \"Portal Keeper\"",
                                "Achievements: unlocked 2 \"Kept for Later\"",
                                "Input script: the list is there",
                                "Achievements: list opened (3 of 4 unlocked)",
                                "Achievements: list closed",
                                "Input script: open again, closed with the pad",
                                "Achievements: list opened (3 of 4 unlocked)",
                                "Achievements: list closed",
                                "Input script: the game has the pad again",
                            });
  const std::size_t closed_by_pad = result.err.find("Input script: the game has the pad again");
  ASSERT_NE(closed_by_pad, std::string::npos);
  EXPECT_EQ(result.err.substr(0, closed_by_pad).find("pad buttons 0002"), std::string::npos)
      << "the list had the pad's down taps, the game none";
  EXPECT_NE(result.err.find("pad buttons 0002", closed_by_pad), std::string::npos)
      << "the game's own tap";
  EXPECT_EQ(result.err.find("[error]"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace dawn::test
