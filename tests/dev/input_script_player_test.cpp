// The script pad against a hand-moved clock, the player thread on the
// simulated program clock, and the player's steps against a guest memory, each
// played at once on the test's thread.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dev/input_script.h"
#include "guest_memory_fixture.h"
#include "log_capture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/clock.h"
#include "rex/input/input_system.h"
#include "rex/runtime.h"
#include "rex/ui/binds.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

using dawnrecomp::kScriptPadId;
using dawnrecomp::ScriptInputDriver;
using dawnrecomp::ScriptPlayerServices;
using dawnrecomp::ScriptStep;

// A script that does not parse is recorded as a failure with its text, and the caller gets an
// empty list, so the test runs on with no steps instead of reading an empty optional.
std::vector<ScriptStep> Parse(const std::string& script) {
  auto steps = dawnrecomp::ParseScript(script);
  EXPECT_TRUE(steps.has_value()) << script;
  return steps.value_or(std::vector<ScriptStep>{});
}

// Polls the pad at times the test sets by hand: StateAt moves now_ns_, and the clock given to the
// driver reads it back. The polls can jump straight to an edge such as 0.119 s without waiting.
class ScriptPadTest : public ::testing::Test {
 protected:
  // The clock holds a pointer to the fixture, so the driver must not outlive it. The services are
  // left empty, so these scripts hold pad and wait steps only.
  std::unique_ptr<ScriptInputDriver> Driver(const std::string& script) {
    return std::make_unique<ScriptInputDriver>(Parse(script), ScriptPlayerServices{},
                                               [this] { return now_ns_; });
  }

  rex::input::PadState StateAt(ScriptInputDriver& driver, double seconds) {
    // The cast cuts toward zero to whole nanoseconds: 0.119 becomes 119,000,000. The time must be
    // set before GetState, which reads the clock during the call.
    now_ns_ = static_cast<std::int64_t>(seconds * 1e9);
    rex::input::PadState state;
    EXPECT_EQ(driver.GetState(kScriptPadId, &state), rex::input::kResultSuccess);
    return state;
  }

  std::int64_t now_ns_ = 0;
};

TEST_F(ScriptPadTest, PadStepsFollowTheClockAndPacketsCountEveryPoll) {
  // Each step begins where the one before it ends. The tap holds A from 0 to 0.12 s, the wait
  // moves on to 0.2, B and the left trigger hold until 0.3, and the stick until 0.8. An end is
  // exclusive: at 0.119 A is down, at exactly 0.12 it is up.
  auto driver = Driver("tap a\nwait 0.08\nhold b+lt 100\nstick 1 -1 500");
  const struct {
    double seconds;
    std::uint16_t buttons;
    std::uint8_t left_trigger;
    std::int16_t x;
    std::int16_t y;
  } polls[] = {
      {0.0, 0x1000, 0, 0, 0},       {0.119, 0x1000, 0, 0, 0},   {0.12, 0, 0, 0, 0},
      {0.2, 0x2000, 255, 0, 0},     {0.299, 0x2000, 255, 0, 0}, {0.301, 0, 0, 32767, -32767},
      {0.799, 0, 0, 32767, -32767}, {0.801, 0, 0, 0, 0},        {5.0, 0, 0, 0, 0},
  };
  // Raised before each comparison, so the first poll must return 1. Polls that see the same
  // buttons, such as those at 0.2 and 0.299, still get different numbers.
  std::uint32_t packet = 0;
  for (const auto& poll : polls) {
    SCOPED_TRACE(poll.seconds);
    const rex::input::PadState state = StateAt(*driver, poll.seconds);
    EXPECT_EQ(state.packet_number, ++packet);
    EXPECT_EQ(state.gamepad.buttons, poll.buttons);
    EXPECT_EQ(state.gamepad.left_trigger, poll.left_trigger);
    EXPECT_EQ(state.gamepad.right_trigger, 0);
    EXPECT_EQ(state.gamepad.thumb_lx, poll.x);
    EXPECT_EQ(state.gamepad.thumb_ly, poll.y);
    EXPECT_EQ(state.gamepad.thumb_rx, 0);
    EXPECT_EQ(state.gamepad.thumb_ry, 0);
  }
}

TEST_F(ScriptPadTest, OverlappingStepsMergeAndTheStickSaturates) {
  // The negative waits move the start of the next step back. The first stick runs from 0 to 0.5 s,
  // the second from 0 to 0.1, A from 0 to 0.12 and the right trigger from 0.12 to 0.24. So 0.05
  // meets both sticks and A, while 0.15 meets the first stick and the trigger.
  auto driver = Driver("stick 2 -3 500\nwait -0.5\nstick 0.5 0 100\nwait -0.1\ntap a\ntap rt");
  rex::input::PadState state = StateAt(*driver, 0.05);
  EXPECT_EQ(state.gamepad.buttons, 0x1000);
  // Half of 32767 is 16383.5, cut to 16383. The later step replaces both axes, not just the larger
  // one: its y of 0 hides the -3 of the first stick.
  EXPECT_EQ(state.gamepad.thumb_lx, 16383);  // the later active stick step wins
  EXPECT_EQ(state.gamepad.thumb_ly, 0);
  state = StateAt(*driver, 0.15);
  EXPECT_EQ(state.gamepad.buttons, 0);
  EXPECT_EQ(state.gamepad.right_trigger, 255);
  // The second stick has ended, so the first shows again. 2 and -3 lie outside the range of a
  // 16-bit axis and are clamped to its two ends; a plain cast would wrap 65534 to -2.
  EXPECT_EQ(state.gamepad.thumb_lx, 32767);
  EXPECT_EQ(state.gamepad.thumb_ly, -32768);
}

TEST_F(ScriptPadTest, OnlyTheScriptPadAnswers) {
  auto driver = Driver("tap a");
  std::vector<rex::input::DeviceEntry> devices;
  driver->ListDevices(devices);
  ASSERT_EQ(devices.size(), 1u);
  // Compared with the number itself, so a change to kScriptPadId fails here even though the calls
  // below would follow it.
  EXPECT_EQ(devices[0].id, 0x53435200u);
  EXPECT_EQ(devices[0].name, "Input script (Xbox 360 pad)");
  EXPECT_EQ(devices[0].detail, "");
  EXPECT_TRUE(devices[0].pinned);

  rex::input::PadState state;
  rex::input::PadCapabilities capabilities;
  rex::input::PadVibration vibration;
  rex::input::Keystroke keystroke;
  // The ids next to the pad's own and far from it are both refused, so the match is on the whole
  // id.
  EXPECT_EQ(driver->GetState(kScriptPadId + 1, &state), rex::input::kResultDeviceNotConnected);
  EXPECT_EQ(driver->GetCapabilities(1, &capabilities), rex::input::kResultDeviceNotConnected);
  EXPECT_EQ(driver->SetState(1, &vibration), rex::input::kResultDeviceNotConnected);
  EXPECT_EQ(driver->GetKeystroke(1, &keystroke), rex::input::kResultDeviceNotConnected);
  EXPECT_EQ(driver->SetState(kScriptPadId, &vibration), rex::input::kResultSuccess);
  // The pad's own id is told apart from a foreign one here: it is connected but has no keystroke
  // to give.
  EXPECT_EQ(driver->GetKeystroke(kScriptPadId, &keystroke), rex::input::kResultEmpty);

  // A null state is answered but not counted.
  EXPECT_EQ(driver->GetState(kScriptPadId, nullptr), rex::input::kResultSuccess);
  // Still the first packet: neither the poll with a null state nor the earlier one for a foreign
  // id raised the count.
  EXPECT_EQ(StateAt(*driver, 0).packet_number, 1u);

  ASSERT_EQ(driver->GetCapabilities(kScriptPadId, &capabilities), rex::input::kResultSuccess);
  EXPECT_EQ(capabilities.type, 1);
  EXPECT_EQ(capabilities.sub_type, 1);
  EXPECT_EQ(capabilities.flags, 0);
  // The pad reports each button bit, both triggers and the left stick at full range. The right
  // stick and the motors report 0, although SetState for the pad succeeds.
  EXPECT_EQ(capabilities.gamepad.buttons, 0xFFFF);
  EXPECT_EQ(capabilities.gamepad.left_trigger, 255);
  EXPECT_EQ(capabilities.gamepad.right_trigger, 255);
  EXPECT_EQ(capabilities.gamepad.thumb_lx, 0x7FFF);
  EXPECT_EQ(capabilities.gamepad.thumb_ly, 0x7FFF);
  EXPECT_EQ(capabilities.gamepad.thumb_rx, 0);
  EXPECT_EQ(capabilities.gamepad.thumb_ry, 0);
  EXPECT_EQ(capabilities.vibration.left_motor_speed, 0);
  EXPECT_EQ(capabilities.vibration.right_motor_speed, 0);
}

// The player thread on the simulated program clock, the test's thread moving
// it frame by frame as the title does and polling the pad after each frame.
class ScriptPlayerThreadTest : public ::testing::Test {
 protected:
  // Integer division cuts this to 16,666,666 ns, so 60 frames end 40 ns short of a second. The
  // tests below therefore allow one frame of slack after an edge.
  static constexpr auto kFrame = std::chrono::nanoseconds(1'000'000'000 / 60);

  // The clock must be simulated before Start lets the player read it. A driver local to the test
  // body is gone before TearDown, so its player does not see the switch back to real time.
  void SetUp() override { rex::clock::UseSimulatedTime(); }
  void TearDown() override { rex::clock::ResumeRealTime(); }

  // No clock is passed, so the pad and the player both follow the program clock. With memory null
  // and no UI poster, these scripts must keep to pad, wait, log and fps steps.
  std::unique_ptr<ScriptInputDriver> Start(const std::string& script) {
    auto driver = std::make_unique<ScriptInputDriver>(
        Parse(script), ScriptPlayerServices{.memory = nullptr,
                                            .guest_frames = [this] { return frames_.load(); },
                                            .post_to_ui_thread = {}});
    driver->Setup();
    return driver;
  }

  // Script time after the frame.
  double Frame() {
    // The clock moves before the frame is counted, so the player cannot see a frame whose time has
    // not come yet. The result is above 0 from the first call on.
    rex::clock::AdvanceFrame(kFrame);
    return static_cast<double>(++frames_) * static_cast<double>(kFrame.count()) / 1e9;
  }

  // Atomic because the player thread reads it through guest_frames while the test's thread counts
  // up.
  std::atomic<std::uint64_t> frames_{0};
};

// The hold comes at the time of the fps step, which plays for 1 s.
TEST_F(ScriptPlayerThreadTest, ALongStepOfThePlayerNeverDelaysAPadStep) {
  LogCapture log;
  // The fps step covers 0.3 to 1.3 s, and the wait of -1 brings the hold back to 0.3, ending at
  // 0.6. The last wait then puts the done line at 1.6, well inside the loop's limit of 3 s.
  auto driver = Start("wait 0.3\nfps 1\nwait -1\nhold a 300\nwait 1\nlog done");
  double pressed_at = 0;
  double released_at = 0;
  while (!log.Has("info Input script: done")) {
    const double now = Frame();
    ASSERT_LT(now, 3.0) << log.Text();
    rex::input::PadState state;
    driver->GetState(kScriptPadId, &state);
    // 0 stands for not seen yet, which works because Frame does not return it. Keeping the first
    // press and the first release after it leaves later polls without effect.
    if (state.gamepad.buttons == 0x1000 && pressed_at == 0) {
      pressed_at = now;
    }
    if (state.gamepad.buttons == 0 && pressed_at != 0 && released_at == 0) {
      released_at = now;
    }
  }
  const double frame = static_cast<double>(kFrame.count()) / 1e9;
  EXPECT_GE(pressed_at, 0.3);
  // Frame 18 falls at 0.299999988 s, just short of the edge, so the press is first seen at frame
  // 19, at 0.316666654. That is still within one frame of 0.3. The release likewise shows at frame
  // 37 instead of 36.
  EXPECT_LE(pressed_at, 0.3 + frame) << "pressed while the fps step measures";
  EXPECT_GE(released_at, 0.6);
  EXPECT_LE(released_at, 0.6 + frame);
  // The open end accepts any count that starts with 6, such as 60 or 61, since the measured second
  // need not line up with the frames.
  EXPECT_TRUE(log.Has("guest FPS (6")) << log.Text();
}

// A step whose time has passed plays at once, in script order.
TEST_F(ScriptPlayerThreadTest, StepsPlayInScriptOrderAfterANegativeWait) {
  LogCapture log;
  // The times are 0 for a, 0.3 for b and 0 again for c. Sorting by time would put c before b; the
  // expected lines show that the script's order wins.
  auto driver = Start("log a\nwait 0.3\nlog b\nwait -0.3\nlog c");
  while (!log.Has("info Input script: c")) {
    ASSERT_LT(Frame(), 2.0) << log.Text();
  }
  EXPECT_EQ(log.AllLines(),
            (std::vector<std::string>{"info Input script: a", "info Input script: b",
                                      "info Input script: c"}));
}

// Polls the log until it has the text; false after ten seconds without.
bool WaitForLine(const LogCapture& log, const std::string& text) {
  // The limit runs on the steady clock, so a program clock that is simulated or standing still
  // cannot keep the wait from ending.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log.Has(text)) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The driver's end stops the player wherever it is and waits for it: when the
// destructor returns, the player's own copy of the services is gone (the token
// its frame counter holds is free again) and no later step ever plays.
TEST(ScriptPlayerStopTest, TheDriversEndStopsThePlayerAndWaitsForIt) {
  // Declared outside the loop so that the memory outlives each driver. The 16 MiB give the scans
  // something to read through.
  GuestMemory guest;
  guest.Allocate(16 << 20);
  // Four places to be stopped: in a long wait, in a long fps measurement, among scans, and right
  // after Setup, where no line is awaited and the player may hardly have begun.
  const struct {
    std::string script;
    std::string reached;  // the line after which the driver goes
  } cases[] = {
      {"log reached\nwait 1000\nlog never", "info Input script: reached"},
      {"log reached\nfps 1000\nlog never", "info Input script: reached"},
      {"log reached\nscan 12345678 9ABCDEF0\nscan 12345678 9ABCDEF0\nwait 1000\nlog never",
       "info Input script: reached"},
      {"wait 1000\nlog never", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    LogCapture log;
    // The frame counter captures a copy, and each copy of the services holds one more. Once the
    // driver and its player have let go of theirs, only this local is left, so the count must be
    // 1.
    const auto token = std::make_shared<int>(0);
    auto driver = std::make_unique<ScriptInputDriver>(
        Parse(c.script), ScriptPlayerServices{.memory = &guest.memory(),
                                              .guest_frames = [token] { return std::uint64_t{0}; },
                                              .post_to_ui_thread = {}});
    driver->Setup();
    if (!c.reached.empty()) {
      ASSERT_TRUE(WaitForLine(log, c.reached));
    }
    driver.reset();
    EXPECT_EQ(token.use_count(), 1) << "the player still runs";
    EXPECT_FALSE(log.Has("never"));
    // An fps step that is cut short must end without reporting a result, since its 1000 s were not
    // measured.
    EXPECT_FALSE(log.Has("guest FPS"));
  }
}

// The runtime ends its input system, and so the script's player, before its
// guest memory: a player in the middle of its scans stops and is waited for
// (under the address sanitizer a read of the freed memory fails the run).
TEST(ScriptPlayerStopTest, TheRuntimesEndStopsThePlayerBeforeItsMemoryGoes) {
  TempDir dir;
  std::string script = "log scanning\n";
  // Six scans in a row make it likely that the player is still reading memory when the runtime
  // goes. The scanning line before them tells the test when that part begins.
  for (int i = 0; i < 6; ++i) {
    script += "scan 12345678 9ABCDEF0\n";
  }
  WriteFileBytes(dir / "script.txt", script + "wait 1000\nlog never\n");
  // The flag is shared by the whole process and read by InstallInputScript, so it is set before
  // that call and emptied again after the runtime's end, or a later test would find this path.
  FLAGS_input_script.Set((dir / "script.txt").string());
  auto runtime = std::make_unique<rex::Runtime>(dir.path(), rex::PPCImageInfo{});
  ASSERT_TRUE(runtime->Setup(nullptr, std::make_unique<rex::input::InputSystem>()));
  // Another 64 MiB to scan, readable but not writable, which stretches the time the player spends
  // in guest memory.
  runtime->memory()->LookupHeap(0xA0000000)->Alloc(64 << 20, 0, rex::memory::kMemoryProtectRead);
  const auto token = std::make_shared<int>(0);
  // Created after the runtime's setup, so the setup's own lines are not captured.
  LogCapture log;
  dawnrecomp::InstallInputScript(runtime->input_system(), runtime->memory(),
                                 [token] { return std::uint64_t{0}; }, {});
  ASSERT_TRUE(WaitForLine(log, "info Input script: scanning"));
  runtime.reset();
  FLAGS_input_script.Set("");
  EXPECT_EQ(token.use_count(), 1) << "the player outlived the runtime";
  EXPECT_FALSE(log.Has("never"));
}

// Only a regular file is read: a folder (or a FIFO, whose opening would wait
// for a writer without end) is refused with a line that says so.
TEST(InstallInputScriptTest, OnlyARegularFileIsPlayed) {
  TempDir dir;
  WriteFileBytes(dir / "script.txt", "log hello\n");
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    std::filesystem::path path;
    std::vector<std::string> lines;
  };
  const std::string folder = (dir / "folder").string();
  const std::string missing = (dir / "missing.txt").string();
  // The exact lines differ by cause: a folder is first named as not regular and then refused,
  // while a missing file gets just the refusal.
  std::vector<Case> cases = {
      {dir / "folder",
       {"error Input script: '" + folder + "' is not a regular file",
        "error Input script: cannot use '" + folder + "'"}},
      {dir / "missing.txt", {"error Input script: cannot use '" + missing + "'"}},
  };
#ifndef _WIN32
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({dir / "fifo",
                   {"error Input script: '" + fifo + "' is not a regular file",
                    "error Input script: cannot use '" + fifo + "'"}});
#endif
  // One input system serves all the cases. The single device found at the end therefore also shows
  // that no refused script left a pad behind.
  rex::input::InputSystem input;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    FLAGS_input_script.Set(c.path.string());
    LogCapture log;
    dawnrecomp::InstallInputScript(&input, nullptr, [] { return std::uint64_t{0}; }, {});
    EXPECT_EQ(log.AllLines(), c.lines);
  }
  FLAGS_input_script.Set((dir / "script.txt").string());
  LogCapture log;
  dawnrecomp::InstallInputScript(&input, nullptr, [] { return std::uint64_t{0}; }, {});
  FLAGS_input_script.Set("");
  EXPECT_TRUE(log.Has("info Input script: playing '" + (dir / "script.txt").string() + "'"));
  const std::vector<rex::input::DeviceEntry> devices = input.RefreshDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, kScriptPadId);
}

// Runs steps on the test's own thread, with no driver between, so a step's log lines and memory
// changes can be checked as soon as Play returns.
class ScriptPlayerTest : public ::testing::Test {
 protected:
  // The hits are kept outside the fixture. Without this, hit0 in a later test could name an
  // address in guest memory that is already gone.
  void TearDown() override { dawnrecomp::ScanHits().clear(); }

  // Plays every step of the script at once; posted tasks run at once too.
  void Play(const std::string& script) {
    // guest_frames returns the old count and then raises it, so two successive reads differ by
    // exactly one frame. The fps test relies on this.
    ScriptPlayerServices services{.memory = &guest_.memory(),
                                  .guest_frames = [this] { return frames_++; },
                                  .post_to_ui_thread = [](std::function<void()> task) { task(); }};
    for (const ScriptStep& step : Parse(script)) {
      dawnrecomp::PlayScriptStep(step, services);
    }
  }

  GuestMemory guest_;
  std::uint64_t frames_ = 0;
};

TEST_F(ScriptPlayerTest, ScanFindsTheWordAndDumpReadsFromTheHit) {
  const std::uint32_t block = guest_.Allocate(0x1000);
  for (std::uint32_t i = 0; i < 16; ++i) {
    guest_.SetWord(block + 4 * i, 0x100 + i);
  }
  // Offset 0x20 is word 8, so this replaces 0x108. The scan line shows it in brackets between the
  // four words before it and the seven after.
  guest_.SetWord(block + 0x20, 0x1A2B3C4D);
  LogCapture log;
  // The offset in hit0+4 is in bytes: it starts at 0x24, one word on. A dump line holds eight
  // words, so the ninth lands on a second line at 0x44. The second scan also asks for 999, which
  // is not in the block. It finds nothing and replaces the old hit, so the last dump has no hit0
  // left.
  Play("scan 1a2b3c4d\ndump hit0 8\ndump hit0+4 9\nscan 1a2b3c4d 999\ndump hit0 1");
  const std::string at = fmt::format("{:08X}", block + 0x20);
  EXPECT_EQ(log.AllLines(),
            (std::vector<std::string>{
                "info Input script: scan hit 0 at " + at +
                    ": 00000104 00000105 00000106 00000107 [1A2B3C4D] 00000109 0000010A 0000010B "
                    "0000010C 0000010D 0000010E 0000010F",
                "info Input script: scan done, 1 hit(s)",
                "info Input script: dump " + at +
                    ": 1A2B3C4D 00000109 0000010A 0000010B 0000010C 0000010D 0000010E 0000010F",
                "info Input script: dump " + fmt::format("{:08X}", block + 0x24) +
                    ": 00000109 0000010A 0000010B 0000010C 0000010D 0000010E 0000010F 00000000",
                "info Input script: dump " + fmt::format("{:08X}", block + 0x44) + ": 00000000",
                "info Input script: scan done, 0 hit(s)",
                "warning Input script: dump needs scan hit 0, the last scan had 0",
            }));
}

TEST_F(ScriptPlayerTest, PokeWritesOnlyWritableMemoryAndDumpRefusesUnmapped) {
  const std::uint32_t unmapped = guest_.Uncommitted();
  LogCapture log;
  // The same unmapped address is poked and dumped. Each refusal is a warning that leaves the later
  // steps to play, so the dump between them still reads the word written first.
  Play(
      fmt::format("poke 82000100 cafe0001\npoke {0:x} 1\ndump 82000100 1\ndump {0:x} 1", unmapped));
  EXPECT_EQ(guest_.Word(0x82000100), 0xCAFE0001u);
  const std::string at = fmt::format("{:08X}", unmapped);
  EXPECT_EQ(log.AllLines(), (std::vector<std::string>{
                                "info Input script: poke 82000100 = CAFE0001",
                                "warning Input script: poke " + at + ": not writable",
                                "info Input script: dump 82000100: CAFE0001",
                                "warning Input script: dump " + at + ": not mapped",
                            }));
}

TEST_F(ScriptPlayerTest, SaveWritesTheRangeWithZerosWhereUnmapped) {
  TempDir dir;
  guest_.SetWord(0x82000000, 0x11223344);
  const std::uint32_t unmapped = guest_.Uncommitted();
  LogCapture log;
  // Sizes are hexadecimal: 2000 is 8192 bytes. The other saves cover an unmapped range, a length
  // of zero, and a target whose folder does not exist.
  Play(
      fmt::format("save 82000000 2000 {0}/mapped.bin\nsave {1:x} 2000 {0}/unmapped.bin\n"
                  "save 82000000 0 {0}/empty.bin\nsave 0 4 {0}/no/such/folder.bin",
                  dir.path().string(), unmapped));
  const std::string mapped = ReadFileBytes(dir / "mapped.bin");
  ASSERT_EQ(mapped.size(), 8192u);
  // The bytes follow guest order, highest first, so the word 0x11223344 begins with 11 whatever
  // the host's byte order.
  EXPECT_EQ(mapped.substr(0, 4), "\x11\x22\x33\x44");
  EXPECT_EQ(ReadFileBytes(dir / "unmapped.bin"), std::string(8192, '\0'));
  EXPECT_EQ(ReadFileBytes(dir / "empty.bin"), "");
  // The line break at the end matters: without it the text would also match a line that goes on
  // with (failed).
  EXPECT_TRUE(log.Has("info Input script: saved 82000000+2000 to " + dir.path().string() +
                      "/mapped.bin\n"));
  EXPECT_TRUE(log.Has("info Input script: saved 00000000+4 to " + dir.path().string() +
                      "/no/such/folder.bin (failed)"));
}

// Both in children of the test process, through POSIX calls; the Windows form
// of the player is the same code.
#ifndef _WIN32
// The whole 4 GiB guest space, saved: made and written a chunk at a time, it
// never holds much of it. A file-size limit of 64 KiB stops it early with the
// system's reason, and no file is left.
TEST_F(ScriptPlayerTest, ASaveOfTheWholeSpaceIsWrittenChunkByChunk) {
  TempDir dir;
  const std::string target = (dir / "all.bin").string();
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Both the soft and the hard limit become 65,536 bytes. They bind the child alone, so the
    // parent can go on writing files of any size.
    const rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    LogCapture log;
    Play("save 0 FFFFFFFF " + target);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a peak, so a large buffer counts even if it was freed before the second
    // reading. The bound of 262,144 KiB is 256 MiB, a sixteenth of the 4 GiB range.
    const bool small = after.ru_maxrss - before.ru_maxrss < (256 << 10);  // KiB
    const bool said =
        log.Has("info Input script: saved 00000000+FFFFFFFF to " + target + " (failed)") &&
        log.Has("File too large");
    // Failures recorded in the child would not reach the parent's results, so the exit code
    // carries them: 1 for memory, 2 for the missing line, 3 for both. _Exit also skips
    // destructors, which keeps the child from removing the folder the parent still checks.
    std::_Exit((small ? 0 : 1) + (said ? 0 : 2));
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A write past the limit also raises SIGXFSZ, which by default kills the process. This tells
  // such a death apart from an ordinary exit before the code's bits are read.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the save held the whole range at once";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the failure was not said with its reason";
  EXPECT_TRUE(FolderContents(dir.path()).empty());
}

// quit ends the process at once: it waits for nothing on the UI thread (whose
// stand-in here ends the process with 3 at any task) and its line is flushed.
TEST(ScriptQuitTest, QuitEndsTheProcessAtOnceWithItsLineFlushed) {
  // In this style the child starts the test program afresh and runs just this test, so it does not
  // inherit threads caught in mid-work by a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ScriptPlayerServices services{
      .memory = nullptr,
      .guest_frames = [] { return std::uint64_t{0}; },
      .post_to_ui_thread = [](const std::function<void()>&) { std::_Exit(3); }};
  // Passes only if the process exits with 0 and both lines reach stderr in this order. Had quit
  // returned, the block would run to its end without exiting, which also counts as a failure.
  EXPECT_EXIT(
      {
        for (const ScriptStep& step : Parse("log before\nquit\nlog after")) {
          dawnrecomp::PlayScriptStep(step, services);
        }
      },
      ::testing::ExitedWithCode(0), "Input script: before(.|\n)*Input script: quit");
}
#endif

TEST_F(ScriptPlayerTest, KeyStepsPressTheBindsKey) {
  int presses = 0;
  // The bind's action refers to the local counter, so the binds must be released before the test
  // returns.
  rex::ui::RegisterBind("bind_script_test", "F6", "test bind", [&presses] { ++presses; });
  LogCapture log;
  // Key names match in either case, while the log keeps the script's spelling. Posted tasks run
  // inside Play, so both presses are counted when it returns.
  Play("key F6\nkey f6");
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(log.AllLines(),
            (std::vector<std::string>{"info Input script: key F6", "info Input script: key f6"}));
  rex::ui::ReleaseBinds();
}

TEST_F(ScriptPlayerTest, WithoutAPortalPlaceAndRemoveSayWhatFailed) {
  LogCapture log;
  // A failed place is a warning, but removing from an empty slot is plain information. Neither
  // keeps the last step from playing.
  Play("place 0 figures/a.dump\nremove 15\nlog done");
  EXPECT_EQ(log.AllLines(), (std::vector<std::string>{
                                "warning Input script: could not place in slot 0",
                                "info Input script: nothing in slot 15",
                                "info Input script: done",
                            }));
}

TEST_F(ScriptPlayerTest, PlayerStepsChooseTheScriptPadsPlayer) {
  LogCapture log;
  // Scripts number players from 1 and PlayerOfDevice from 0, so player 2 reads back as 1 and
  // player 4 as 3.
  Play("player 2");
  EXPECT_EQ(brightkins::PlayerOfDevice(kScriptPadId), 1u);
  Play("player 4");
  EXPECT_EQ(brightkins::PlayerOfDevice(kScriptPadId), 3u);
  EXPECT_EQ(log.AllLines(), (std::vector<std::string>{
                                "info Input script: now playing as player 2",
                                "info Input script: now playing as player 4",
                            }));
  // The choice is stored by device id outside the fixture, so it is cleared here lest it carry
  // over into later tests.
  brightkins::SetDevicePlayer(kScriptPadId, std::nullopt);
}

TEST_F(ScriptPlayerTest, RenderDocNotAttachedIsSaidAndTheScriptGoesOn) {
  LogCapture log;
  Play("renderdoc 2\nlog next");
  EXPECT_EQ(log.AllLines(), (std::vector<std::string>{
                                "warning Input script: renderdoc requested, but RenderDoc is not "
                                "attached",
                                "info Input script: next",
                            }));
}

TEST_F(ScriptPlayerTest, FpsCountsTheGuestFramesOverTheTime) {
  LogCapture log;
  // The counter gives 0 at the start and 1 at the end, hence one frame. Time is real here, so the
  // text checked stops after 0.0, which allows the 10 ms to stretch to just under 0.1 s.
  Play("fps 0.01");
  const std::vector<std::string> lines = log.AllLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].find("guest FPS (1 frames in 0.0") != std::string::npos) << lines[0];
}

}  // namespace
}  // namespace dawn::test
