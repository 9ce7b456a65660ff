// The program from start to end as a player runs it: headless, on the demo
// game folder, driven by an input script. The Linux and the Windows build both
// run it.
#include <gtest/gtest.h>

#include <string>

#include "expect_in_order.h"
#include "figure_fixtures.h"
#include "script_run.h"

namespace dawn::test {
namespace {

TEST(WholeRun, TheCheckedGameSavesTheProgressOfThePlacedFigureAndEndsCleanly) {
  TempDir dir;
  const std::string placed = FileBytes(FixtureFigure(0x0123, 0x0000));
  WriteFileBytes(dir / "Hero.dump", placed);
  const ChildResult result = RunScriptedProgram(DAWNRECOMP_EXE, dir,
                                                "place 0 Hero.dump\n"
                                                "wait 4; log the title has played with it\n"
                                                "quit\n",
                                                {"--portal_menu_auto_open=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ExpectInOrder(result.err, {"default.xex verified", "Window: created", "Title: scene play",
                             "Title portal: read the figure in slot 0",
                             "Portal: saved changes back to slot 0's figure file",
                             "Input script: the title has played with it", "Input script: quit"});
  EXPECT_EQ(result.err.find("[error]"), std::string::npos) << result.err;
  const std::string saved = ReadFileBytes(dir / "Hero.dump");
  ASSERT_EQ(saved.size(), placed.size());
  EXPECT_NE(saved, placed) << "the progress is in the figure file";
}

}  // namespace
}  // namespace dawn::test
