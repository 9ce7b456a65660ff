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

ScriptStep Step(StepKind kind, double time) {
  ScriptStep step;
  step.kind = kind;
  step.time = time;
  return step;
}

ScriptStep Pad(double time, double duration, std::uint16_t buttons, bool lt = false,
               bool rt = false) {
  ScriptStep step = Step(StepKind::Buttons, time);
  step.duration = duration;
  step.buttons = buttons;
  step.left_trigger = lt;
  step.right_trigger = rt;
  return step;
}

ScriptStep Stick(double time, double x, double y, double duration) {
  ScriptStep step = Step(StepKind::Stick, time);
  step.stick_x = x;
  step.stick_y = y;
  step.duration = duration;
  return step;
}

ScriptStep Text(StepKind kind, double time, std::string text, std::uint32_t number = 0) {
  ScriptStep step = Step(kind, time);
  step.text = std::move(text);
  step.number = number;
  return step;
}

ScriptStep Numbers(StepKind kind, std::vector<std::uint32_t> values, std::string text = "",
                   std::uint32_t number = 0) {
  ScriptStep step = Step(kind, 0);
  step.values = std::move(values);
  step.text = std::move(text);
  step.number = number;
  return step;
}

ScriptStep Addressed(ScriptStep step, std::int32_t hit, std::uint32_t pointer) {
  step.hit_index = hit;
  step.pointer_address = pointer;
  return step;
}

ScriptStep Number(StepKind kind, std::uint32_t number) {
  ScriptStep step = Step(kind, 0);
  step.number = number;
  return step;
}

// Doubles compared as the parser computes them (sums of the same terms).
void ExpectSteps(const std::string& script, const std::vector<ScriptStep>& expected) {
  SCOPED_TRACE(script);
  const auto steps = ParseScript(script);
  ASSERT_TRUE(steps.has_value());
  ASSERT_EQ(steps->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ScriptStep& got = (*steps)[i];
    const ScriptStep& want = expected[i];
    EXPECT_EQ(got.kind, want.kind);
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

TEST(InputScriptLanguageTest, LinesBecomeStepsOnTheTimeLine) {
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
      {"tap a 500", {Pad(0, 0.12, 0x1000)}},
      {"hold a 0\ntap b", {Pad(0, 0, 0x1000), Pad(0, 0.12, 0x2000)}},
      {"hold lt+rt+start 250", {Pad(0, 0.25, 0x0010, true, true)}},
      {"tap up+down+left+right+back+ls+rs+lb+rb+guide+x+y+y", {Pad(0, 0.12, 0xC7EF)}},
      {"stick 1 0 250\nwait -0.25\ntap a", {Stick(0, 1, 0, 0.25), Pad(0, 0.12, 0x1000)}},
      {"stick -0.5 +.25e1 100", {Stick(0, -0.5, 2.5, 0.1)}},
      {"wait\nwait x\nlog t", {Text(StepKind::Log, 0, "t")}},
      {"wait 2\nfps 1.5\nlog t",
       {[] {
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
      {"poke a0 12zz", {Numbers(StepKind::Poke, {0xA0, 0x12})}},
      {"dump a0 4096", {Numbers(StepKind::Dump, {0xA0}, "dump", 4096)}},
      {"dump hit3 4", {Addressed(Numbers(StepKind::Dump, {0}, "dump", 4), 3, 0)}},
      {"dump hit0+1C 1", {Addressed(Numbers(StepKind::Dump, {0x1C}, "dump", 1), 0, 0)}},
      {"dump *a0+8 2", {Addressed(Numbers(StepKind::Dump, {8}, "dump", 2), -1, 0xA0)}},
      {"save 82000000 2000 out/image.bin", {[] {
         ScriptStep save = Numbers(StepKind::Save, {0x82000000, 0x2000}, "out/image.bin");
         return save;
       }()}},
      {"watch hit0", {Addressed(Numbers(StepKind::Watch, {0}, "watch"), 0, 0)}},
      {"watch hit0 1", {Addressed(Numbers(StepKind::Watch, {0, 1}, "watch"), 0, 0)}},
      {"watchread hit0 1 a0 8",
       {Addressed(Numbers(StepKind::Watch, {0, 1, 0xA0, 8}, "watchread"), 0, 0)}},
      {"unwatch", {Step(StepKind::Unwatch, 0)}},
      {"stacks", {Number(StepKind::Stacks, 3)}},
      {"stacks 50", {Number(StepKind::Stacks, 50)}},
      {"stacks x", {Number(StepKind::Stacks, 3)}},
      {"renderdoc", {Number(StepKind::RenderDoc, 1)}},
      {"renderdoc 5", {Number(StepKind::RenderDoc, 5)}},
  };
  for (const auto& c : cases) {
    ExpectSteps(c.script, c.steps);
  }
}

TEST(InputScriptLanguageTest, TheFirstBadLineIsLoggedAndNothingIsKept) {
  const struct {
    std::string script;
    std::string line;
  } cases[] = {
      {"hold a", "hold a"},
      {"tap A", "tap A"},
      {"tap a+", "tap a+"},
      {"tap a++b", "tap a++b"},
      {"tap", "tap"},
      {"Quit", "Quit"},
      {"jump", "jump"},
      {"log ok\n  player 0 # first", "  player 0 "},
      {"player 5", "player 5"},
      {"place 16 x.dump", "place 16 x.dump"},
      {"place 3", "place 3"},
      {"remove -1", "remove -1"},
      {"remove", "remove"},
      {"key NoSuchKey", "key NoSuchKey"},
      {"key", "key"},
      {"fps 0", "fps 0"},
      {"fps -1", "fps -1"},
      {"stick 1 0", "stick 1 0"},
      {"stick inf 0 10", "stick inf 0 10"},
      {"dump a0 4097", "dump a0 4097"},
      {"dump a0 0", "dump a0 0"},
      {"dump hit 4", "dump hit 4"},
      {"dump hit-1 4", "dump hit-1 4"},
      {"dump hit1x 4", "dump hit1x 4"},
      {"dump * 4", "dump * 4"},
      {"dump *a0+ 4", "dump *a0+ 4"},
      {"dump zz 4", "dump zz 4"},
      {"poke 1", "poke 1"},
      {"poke 1 2 3", "poke 1 2 3"},
      {"scan", "scan"},
      {"scan zz", "scan zz"},
      {"scan 123456789", "scan 123456789"},
      {"save 0 10", "save 0 10"},
      {"save zz 10 f", "save zz 10 f"},
      {"watch hit0 1 2", "watch hit0 1 2"},
      {"watch hit0 1 2 3 4", "watch hit0 1 2 3 4"},
      {"watch", "watch"},
      {"stacks 0", "stacks 0"},
      {"stacks 51", "stacks 51"},
      {"renderdoc 0", "renderdoc 0"},
      {"tap a;tap b;tap c!", "tap c!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    LogCapture log;
    EXPECT_FALSE(ParseScript(c.script).has_value());
    EXPECT_EQ(log.AllLines(),
              std::vector<std::string>{"error Input script: cannot parse '" + c.line + "'"});
  }
}

class ResolveAddressTest : public ::testing::Test {
 protected:
  void TearDown() override { dawnrecomp::ScanHits().clear(); }

  GuestMemory guest_;
};

TEST_F(ResolveAddressTest, PlainHitAndPointerForms) {
  const std::uint32_t block = guest_.Allocate(0x1000);
  guest_.SetWord(block, 0x82001000);
  dawnrecomp::ScanHits() = {0x40000010, 0x82000020};

  const struct {
    std::string line;
    std::uint32_t address;
  } cases[] = {
      {"dump 82000040 1", 0x82000040},
      {"dump hit1 1", 0x82000020},
      {"dump hit1+1C 1", 0x8200003C},
      {"dump *" + fmt::format("{:x}", block) + " 1", 0x82001000},
      {"dump *" + fmt::format("{:x}", block) + "+8 1", 0x82001008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto steps = ParseScript(c.line);
    ASSERT_TRUE(steps.has_value());
    std::uint32_t address = 0;
    EXPECT_TRUE(dawnrecomp::ResolveAddress(&guest_.memory(), steps->front(), address));
    EXPECT_EQ(address, c.address);
  }
}

TEST_F(ResolveAddressTest, AMissingHitOrUnmappedPointerIsWarnedAndRefused) {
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
    LogCapture log;
    std::uint32_t address = 0;
    EXPECT_FALSE(dawnrecomp::ResolveAddress(&guest_.memory(), steps->front(), address));
    EXPECT_EQ(log.AllLines(), std::vector<std::string>{c.warning});
  }
}

}  // namespace
}  // namespace dawn::test
