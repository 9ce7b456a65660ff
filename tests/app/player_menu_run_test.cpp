// The player menu in a whole run: headless, in a child process on the demo
// game folder, driven by an input script. The script's pad moves itself to
// player 2 in the menu, and the game then reads it as player 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "expect_in_order.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

TEST(PlayerMenuRun, F9OpensTheMenuAndThePadPlaysAsTheNewPlayer) {
  TempDir dir;
  const ChildResult result =
      RunScriptedProgram(DAWNRECOMP_EXE, dir,
                         "wait 1\n"
                         "key F9\n"
                         "wait 2  # its first frames build the fonts for the window's scale\n"
                         "hold right 1000  # held: one move\n"
                         "wait 0.5\n"
                         "hold a 500  # done\n"
                         "wait 1\n"
                         "hold b 1000\n"
                         "wait 0.3\n"
                         "quit\n",
                         {"--log_level=debug",
                          // The play scene asks for a figure from its start: no portal
                          // menu that opens by itself and takes the input.
                          "--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err,
                {"Input script: key F9", "Player menu: opened",
                 "Player menu: Input script (Xbox 360 pad) plays as player 2",
                 "Player menu: closed", "player 2 pad buttons 2000", "Input script: quit"});
  EXPECT_EQ(result.err.find("player 1 pad buttons 2000"), std::string::npos)
      << "the game never read B as player 1";
  EXPECT_EQ(result.err.find("[error]"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace dawn::test
