/*
 * Drives the portal prompt watcher from made-up guest memory and checks what it asks of the portal
 * menu. A test writes a screen number and a dialog pointer; each round of the watcher reads them,
 * follows the pointer to the dialog's identifier and may call a menu service, which Recorder notes
 * with its time. Most tests call Round themselves with chosen times in nanoseconds. The last two
 * run the watch on its own thread and step it with ManualClock, which returns only when a round is
 * over, so guest memory is changed while the watch sleeps.
 */
#include "game/portal_prompt_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "guest_memory_fixture.h"
#include "log_capture.h"

namespace {

using dawnrecomp::PortalMenuServices;
using dawnrecomp::PortalPromptWatcher;

// Guest addresses of the screen number and of the dialog pointer, then the place of the identifier
// inside the object that the pointer leads to.
constexpr std::uint32_t kScreenWord = 0x82C569E8;
constexpr std::uint32_t kDialogWord = 0x82C5792C;
constexpr std::uint32_t kIdentifierOffset = 0x1B0;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kRound = 30 * kMs;

// The values from kNullPointer on have no identifier; PromptScreens::Pointer turns them into
// pointers that the watcher must treat as no dialog.
enum class Dialog {
  kAsksPlayer1,
  kAsksPlayer2,
  kTired,
  kTooManyBrightkins,
  kTooManyToys,
  kTooManyToysSecond,
  kTooManyToysThird,
  kTooManyToysFourth,
  kOther,
  kNullPointer,
  kUnalignedPointer,
  kUncommittedPointer,
  kOutsideHeapsPointer,
  kWrappingPointer,
};

const std::map<Dialog, std::uint32_t> kIdentifiers = {
    {Dialog::kAsksPlayer1, 0x049B83C4},
    {Dialog::kAsksPlayer2, 0x9D92D27E},
    {Dialog::kTired, 0x8F980361},
    {Dialog::kTooManyBrightkins, 0xCE3BDD24},
    {Dialog::kTooManyToys, 0x4F826D46},
    {Dialog::kTooManyToysSecond, 0xF568FF72},
    {Dialog::kTooManyToysThird, 0xA66A468E},
    {Dialog::kTooManyToysFourth, 0xC23393BE},
    {Dialog::kOther, 0x12345678},
};

// The game's side: the screen word and, for dialogs, an object with its identifier.
class PromptScreens {
 public:
  explicit PromptScreens(dawn::test::GuestMemory& guest) : guest_(guest) {
    for (const auto& [dialog, identifier] : kIdentifiers) {
      // 0x200 bytes leave room for the identifier word at 0x1B0.
      const std::uint32_t object = guest.Allocate(0x200);
      guest.SetWord(object + kIdentifierOffset, identifier);
      objects_[dialog] = object;
    }
    // An identifier where the unaligned pointer would find it if it were read.
    guest.SetWord(UnalignedPointer() + kIdentifierOffset, 0x049B83C4);
  }

  void Show(std::uint32_t screen, std::optional<Dialog> dialog = std::nullopt) {
    guest_.SetWord(kScreenWord, screen);
    // Without a dialog the pointer word is set to 0, so nothing from an earlier Show remains.
    guest_.SetWord(kDialogWord, dialog ? Pointer(*dialog) : 0);
  }

 private:
  std::uint32_t UnalignedPointer() { return objects_.at(Dialog::kOther) + 0x22; }

  std::uint32_t Pointer(Dialog dialog) {
    switch (dialog) {
      case Dialog::kNullPointer:
        return 0;
      case Dialog::kUnalignedPointer:
        return UnalignedPointer();
      case Dialog::kUncommittedPointer:
        return guest_.Uncommitted();
      case Dialog::kOutsideHeapsPointer:
        // Adding the identifier's offset gives 0xFFFFF1B0, which still fits in 32 bits, so this
        // address is refused for where it lies.
        return 0xFFFFF000;
      case Dialog::kWrappingPointer:
        // Here the sum passes 32 bits: 0xFFFFFF00 + 0x1B0 wraps to 0xB0, a low address that must
        // not be read in its place.
        return 0xFFFFFF00;
      default:
        return objects_.at(dialog);
    }
  }

  dawn::test::GuestMemory& guest_;
  std::map<Dialog, std::uint32_t> objects_;
};

// What the portal menu was asked to do, and when (milliseconds of the watch clock).
struct Recorder {
  // Needed because the watch thread makes the calls while the test thread reads them.
  std::mutex mutex;
  std::vector<std::string> calls;
  // Only RunScript moves this. The tests with a watch thread leave it at 0, so their calls all end
  // in "@0" whatever the clock says.
  std::int64_t now_ms = 0;

  void Note(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call + " @" + std::to_string(now_ms));
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // The services point back at this recorder, so it must outlive the watcher that holds them.
  PortalMenuServices Services() {
    return {
        .auto_open_portal_menu = [this](int player) { Note("open " + std::to_string(player)); },
        .close_auto_opened_portal_menu = [this] { Note("close menu"); },
        .show_portal_check = [this](int kind) { Note("check " + std::to_string(kind)); },
        .close_portal_check = [this] { Note("close check"); },
        .player_brightkin_tired = [this](int player) { Note("tired " + std::to_string(player)); },
    };
  }
};

struct Step {
  std::int64_t duration_ms;  // a multiple of the 30 ms round
  std::uint32_t screen;
  std::optional<Dialog> dialog;
};

// The calls are the whole list in order, so a missing, extra or late one fails. Their times are
// times of rounds, hence multiples of 30: the check shown at 420 comes again at 8430, because 267
// rounds, or 8010 ms, are the first to pass 8 s.
struct ScriptCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> calls;
};

// GoogleTest finds this by its name and argument type and prints the case's text instead of its
// raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.what;
}

// Runs the steps one round every 30 ms from time 0, then one more round at the end.
std::vector<std::string> RunScript(const std::vector<Step>& steps) {
  dawn::test::GuestMemory guest;
  PromptScreens screens(guest);
  Recorder recorder;
  PortalPromptWatcher watcher(guest.memory(), recorder.Services());
  std::int64_t now = 0;
  for (const Step& step : steps) {
    screens.Show(step.screen, step.dialog);
    // The end is not part of the step: 60 ms gives rounds at 0 and 30, and the next step begins at
    // 60. A dialog shown for 300 ms is therefore first found gone at 300.
    for (const std::int64_t end = now + step.duration_ms * kMs; now < end; now += kRound) {
      recorder.now_ms = now / kMs;
      watcher.Round(now);
    }
  }
  // The last round shows no prompt, so whatever is still open gets closed and its call is on the
  // list.
  screens.Show(0);
  recorder.now_ms = now / kMs;
  watcher.Round(now);
  return recorder.Calls();
}

class PromptScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(PromptScriptTest, CallsThePortalMenuAsTheGamesPromptsCome) {
  EXPECT_EQ(RunScript(GetParam().steps), GetParam().calls) << GetParam().what;
}

using V = std::vector<std::string>;

// Waits start afresh after a change: player 2 follows player 1 at 300, the old menu closes there
// and the new one opens at 300 + 120 = 420. "Tired" is told at once, and again only after another
// dialog or a round on screen 2 without one; screen 0 in between does not count. It does not close
// the menu either: the one opened at 120 stays until the last round at 300. In that case the menu
// opens in the question's first round, so its wait is not counted from the question.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptScriptTest,
    ::testing::Values(
        ScriptCase{"player 2 asked for 60 ms: no menu", {{60, 2, Dialog::kAsksPlayer2}}, V{}},
        ScriptCase{"player 1 asked, then the dialog goes",
                   {{300, 2, Dialog::kAsksPlayer1}, {90, 0, {}}},
                   V{"open 0 @120", "close menu @300"}},
        ScriptCase{"player 2 asked",
                   {{300, 2, Dialog::kAsksPlayer2}},
                   V{"open 1 @120", "close menu @300"}},
        ScriptCase{"player 1 then player 2 without a gap",
                   {{300, 2, Dialog::kAsksPlayer1}, {300, 2, Dialog::kAsksPlayer2}},
                   V{"open 0 @120", "close menu @300", "open 1 @420", "close menu @600"}},
        ScriptCase{"too many toys for 20 s: shown again every 8 s, closed after",
                   {{19980, 2, Dialog::kTooManyToys}},
                   V{"check 2 @420", "check 2 @8430", "check 2 @16440", "close check @19980"}},
        ScriptCase{"too many toys for 390 ms: no check", {{390, 2, Dialog::kTooManyToys}}, V{}},
        ScriptCase{"the other too-many-toys dialogs",
                   {{450, 2, Dialog::kTooManyToysSecond},
                    {30, 0, {}},
                    {450, 2, Dialog::kTooManyToysThird},
                    {30, 0, {}},
                    {450, 2, Dialog::kTooManyToysFourth}},
                   V{"check 2 @420", "close check @450", "check 2 @900", "close check @930",
                     "check 2 @1380", "close check @1410"}},
        ScriptCase{"too many Brightkins, then too many toys",
                   {{450, 2, Dialog::kTooManyBrightkins}, {450, 2, Dialog::kTooManyToys}},
                   V{"check 1 @420", "close check @450", "check 2 @870", "close check @900"}},
        ScriptCase{"tired twice in a row, then after another dialog",
                   {{60, 2, Dialog::kTired},
                    {60, 2, Dialog::kTired},
                    {30, 2, Dialog::kAsksPlayer1},
                    {150, 2, Dialog::kTired}},
                   V{"tired 0 @0", "open 0 @120", "tired 0 @150", "close menu @300"}},
        ScriptCase{
            "tired again after a round without a dialog",
            {{30, 2, Dialog::kTired}, {30, 2, Dialog::kNullPointer}, {30, 2, Dialog::kTired}},
            V{"tired 0 @0", "tired 0 @60"}},
        ScriptCase{"a screen other than 2 keeps the last dialog",
                   {{30, 2, Dialog::kTired}, {30, 0, {}}, {30, 2, Dialog::kTired}},
                   V{"tired 0 @0"}},
        ScriptCase{"screen 5: no dialog is read", {{600, 5, Dialog::kAsksPlayer1}}, V{}},
        ScriptCase{"an unknown dialog", {{600, 2, Dialog::kOther}}, V{}},
        ScriptCase{"bad dialog pointers read as no dialog",
                   {{150, 2, Dialog::kNullPointer},
                    {150, 2, Dialog::kUnalignedPointer},
                    {150, 2, Dialog::kUncommittedPointer},
                    {150, 2, Dialog::kOutsideHeapsPointer},
                    {150, 2, Dialog::kWrappingPointer}},
                   V{}}));

TEST(PortalPromptWatcher, PromptOnScreenFollowsTheScreenNumber) {
  dawn::test::GuestMemory guest;
  PromptScreens screens(guest);
  PortalPromptWatcher watcher(guest.memory(), {});
  struct Case {
    std::uint32_t screen;
    bool on_screen;
  };
  // The cases put both ends of the range 1 to 15 beside the first values outside it. One watcher
  // takes them all at time 0, so each answer must come from the current screen alone.
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, true}, Case{5, true}, Case{15, true},
                        Case{16, false}, Case{0xFFFFFFFF, false}}) {
    screens.Show(c.screen);
    watcher.Round(0);
    EXPECT_EQ(watcher.prompt_on_screen(), c.on_screen) << c.screen;
  }
}

TEST(PortalPromptWatcher, LogsScreenChangesAndWhatItDoes) {
  dawn::test::GuestMemory guest;
  PromptScreens screens(guest);
  dawn::test::LogCapture log;
  // No service is set, though the dialogs below last as long as those that lead to calls in the
  // script cases. The watcher has to go on, and log, without them.
  PortalPromptWatcher watcher(guest.memory(), {});
  screens.Show(2, Dialog::kAsksPlayer2);
  // The round at 120 is included, as that is when the menu opens in the script cases.
  for (std::int64_t now = 0; now <= 120 * kMs; now += kRound) {
    watcher.Round(now);
  }
  screens.Show(2, Dialog::kTooManyBrightkins);
  // The second dialog starts at 150, so its check is due at 150 + 420 = 570, before this loop
  // ends.
  for (std::int64_t now = 150 * kMs; now <= 600 * kMs; now += kRound) {
    watcher.Round(now);
  }
  screens.Show(0);
  watcher.Round(630 * kMs);

  // One line although the dialog changes while the screen stays 2: the log follows the screen
  // number, not every round.
  EXPECT_EQ(log.Lines("Portal prompt: mode 0 -> 2"), 1) << log.Text();
  EXPECT_EQ(log.Lines("Portal prompt: mode 2 -> 0"), 1) << log.Text();
  EXPECT_EQ(log.Lines("Portal prompt: the game asks player 2 for a Brightkin"), 1) << log.Text();
  EXPECT_EQ(log.Lines("Portal prompt: the game shows \"too many Brightkins on the portal\""), 1)
      << log.Text();
}

// A clock the test moves: the watch's sleep returns only when the test has
// advanced the time past it.
class ManualClock {
 public:
  dawnrecomp::WatchClock Clock() {
    return {
        .now =
            [this] {
              std::lock_guard lock(mutex_);
              return now_;
            },
        .sleep =
            [this](std::int64_t nanoseconds) {
              std::unique_lock lock(mutex_);
              // The wake time is fixed before waiting, from the time at which the sleep began. The
              // sleep is counted before it waits, so a count of n tells the test that n rounds are
              // over.
              const std::int64_t wake = now_ + nanoseconds;
              ++sleeps_;
              changed_.notify_all();
              changed_.wait(lock, [&] { return now_ >= wake || released_; });
            },
    };
  }

  // Waits until the watch has finished its first round.
  bool WaitForFirstRound() { return WaitForSleeps(1); }

  // Advances the time by one round and waits until the watch has run it.
  bool RunRound() {
    // The count is read and the time moved under one lock. The watch cannot wake in between, so
    // the next sleep counted is the one after the round that this step set off.
    int sleeps = 0;
    {
      std::lock_guard lock(mutex_);
      sleeps = sleeps_;
      now_ += kRound;
    }
    changed_.notify_all();
    return WaitForSleeps(sleeps + 1);
  }

  // Lets every sleep return, so the watch can see its stop flag.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      // Stays set, so from here on no sleep waits and the watch runs freely until it is stopped.
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  bool WaitForSleeps(int count) {
    std::unique_lock lock(mutex_);
    // The limit is ten seconds of real time, so a watch that hangs fails the test instead of
    // blocking it.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_ >= count; });
  }

  std::mutex mutex_;
  // Used in both directions, by the test to wake the watch and by the watch to report a sleep, so
  // each side notifies all and checks its own condition.
  std::condition_variable changed_;
  std::int64_t now_ = 0;
  int sleeps_ = 0;
  bool released_ = false;
};

TEST(PortalPromptWatch, RunsItsRoundsOnAThreadUntilStopped) {
  dawn::test::GuestMemory guest;
  PromptScreens screens(guest);
  Recorder recorder;
  ManualClock clock;
  // Set before the watch starts, so that its first round already sees the question.
  screens.Show(2, Dialog::kAsksPlayer1);

  dawnrecomp::StartPortalPromptWatch(&guest.memory(), recorder.Services(), clock.Clock());
  ASSERT_TRUE(clock.WaitForFirstRound());
  EXPECT_TRUE(dawnrecomp::PortalPromptOnScreen());
  // The first round ran at 0; four more bring the clock to 120 ms, the time at which the menu
  // opens in the script cases.
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(clock.RunRound());
  }
  EXPECT_EQ(recorder.Calls(), V{"open 0 @0"});

  screens.Show(0);
  ASSERT_TRUE(clock.RunRound());
  EXPECT_FALSE(dawnrecomp::PortalPromptOnScreen());
  EXPECT_EQ(recorder.Calls(), (V{"open 0 @0", "close menu @0"}));

  // Must come before the stop: the clock no longer moves, so a sleeping watch would not wake to
  // notice it.
  clock.Release();
  dawnrecomp::StopPortalPromptWatch();
}

TEST(PortalPromptWatch, StartsOnceAndNotWithoutMemory) {
  dawn::test::GuestMemory guest;
  PromptScreens screens(guest);
  Recorder first;
  Recorder second;
  ManualClock clock;
  ManualClock second_clock;
  screens.Show(1);

  // Screen 1 counts as a prompt, so the false answer below shows that nothing was read when there
  // is no memory.
  dawnrecomp::StartPortalPromptWatch(nullptr, first.Services(), clock.Clock());
  dawnrecomp::StopPortalPromptWatch();
  EXPECT_FALSE(dawnrecomp::PortalPromptOnScreen());

  dawnrecomp::StartPortalPromptWatch(&guest.memory(), first.Services(), clock.Clock());
  ASSERT_TRUE(clock.WaitForFirstRound());
  screens.Show(2, Dialog::kTired);
  // The watch is already running, so this start must change nothing: the dialog set just before is
  // reported to the first recorder, and the first clock still drives the rounds.
  dawnrecomp::StartPortalPromptWatch(&guest.memory(), second.Services(), second_clock.Clock());
  ASSERT_TRUE(clock.RunRound());
  EXPECT_EQ(first.Calls(), V{"tired 0 @0"});
  EXPECT_TRUE(second.Calls().empty());

  clock.Release();
  // Nothing should be sleeping on this clock; if a second watch had started after all, this would
  // let it end rather than hang the test.
  second_clock.Release();
  dawnrecomp::StopPortalPromptWatch();
  dawnrecomp::StopPortalPromptWatch();  // stopping again is harmless
}

}  // namespace
