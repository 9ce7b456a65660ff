// The write watch in the whole program, driven by an input script: the
// title's worker writes the watched word from a guest thread, on Linux and,
// under wine, on Windows.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "expect_in_order.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

// The title's worker adds 1 to its word every 100 ms; the script sets the word
// to 0x100 and counts only the write that leaves 0x105.
TEST(WriteWatchRun, TheWriteWatchReportsTheWorkersWritesThroughItsValueFilter) {
  TempDir dir;
  const ChildResult result = RunScriptedProgram(DAWNRECOMP_EXE, dir,
                                                "wait 0.2\n"
                                                "poke 82C60000 100\n"
                                                "watch 82C60000 105 82C60000 19\n"
                                                "watch 82C60004  # ignored: a watch is armed\n"
                                                "wait 1.5\n"
                                                "unwatch\n"
                                                "unwatch  # nothing armed: nothing logged\n"
                                                "watchread 82C60000 0 10 1\n"
                                                "unwatch\n"
                                                "quit\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
#ifdef _WIN32
  // Where the system refuses the debug registers, the watch said so once and
  // stayed off: no watch line follows.
  if (result.err.find("Write watch: the system refuses the threads' debug registers") !=
      std::string::npos) {
    EXPECT_EQ(result.err.find("Write watch: watching "), std::string::npos) << result.err;
    GTEST_SKIP() << "the system refused the debug registers; the watch stayed off";
  }
  std::cout << "the debug registers were set\n";
#endif
  ExpectInOrder(result.err,
                {"Write watch: debug register set on ",
                 "Write watch: watching writes to guest 82C60000 (host ",
                 "Write watch: debug register cleared on ",
                 " writes to 82C60000, 1 counted, 1 call chains", "Write watch:   1 x sub_",
                 "Write watch:   text 82C60000: ....", "Write watch:   text 82C60060: ....",
                 "Write watch:   hit 0: rax=", "Write watch:   hit 0 guest (context in ",
                 "r3=00000105 r4=82C60000", "Write watch:   stack ",
                 "Write watch: the text at 00000010 isn't mapped",
                 "Write watch: watching reads and writes of guest 82C60000",
                 " writes to 82C60000, 0 counted, 0 call chains", "Input script: quit"});
  EXPECT_EQ(result.err.find("Write watch: the kernel refuses"), std::string::npos);
  EXPECT_EQ(result.err.find("Write watch: the system refuses"), std::string::npos);
  // The worker's function is on the chain (inlined stores or not).
  const std::size_t chain = result.err.find("Write watch:   1 x ");
  ASSERT_NE(chain, std::string::npos);
  const std::string chain_line = result.err.substr(chain, result.err.find('\n', chain) - chain);
  EXPECT_NE(chain_line.find("sub_82118000+0x"), std::string::npos) << chain_line;
  const auto count = [&result](const std::string& part) {
    int lines = 0;
    for (std::size_t at = result.err.find(part); at != std::string::npos;
         at = result.err.find(part, at + 1)) {
      ++lines;
    }
    return lines;
  };
  EXPECT_EQ(count("Write watch: watching "), 2);
  EXPECT_EQ(count(" counted, "), 2);
  EXPECT_EQ(count("Write watch:   hit 1"), 0);
}

}  // namespace
}  // namespace dawn::test
