// The script language: lines to steps on the script's time line, and the lines
// that cannot be parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev/input_script_language.h"
#include "guest_memory_fixture.h"
#include "log_capture.h"

namespace dawn::test {
namespace {

using dawnrecomp::ParseScript;
using dawnrecomp::ScriptStep;
using dawnrecomp::StepKind;

// Sets only the kind and the time; the other fields keep the defaults of ScriptStep. ExpectSteps
// compares those too, so a field the parser fills by mistake fails the test.
ScriptStep Step(StepKind kind, double time) {
  ScriptStep step;
  step.kind = kind;
  step.time = time;
  return step;
}

// Durations are in seconds here, while the script gives milliseconds: "hold lt+rt+start 250" is
// expected as 0.25 with buttons 0x0010. The triggers are flags of their own and add no bit to the
// button mask.
ScriptStep Pad(double time, double duration, std::uint16_t buttons, bool lt = false,
               bool rt = false) {
  ScriptStep step = Step(StepKind::Buttons, time);
  step.duration = duration;
  step.buttons = buttons;
  step.left_trigger = lt;
  step.right_trigger = rt;
  return step;
}

// The order of the parameters follows the script line, x, y, then the length, but in seconds:
// "stick 1 0 250" is Stick(0, 1, 0, 0.25).
ScriptStep Stick(double time, double x, double y, double duration) {
  ScriptStep step = Step(StepKind::Stick, time);
  step.stick_x = x;
  step.stick_y = y;
  step.duration = duration;
  return step;
}

// For commands that carry free text: the log line, the key name or the path of a figure. The
// number is used by place alone, for its slot.
ScriptStep Text(StepKind kind, double time, std::string text, std::uint32_t number = 0) {
  ScriptStep step = Step(kind, time);
  step.text = std::move(text);
  step.number = number;
  return step;
}

// The time is fixed at 0, so these steps must come before anything that moves the clock. For dump
// and watch the text holds the command's own name, which keeps "watch" and "watchread" apart
// though both are StepKind::Watch; for save it is the path.
ScriptStep Numbers(StepKind kind, std::vector<std::uint32_t> values, std::string text = "",
                   std::uint32_t number = 0) {
  ScriptStep step = Step(kind, 0);
  step.values = std::move(values);
  step.text = std::move(text);
  step.number = number;
  return step;
}

// Turns a plain step into one whose address is worked out when it runs. values[0] is then the
// offset instead of the address: "dump *a0+8 2" has the value 8 and the pointer address 0xA0. A
// hit of -1 means that no scan hit is used, because 0 is already the first hit.
ScriptStep Addressed(ScriptStep step, std::int32_t hit, std::uint32_t pointer) {
  step.hit_index = hit;
  step.pointer_address = pointer;
  return step;
}

// For commands with a single number and no text; where the script leaves the number out, the
// expected default is passed, 3 for stacks and 1 for renderdoc.
ScriptStep Number(StepKind kind, std::uint32_t number) {
  ScriptStep step = Step(kind, 0);
  step.number = number;
  return step;
}

// Doubles compared as the parser computes them (sums of the same terms).
void ExpectSteps(const std::string& script, const std::vector<ScriptStep>& expected) {
  // Puts the script into each failure message, as the line numbers are the same for all the cases
  // of a table.
  SCOPED_TRACE(script);
  const auto steps = ParseScript(script);
  // Must stop here on failure, since the steps are dereferenced below. An ASSERT leaves only this
  // helper, so the caller's loop still goes on to its next case.
  ASSERT_TRUE(steps.has_value());
  // Equal sizes are needed before the loop indexes both lists by the expected size.
  ASSERT_EQ(steps->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ScriptStep& got = (*steps)[i];
    const ScriptStep& want = expected[i];
    EXPECT_EQ(got.kind, want.kind);
    // Allows for the last bits of a sum: a tap of 0.12 s and a wait of 0.5 s put the next step at
    // 0.62.
    EXPECT_DOUBLE_EQ(got.time, want.time);
    EXPECT_DOUBLE_EQ(got.duration, want.duration);
    EXPECT_EQ(got.buttons, want.buttons);
    EXPECT_EQ(got.left_trigger, want.left_trigger);
    EXPECT_EQ(got.right_trigger, want.right_trigger);
    EXPECT_DOUBLE_EQ(got.stick_x, want.stick_x);
    EXPECT_DOUBLE_EQ(got.stick_y, want.stick_y);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.values, want.values);
    EXPECT_EQ(got.hit_index, want.hit_index);
    EXPECT_EQ(got.pointer_address, want.pointer_address);
  }
}

// A wait leaves no step, it only moves the clock, and may move it back: after "wait 1e6" and "wait
// -2e6" the hold starts at -1e6. A semicolon ends a command even inside a comment, so "# wait 1;
// quit" still quits. Addresses and words are hexadecimal and wrap to 32 bits (-1 is 0xFFFFFFFF);
// counts, slots and samples are decimal.
TEST(InputScriptLanguageTest, LinesBecomeStepsOnTheTimeLine) {
  // Naming a button twice must not change the mask: the long tap names all but start, a and b,
  // with y twice, and expects 0xC7EF. Adding the bits instead of joining them would carry y out of
  // the 16 bits and leave 0x47EF.
  const struct {
    std::string script;
    std::vector<ScriptStep> steps;
  } cases[] = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"tap a;wait 0.5;tap b", {Pad(0, 0.12, 0x1000), Pad(0.62, 0.12, 0x2000)}},
      {"# wait 1; quit", {Step(StepKind::Quit, 0)}},
      {"log a # b", {Text(StepKind::Log, 0, "a ")}},
      {"log", {Text(StepKind::Log, 0, "")}},
      {"log   two  words  ", {Text(StepKind::Log, 0, "two  words  ")}},
      {"tap a\r\ntap a", {Pad(0, 0.12, 0x1000), Pad(0.12, 0.12, 0x1000)}},
      {"tap a\nwait 0.1\ntap a", {Pad(0, 0.12, 0x1000), Pad(0.22, 0.12, 0x1000)}},
      {"hold a 0\ntap b", {Pad(0, 0, 0x1000), Pad(0, 0.12, 0x2000)}},
      {"hold lt+rt+start 250", {Pad(0, 0.25, 0x0010, true, true)}},
      {"tap up+down+left+right+back+ls+rs+lb+rb+guide+x+y+y", {Pad(0, 0.12, 0xC7EF)}},
      {"stick 1 0 250\nwait -0.25\ntap a", {Stick(0, 1, 0, 0.25), Pad(0, 0.12, 0x1000)}},
      {"stick -0.5 +.25e1 100", {Stick(0, -0.5, 2.5, 0.1)}},
      {"wait 1e6\nlog t\nwait -2e6\nhold a 1e6",
       {Text(StepKind::Log, 1e6, "t"), Pad(-1e6, 1e3, 0x1000)}},
      {"wait 2\nfps 1.5\nlog t",
       {[] {
          // Built by hand because no helper sets a duration alone. The measurement takes up script
          // time like a hold: it starts at 2, lasts 1.5, and the log after it comes at 3.5.
          ScriptStep fps = Step(StepKind::Fps, 2);
          fps.duration = 1.5;
          return fps;
        }(),
        Text(StepKind::Log, 3.5, "t")}},
      {"key F6", {Text(StepKind::Key, 0, "F6")}},
      {"player 2", {Number(StepKind::Player, 2)}},
      {"place 3 figures/a b.dump ", {Text(StepKind::Place, 0, "figures/a b.dump ", 3)}},
      {"remove 15", {Number(StepKind::Remove, 15)}},
      {"scan 0x1ab -1 FFFFFFFF", {Numbers(StepKind::Scan, {0x1AB, 0xFFFFFFFF, 0xFFFFFFFF})}},
      {"poke 0Xa0 -1", {Numbers(StepKind::Poke, {0xA0, 0xFFFFFFFF})}},
      {"dump a0 4096", {Numbers(StepKind::Dump, {0xA0}, "dump", 4096)}},
      {"dump hit3 4", {Addressed(Numbers(StepKind::Dump, {0}, "dump", 4), 3, 0)}},
      {"dump hit0+1C 1", {Addressed(Numbers(StepKind::Dump, {0x1C}, "dump", 1), 0, 0)}},
      {"dump *a0+8 2", {Addressed(Numbers(StepKind::Dump, {8}, "dump", 2), -1, 0xA0)}},
      // An offset is a hexadecimal number as any other: sign and "0x" allowed.
      {"dump hit1+0x20 1", {Addressed(Numbers(StepKind::Dump, {0x20}, "dump", 1), 1, 0)}},
      {"dump hit1+0X20 1", {Addressed(Numbers(StepKind::Dump, {0x20}, "dump", 1), 1, 0)}},
      {"dump hit0+-4 1", {Addressed(Numbers(StepKind::Dump, {0xFFFFFFFC}, "dump", 1), 0, 0)}},
      {"dump *0xa0+0x8 2", {Addressed(Numbers(StepKind::Dump, {8}, "dump", 2), -1, 0xA0)}},
      {"save 82000000 2000 out/image.bin", {[] {
         // The length is hexadecimal like the start, so 2000 means 0x2000 bytes, unlike the
         // decimal count of dump.
         ScriptStep save = Numbers(StepKind::Save, {0x82000000, 0x2000}, "out/image.bin");
         return save;
       }()}},
      {"watch hit0", {Addressed(Numbers(StepKind::Watch, {0}, "watch"), 0, 0)}},
      {"watch hit0 1", {Addressed(Numbers(StepKind::Watch, {0, 1}, "watch"), 0, 0)}},
      {"watchread hit0 1 a0 8",
       {Addressed(Numbers(StepKind::Watch, {0, 1, 0xA0, 8}, "watchread"), 0, 0)}},
      {"watch a0 1 a0 1000", {Numbers(StepKind::Watch, {0xA0, 1, 0xA0, 0x1000}, "watch")}},
      {"unwatch", {Step(StepKind::Unwatch, 0)}},
      {"stacks", {Number(StepKind::Stacks, 3)}},
      {"stacks 50", {Number(StepKind::Stacks, 50)}},
      {"renderdoc", {Number(StepKind::RenderDoc, 1)}},
      {"renderdoc 5", {Number(StepKind::RenderDoc, 5)}},
  };
  for (const auto& c : cases) {
    ExpectSteps(c.script, c.steps);
  }
}

// The first bad line is logged with its number and what is wrong with it.
TEST(InputScriptLanguageTest, TheFirstBadLineIsLoggedAndNothingIsKept) {
  // These texts are compared word for word with the log, so a change to a usage line in the parser
  // has to be made here too.
  const std::string tap = "usage: tap BUTTONS (a, a+b, lt+rt+start, ...)";
  const std::string hold = "usage: hold BUTTONS MILLISECONDS";
  const std::string stick = "usage: stick X Y MILLISECONDS";
  const std::string wait = "usage: wait SECONDS";
  const std::string fps = "usage: fps SECONDS (above 0)";
  const std::string player = "usage: player NUMBER (1-4)";
  const std::string place = "usage: place SLOT PATH (slot 0-15)";
  const std::string remove = "usage: remove SLOT (0-15)";
  const std::string dump = "usage: dump ADDRESS COUNT (count 1-4096)";
  const std::string poke = "usage: poke ADDRESS VALUE";
  const std::string scan = "usage: scan WORD...";
  const std::string save = "usage: save START LENGTH PATH";
  const std::string watch = "usage: watch ADDRESS [VALUE [TEXT_ADDRESS TEXT_WORDS]]";
  const std::string stacks = "usage: stacks [SAMPLES] (1-50)";
  const std::string renderdoc = "usage: renderdoc [FRAMES] (at least 1)";
  // Follows the time that would have been reached. The limits themselves are allowed: "wait 1e6"
  // parses, and the "wait 1" after it is refused at 1000001 s.
  const std::string limit = "; it stays within -1000000 to 1000000 s";
  const struct {
    std::string script;
    // The command as logged: split at semicolons and cut at the comment sign, but with its blanks
    // kept, so "  player 0 # first" gives "  player 0 ".
    std::string line;
    int number;
    // Surplus words are named ahead of the usage. A hold of 1e300 ms is reported as 1e+297 s,
    // while 1e400 doesn't fit a double and gets the plain usage text instead of the time limit.
    std::string why;
  } cases[] = {
      {"hold a", "hold a", 1, hold},
      {"tap A", "tap A", 1, tap},
      {"tap a+", "tap a+", 1, tap},
      {"tap a++b", "tap a++b", 1, tap},
      {"tap", "tap", 1, tap},
      {"Quit", "Quit", 1, "no such command"},
      {"jump", "jump", 1, "no such command"},
      {"log ok\n  player 0 # first", "  player 0 ", 2, player},
      {"player 5", "player 5", 1, player},
      {"player 2x", "player 2x", 1, player},
      {"place 16 x.dump", "place 16 x.dump", 1, place},
      {"place 3", "place 3", 1, place},
      {"remove -1", "remove -1", 1, remove},
      {"remove", "remove", 1, remove},
      {"key NoSuchKey", "key NoSuchKey", 1, "no key is named 'NoSuchKey'"},
      {"key", "key", 1, "usage: key NAME"},
      {"fps 0", "fps 0", 1, fps},
      {"fps -1", "fps -1", 1, fps},
      {"stick 1 0", "stick 1 0", 1, stick},
      {"stick inf 0 10", "stick inf 0 10", 1, stick},
      {"dump a0 4097", "dump a0 4097", 1, dump},
      {"dump a0 0", "dump a0 0", 1, dump},
      {"dump hit 4", "dump hit 4", 1, dump},
      {"dump hit-1 4", "dump hit-1 4", 1, dump},
      {"dump hit1x 4", "dump hit1x 4", 1, dump},
      {"dump * 4", "dump * 4", 1, dump},
      {"dump *a0+ 4", "dump *a0+ 4", 1, dump},
      {"dump hit1+0x 1", "dump hit1+0x 1", 1, dump},
      {"dump hit1+20z 1", "dump hit1+20z 1", 1, dump},
      {"dump a0+8 1", "dump a0+8 1", 1, dump},  // a plain address takes no offset
      {"dump zz 4", "dump zz 4", 1, dump},
      {"poke 1", "poke 1", 1, poke},
      {"poke 1 2 3", "poke 1 2 3", 1, poke},
      {"poke a0 12zz", "poke a0 12zz", 1, poke},
      {"scan", "scan", 1, scan},
      {"scan zz", "scan zz", 1, scan},
      {"scan 123456789", "scan 123456789", 1, scan},
      {"save 0 10", "save 0 10", 1, save},
      {"save zz 10 f", "save zz 10 f", 1, save},
      {"watch hit0 1 2", "watch hit0 1 2", 1, watch},
      {"watch hit0 1 2 3 4", "watch hit0 1 2 3 4", 1, watch},
      {"watch", "watch", 1, watch},
      {"watch 82000000 5 82000100 1001", "watch 82000000 5 82000100 1001", 1,
       "a watch keeps at most 4096 words of text"},
      {"watch 82000000 5 82000100 FFFFFFFF", "watch 82000000 5 82000100 FFFFFFFF", 1,
       "a watch keeps at most 4096 words of text"},
      {"stacks 0", "stacks 0", 1, stacks},
      {"stacks 51", "stacks 51", 1, stacks},
      {"stacks x", "stacks x", 1, stacks},
      {"renderdoc 0", "renderdoc 0", 1, renderdoc},
      {"renderdoc 2x", "renderdoc 2x", 1, renderdoc},
      {"tap a;tap b;tap c!", "tap c!", 1, tap},
      // Numbers are whole words, and nothing may follow a command's arguments.
      {"wait", "wait", 1, wait},
      {"wait abc", "wait abc", 1, wait},
      {"wait 3ms", "wait 3ms", 1, wait},
      {"wait +-1", "wait +-1", 1, wait},
      {"log ok\nwait x", "wait x", 2, wait},
      {"tap a b c d", "tap a b c d", 1, "'b c d' left over; " + tap},
      {"tap a 500", "tap a 500", 1, "'500' left over; " + tap},
      {"hold a 100 200 junk", "hold a 100 200 junk", 1, "'200 junk' left over; " + hold},
      {"key F6 F7", "key F6 F7", 1, "'F7' left over; usage: key NAME"},
      {"quit now", "quit now", 1, "'now' left over; usage: quit"},
      // Times that no clock could count in nanoseconds.
      {"wait 1e10", "wait 1e10", 1, "the script's time would reach 10000000000 s" + limit},
      {"hold a 1e300", "hold a 1e300", 1, "the script's time would reach 1e+297 s" + limit},
      {"stick 0 0 1e300", "stick 0 0 1e300", 1, "the script's time would reach 1e+297 s" + limit},
      {"fps 1e300", "fps 1e300", 1, "the script's time would reach 1e+300 s" + limit},
      {"wait -2e6", "wait -2e6", 1, "the script's time would reach -2000000 s" + limit},
      {"wait 1e6\nwait 1", "wait 1", 2, "the script's time would reach 1000001 s" + limit},
      {"fps 1e400", "fps 1e400", 1, fps},
      // Lines count as in the file: comments, blank lines and CR LF pairs too.
      {"# a comment\n\ntap a; tap b\nhold b", "hold b", 4, hold},
      {"tap a\r\n\r\nhold b\r\n", "hold b", 3, hold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Made anew for each case, so that the lines of an earlier case are not counted in the
    // comparison below.
    LogCapture log;
    EXPECT_FALSE(ParseScript(c.script).has_value());
    // Compares the whole log, which also proves that one bad line gives exactly one message.
    EXPECT_EQ(log.AllLines(),
              std::vector<std::string>{fmt::format(
                  "error Input script: cannot parse '{}' (line {}: {})", c.line, c.number, c.why)});
  }
}

// The scan hits live outside the fixture and outlast a test, while the guest memory is new for
// each one.
class ResolveAddressTest : public ::testing::Test {
 protected:
  // Without this, the hits set by one test would reach the next, and the refusal test relies on an
  // empty list for its "the last scan had 0".
  void TearDown() override { dawnrecomp::ScanHits().clear(); }

  GuestMemory guest_;
};

TEST_F(ResolveAddressTest, PlainHitAndPointerForms) {
  const std::uint32_t block = guest_.Allocate(0x1000);
  // The word that the pointer forms read. Their offset is added to this word and not to the
  // block's address: "+8" gives 0x82001008.
  guest_.SetWord(block, 0x82001000);
  // hit0 and hit1 in the cases below. Offsets wrap at 32 bits: hit1+-20 is 0x82000000, and
  // hit0+0xFFFFFFF0 takes 0x10 off and gives 0x40000000.
  dawnrecomp::ScanHits() = {0x40000010, 0x82000020};

  const struct {
    std::string line;
    std::uint32_t address;
  } cases[] = {
      {"dump 82000040 1", 0x82000040},
      {"dump hit1 1", 0x82000020},
      {"dump hit1+1C 1", 0x8200003C},
      {"dump hit1+0x20 1", 0x82000040},
      {"dump hit1+-20 1", 0x82000000},
      {"dump hit0+0xFFFFFFF0 1", 0x40000000},
      {"dump *" + fmt::format("{:x}", block) + " 1", 0x82001000},
      {"dump *" + fmt::format("{:x}", block) + "+8 1", 0x82001008},
      {"dump *0x" + fmt::format("{:x}", block) + "+0x8 1", 0x82001008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto steps = ParseScript(c.line);
    ASSERT_TRUE(steps.has_value());
    // Set back for each case, so that a result left from the one before can't pass for this one.
    std::uint32_t address = 0;
    EXPECT_TRUE(dawnrecomp::ResolveAddress(&guest_.memory(), steps->front(), address));
    EXPECT_EQ(address, c.address);
  }
}

// These lines are valid script: whether a hit exists or a pointer is mapped shows only when the
// step is resolved. That is why parsing must succeed here and the refusal is a warning, not an
// error.
TEST_F(ResolveAddressTest, AMissingHitOrUnmappedPointerIsWarnedAndRefused) {
  // A guest page without memory behind it, so reading the pointer there has to be refused before
  // it is touched.
  const std::uint32_t unmapped = guest_.Uncommitted();
  const struct {
    std::string line;
    std::string warning;
  } cases[] = {
      {"dump hit3 4", "warning Input script: dump needs scan hit 3, the last scan had 0"},
      {"watch *" + fmt::format("{:x}", unmapped) + "+4",
       fmt::format("warning Input script: watch through {:08X}, which isn't mapped", unmapped)},
      {"watchread *10", "warning Input script: watchread through 00000010, which isn't mapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto steps = ParseScript(c.line);
    ASSERT_TRUE(steps.has_value());
    // Starts after parsing, so it holds only what ResolveAddress logs. The warning takes the
    // command's name from the step, as "watchread *10" shows.
    LogCapture log;
    std::uint32_t address = 0;
    EXPECT_FALSE(dawnrecomp::ResolveAddress(&guest_.memory(), steps->front(), address));
    EXPECT_EQ(log.AllLines(), std::vector<std::string>{c.warning});
  }
}

}  // namespace
}  // namespace dawn::test
