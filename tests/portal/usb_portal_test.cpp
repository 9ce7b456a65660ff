/*
 * Runs the USB portal against a fake device whose replies, failures and stalls the tests control,
 * with a test clock in place of real time. Ordinary traffic goes through Write and Read, and what
 * Read sees also updates the record of present slots and the cache of figure blocks. The dump
 * tests read a whole figure block by block, partly on a second thread while the game or the bridge
 * keeps using the same portal. Those tests fix the order of events with hooks, held reads and a
 * pausing clock, and must release whatever they hold before they collect the dump's result.
 */
#include "portal/usb/usb_portal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "fake_real_portal.h"
#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal_rex_fixture.h"

namespace {

using brightkins::portal::FigureDump;
using brightkins::portal::PortalCommand;
using brightkins::portal::PortalReport;
using brightkins::portal::UsbPortal;
using dawn::test::FakeRealPortal;
using dawn::test::LogCapture;
using dawn::test::NumberedFigure;
using dawn::test::SlotStatusOf;
using dawn::test::TestClock;

// Builds the status word with two bits per slot: slot 3 with status 3 becomes 3 << 6, or 0xC0.
// Slots not listed stay empty, and a slot must be below 16 to fit the 32-bit word.
PortalReport StatusReport(std::initializer_list<std::pair<int, int>> slots) {
  PortalReport report{};
  report[0] = 'S';
  std::uint32_t word = 0;
  for (const auto& [slot, status] : slots) {
    word |= static_cast<std::uint32_t>(status) << (2 * slot);
  }
  brightkins::portal::SetSlotStatusWord(report, word);
  return report;
}

// The next report that is not empty, within a few reads.
PortalReport NextReport(UsbPortal& usb) {
  // The limit makes a silent portal fail the caller's check of the first byte instead of looping
  // for ever.
  for (int i = 0; i < 8; ++i) {
    const PortalReport report = usb.Read();
    if (report[0] != 0) {
      return report;
    }
  }
  return {};
}

// Relies on replies being handed out before status reports, so the next report that is not empty
// is the answer to this query.
PortalReport ReadBlock(UsbPortal& usb, int slot, int block) {
  usb.Write(PortalCommand('Q', slot, block));
  return NextReport(usb);
}

class UsbPortalTest : public ::testing::Test {
 protected:
  // Plugs the fake in before a test body creates its UsbPortal, which looks for the device when it
  // is constructed.
  UsbPortalTest() { fake_.Plug(); }
  FakeRealPortal fake_;
  TestClock clock_;
};

TEST(UsbPortalOpen, TriesTheTwoProductIdsInOrder) {
  const std::vector<std::pair<std::optional<std::uint16_t>, bool>> cases = {
      {0x0150, true}, {0x1F17, true}, {0x0151, false}, {std::nullopt, false}};
  for (const auto& [plugged, opens] : cases) {
    FakeRealPortal fake;
    if (plugged) {
      fake.Plug(*plugged);
    }
    TestClock clock;
    UsbPortal usb(fake, clock.Function());
    EXPECT_EQ(usb.IsOpen(), opens);
    const std::vector<std::uint16_t> asked = fake.OpenedProducts();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 0x0150);
    // An empty optional compares unequal to 0x0150, so with nothing plugged in the last product
    // tried must be 0x1F17, as it is for an unknown product.
    EXPECT_EQ(asked.back(), plugged == 0x0150 ? 0x0150 : 0x1F17);
  }
}

TEST_F(UsbPortalTest, AnOlderPortalsReadyReplyIsReportedAsTheNewerOnesAndLoggedOnce) {
  // The note that the message was logged outlives a UsbPortal, so one left by an earlier test
  // would suppress the line expected here.
  brightkins::portal::ForgetOldPortalNote();
  fake_.SetReadyReply(0x01, 0x27);
  LogCapture log;
  // Two objects with two requests each give four converted replies but a single log line.
  for (int object = 0; object < 2; ++object) {
    UsbPortal usb(fake_, clock_.Function());
    for (int ready = 0; ready < 2; ++ready) {
      usb.Write(PortalCommand('R'));
      const PortalReport reply = NextReport(usb);
      EXPECT_EQ(reply[0], 'R');
      EXPECT_EQ(reply[1], 0x02);
      EXPECT_EQ(reply[2], 0x1B);
    }
  }
  EXPECT_EQ(log.Lines("Portal (usb): old portal (ready reply 52 01 27), reporting 52 02 1B"), 1);
}

TEST_F(UsbPortalTest, RepliesComeFirstAndStatusReportsCollapseKeepingArrivals) {
  fake_.SetStatusReports(false);
  UsbPortal usb(fake_, clock_.Function());
  // Arrived, then present: still arriving. Arrived, then empty: empty.
  fake_.InjectReply(StatusReport({{3, 3}, {4, 3}}));
  // Queued between the two status reports, yet it must be the first thing read.
  fake_.InjectReply(PortalCommand('A', 1));
  // Slot 3 is now plainly present, but the game has not yet seen it arrive, so the merged report
  // keeps status 3. Slot 4 is no longer listed, and its unseen arrival is dropped.
  fake_.InjectReply(StatusReport({{3, 1}}));
  EXPECT_EQ(usb.Read()[0], 'A');
  const PortalReport status = usb.Read();
  ASSERT_EQ(status[0], 'S');
  EXPECT_EQ(SlotStatusOf(status, 3), 3);
  EXPECT_EQ(SlotStatusOf(status, 4), 0);
  EXPECT_EQ(usb.PresentSlots(), std::vector<int>{3});
}

TEST_F(UsbPortalTest, NothingReadGivesZerosAndChangesNothing) {
  fake_.PlaceFigure(0, NumberedFigure());
  fake_.PlaceFigure(5, NumberedFigure());
  UsbPortal usb(fake_, clock_.Function());
  ASSERT_EQ(usb.Read()[0], 'S');
  EXPECT_EQ(usb.PresentSlots(), (std::vector<int>{0, 5}));
  EXPECT_TRUE(usb.AnyFigurePresent());
  fake_.SetStatusReports(false);
  // An empty read is not a report of empty slots, so the known figures stay.
  EXPECT_EQ(usb.Read(), PortalReport{});
  EXPECT_EQ(usb.PresentSlots(), (std::vector<int>{0, 5}));
}

TEST_F(UsbPortalTest, TheCacheFollowsTheBlocksTheGameReads) {
  const FigureDump figure = NumberedFigure();
  fake_.PlaceFigure(2, figure);
  UsbPortal usb(fake_, clock_.Function());
  ASSERT_EQ(NextReport(usb)[0], 'S');
  EXPECT_FALSE(usb.SlotToyId(2));
  // These four blocks are enough for the toy id but not for the cached figure, which also needs
  // block 12.
  for (const int block : {0, 1, 8, 10}) {
    EXPECT_EQ(ReadBlock(usb, 2, block)[0], 'Q');
  }
  EXPECT_FALSE(usb.GetCachedFigure(2)) << "block 12 is still missing";
  EXPECT_EQ(usb.SlotToyId(2), (std::pair{brightkins::portal::FigureToyId(figure),
                                         brightkins::portal::FigureVariant(figure)}));
  EXPECT_EQ(ReadBlock(usb, 2, 12)[0], 'Q');
  const std::optional<FigureDump> cached = usb.GetCachedFigure(2);
  ASSERT_TRUE(cached);
  for (int block = 0; block < 64; ++block) {
    // The cache is filled from the game's own queries, so the blocks never asked for stay zero.
    const bool seen = block == 0 || block == 1 || block == 8 || block == 10 || block == 12;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ((*cached)[block * 16 + i], seen ? figure[block * 16 + i] : 0) << block;
    }
  }
  EXPECT_FALSE(usb.GetCachedFigure(16));
  fake_.LiftFigure(2);
  // Lifting gives one departing report and then an empty one; it is the empty one that clears the
  // cache.
  EXPECT_EQ(SlotStatusOf(NextReport(usb), 2), 2);
  EXPECT_TRUE(usb.GetCachedFigure(2)) << "a departing figure keeps its cache until it is gone";
  EXPECT_EQ(SlotStatusOf(NextReport(usb), 2), 0);
  EXPECT_FALSE(usb.GetCachedFigure(2));
  EXPECT_FALSE(usb.SlotToyId(2));
}

TEST_F(UsbPortalTest, EachKindOfFailureIsLoggedOncePerObject) {
  LogCapture log;
  UsbPortal usb(fake_, clock_.Function());
  // Unplugged after opening, so it is the transfers that fail and not the search for a device.
  fake_.Unplug();
  for (int i = 0; i < 5; ++i) {
    usb.Read();
  }
  EXPECT_EQ(usb.ErrorCount(), 5);
  for (int i = 0; i < 3; ++i) {
    usb.Write(PortalCommand('R'));
  }
  // Five failed reads and three failed writes share one count, though each kind is logged once.
  EXPECT_EQ(usb.ErrorCount(), 8);
  EXPECT_EQ(log.Lines("Portal (usb): hid_read failed: the fake portal is unplugged"), 1);
  EXPECT_EQ(log.Lines("Portal (usb): hid_send_output_report failed: the fake portal is unplugged"),
            1);
}

TEST_F(UsbPortalTest, OneSuccessResetsTheErrorCount) {
  UsbPortal usb(fake_, clock_.Function());
  fake_.FailNext(4);
  for (int i = 0; i < 4; ++i) {
    usb.Write(PortalCommand('C'));
  }
  EXPECT_EQ(usb.ErrorCount(), 4);
  // A successful read clears the failures of earlier writes: the count belongs to the portal, not
  // to one direction.
  usb.Read();
  EXPECT_EQ(usb.ErrorCount(), 0);
}

TEST_F(UsbPortalTest, AFailedSendOrReadStaysMarkedAfterGoodTransfers) {
  const std::function<void(UsbPortal&)> transfers[] = {
      [](UsbPortal& usb) { usb.Write(PortalCommand('C')); },
      [](UsbPortal& usb) { usb.Read(); },
  };
  for (const auto& failing : transfers) {
    UsbPortal usb(fake_, clock_.Function());
    usb.Write(PortalCommand('C'));
    usb.Read();
    EXPECT_FALSE(usb.HasSeenTransferError());
    fake_.FailNext(1);
    failing(usb);
    EXPECT_TRUE(usb.HasSeenTransferError());
    // Good transfers in both directions bring the error count back to 0 but must not clear the
    // lasting mark.
    usb.Write(PortalCommand('C'));
    usb.Read();
    EXPECT_EQ(usb.ErrorCount(), 0);
    EXPECT_TRUE(usb.HasSeenTransferError());
  }
}

TEST_F(UsbPortalTest, SpeakerSamplesReachThePortalInPackets) {
  UsbPortal usb(fake_, clock_.Function());
  // 33 samples fill one packet of 32 and leave one over; the next 31 complete the second packet.
  usb.WriteAudio(std::vector<std::int16_t>(33, 5));
  usb.WriteAudio(std::vector<std::int16_t>(31, 5));
  // Polls for up to about a second, because the packets may reach the device after WriteAudio has
  // returned.
  for (int wait = 0; wait < 500 && fake_.SpeakerWrites() < 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(fake_.SpeakerWrites(), 2);
}

// The dump ------------------------------------------------------------------

class UsbDumpTest : public UsbPortalTest {
 protected:
  // Reading a status report after placing the figures lets the portal learn that slots 2 and 3 are
  // filled; a dump refuses a slot it believes empty.
  void SetUp() override {
    fake_.PlaceFigure(2, figure_);
    fake_.PlaceFigure(3, other_);
    ASSERT_EQ(NextReport(usb_)[0], 'S');
  }
  FigureDump figure_ = NumberedFigure();
  FigureDump other_ = dawn::test::FixtureFigure(0x0456, 0);
  // Uses the base class's fake and clock, which are built before it and destroyed after it.
  UsbPortal usb_{fake_, clock_.Function()};
};

TEST_F(UsbDumpTest, ReadsTheFigureAsThePortalHoldsIt) {
  std::string error;
  EXPECT_EQ(usb_.DumpFigure(2, &error), figure_);
  // One query for each of the 64 blocks, with none repeated.
  EXPECT_EQ(fake_.CommandCount('Q'), 64);
}

TEST_F(UsbDumpTest, AStaleReplyForAnotherSlotNeverEntersTheImage) {
  fake_.SetQueryHook([this](int slot, int block) {
    if (slot == 2 && block == 9) {
      // A successful reply with the block number the dump is waiting for, so the slot nibble alone
      // tells it apart.
      PortalReport stale = PortalCommand('Q', 0x10 | 3, 9);
      // If the reply were accepted, these bytes would show up at 144 to 159 of the image.
      std::fill(stale.begin() + 3, stale.begin() + 19, 0xEE);
      fake_.InjectReply(stale);
    }
  });
  EXPECT_EQ(usb_.DumpFigure(2, nullptr), figure_);
}

TEST_F(UsbDumpTest, RefusesWhatItCannotRead) {
  const std::vector<std::pair<unsigned, std::string>> cases = {{16, "invalid slot"},
                                                               {7, "no figure in that slot"}};
  for (const auto& [slot, text] : cases) {
    std::string error;
    EXPECT_FALSE(usb_.DumpFigure(slot, &error));
    EXPECT_EQ(error, text);
  }
  // Never plugged in, so the portal made from it stays closed.
  FakeRealPortal nothing;
  UsbPortal closed(nothing, clock_.Function());
  std::string error;
  EXPECT_FALSE(closed.DumpFigure(0, &error));
  EXPECT_EQ(error, "no USB portal open");
  // Each refusal comes before a query is sent.
  EXPECT_EQ(fake_.CommandCount('Q'), 0);
}

TEST_F(UsbDumpTest, FailsWhenTheFigureGoesOrThePortalStopsAnswering) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"lifted", [this] { fake_.LiftFigure(2); }},
      {"unplugged", [this] { fake_.Unplug(); }},
      {"silent", [this] { fake_.SetAnswering(false); }},
  };
  for (const auto& [name, trouble] : cases) {
    // The init capture gives the structured binding a name that a lambda can capture, which C++
    // does not allow directly before C++20. It is a reference, so the hook must be cleared before
    // this loop pass ends.
    fake_.SetQueryHook([&trouble = trouble](int, int block) {
      if (block == 20) {
        trouble();
      }
    });
    // Time moves 1 ms per look at the clock, so a silent portal runs out.
    TestClock stepping(0, 1'000'000);
    UsbPortal usb(fake_, stepping.Function());
    ASSERT_EQ(NextReport(usb)[0], 'S') << name;
    std::string error;
    EXPECT_FALSE(usb.DumpFigure(2, &error)) << name;
    EXPECT_EQ(error, "the figure was removed or stopped responding during the dump") << name;
    // Undoes all three kinds of trouble, whichever one ran, so the next case starts with an
    // answering portal and a figure in slot 2.
    fake_.SetQueryHook(nullptr);
    fake_.SetAnswering(true);
    fake_.Plug();
    fake_.PlaceFigure(2, figure_);
  }
}

// While a dump waits for an answer, the game's reads go on: they get a status
// report in which the dumped slot is empty, and its writes are dropped.
TEST_F(UsbDumpTest, TheGameKeepsRunningDuringADump) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  fake_.SetAnswering(true);
  fake_.SetQueryHook([&](int, int block) {
    // The dump gets blocks 0 to 29 and then waits for an answer to block 30 that does not come.
    if (block == 30) {
      fake_.SetAnswering(false);
    }
  });
  auto dump = std::async(std::launch::async, [&] { return usb_.DumpFigure(2, nullptr); });
  // Blocks 0 to 30 make 31 queries, so from here on the dump has asked for the stalled block.
  while (fake_.CommandCount('Q') < 31) {
    std::this_thread::yield();
  }
  auto game_read = std::async(std::launch::async, [&] { return usb_.Read(); });
  // The bounded wait turns a blocked read into a failed check, and the test can still go on to end
  // the dump.
  const bool answered = game_read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the game's read waited for the dump";
  if (answered) {
    const PortalReport status = game_read.get();
    EXPECT_EQ(status[0], 'S');
    EXPECT_EQ(SlotStatusOf(status, 2), 0);
    // Only the slot being dumped is hidden; the other figure stays present for the game.
    EXPECT_EQ(SlotStatusOf(status, 3), 1);
  }
  usb_.Write(PortalCommand('R'));
  EXPECT_EQ(fake_.CommandCount('R'), 0);
  // Let the dump end: the stalled block times out (the test clock does not
  // move, so move it).
  clock_.Advance(1'000'000'000);
  EXPECT_FALSE(dump.get());
}

// The dump holds the device for one transfer at a time, and while it runs a
// game read needs no transfer: with the dump held in the middle of reading
// the portal, the game's read is answered at once.
TEST_F(UsbDumpTest, AGameReadDoesNotWaitForTheDumpsTransfer) {
  // Set before the dump starts, so that its read is sure to be caught.
  fake_.HoldReads(true);
  auto dump = std::async(std::launch::async, [&] { return usb_.DumpFigure(2, nullptr); });
  ASSERT_TRUE(fake_.WaitForHeldRead());
  auto game_read = std::async(std::launch::async, [&] { return usb_.Read(); });
  const bool answered = game_read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the game's read waited for the dump's transfer";
  // The read is still held, which proves that the game was answered in the middle of the dump's
  // transfer and not after it.
  EXPECT_TRUE(fake_.ReadIsHeld());
  // Must come before dump.get(), which would otherwise wait for ever.
  fake_.HoldReads(false);
  if (answered) {
    const PortalReport status = game_read.get();
    EXPECT_EQ(status[0], 'S');
    EXPECT_EQ(SlotStatusOf(status, 2), 0);
  }
  EXPECT_EQ(dump.get(), figure_);
}

// A clock that can stop the next thread that reads it until it is let go: a
// dump reads it between two transfers, when it holds no lock.
class PausingClock {
 public:
  // The returned function keeps a pointer to this clock, so the clock must outlive the portal that
  // uses it.
  std::function<std::int64_t()> Function() {
    return [this] {
      std::unique_lock lock(mutex_);
      if (pause_next_) {
        // Cleared at once, so a single thread stops. The wait releases the mutex, and other
        // threads can still read the time meanwhile.
        pause_next_ = false;
        paused_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !paused_; });
      }
      return now_ns_;
    };
  }
  void PauseNextReading() {
    std::lock_guard lock(mutex_);
    pause_next_ = true;
  }
  // Gives up after five seconds and returns false, so a dump that never reads the clock fails the
  // test instead of hanging it.
  bool WaitUntilPaused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return paused_; });
  }
  void Resume() {
    {
      std::lock_guard lock(mutex_);
      paused_ = false;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pause_next_ = false;
  bool paused_ = false;
  std::int64_t now_ns_ = 0;
};

// The bridge's own requests go on during a dump: its command reaches the
// portal between two of the dump's transfers, the reply, which the dump
// passes over, comes with the bridge's next read while the dump still runs,
// and the dump's image stays whole.
TEST_F(UsbDumpTest, TheBridgesRequestsGoOnDuringADump) {
  PausingClock clock;
  UsbPortal usb(fake_, clock.Function());
  // The write in the middle of a dump must get through here, while the test without this call sees
  // its write dropped.
  usb.KeepDumpsOutOfReads();
  ASSERT_EQ(NextReport(usb)[0], 'S');
  // Armed after the first report has been read, so that the dump is the next to read the clock and
  // not this thread.
  clock.PauseNextReading();
  auto dump = std::async(std::launch::async, [&] { return usb.DumpFigure(3, nullptr); });
  ASSERT_TRUE(clock.WaitUntilPaused());
  // Asks for slot 2 while the dump reads slot 3, so the two kinds of reply differ in their slot
  // nibble.
  const PortalReport request = PortalCommand('Q', 2, 4);
  usb.Write(request);
  const std::vector<PortalReport> commands = fake_.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), request), commands.end())
      << "the bridge's request was dropped";
  // Reads are held before the dump resumes; otherwise it could run to its end before the bridge
  // reads its reply.
  fake_.HoldReads(true);
  clock.Resume();
  // Transfer by transfer, until the reply comes.
  PortalReport reply{};
  // Waits until the dump is held in a read and then looks for the reply; if there is none yet, one
  // read is let through. Eight rounds, or a wait that fails, end the loop.
  for (int transfer = 0; transfer < 8 && reply[0] == 0 && fake_.WaitForHeldRead(); ++transfer) {
    reply = usb.Read();
    if (reply[0] == 0) {
      fake_.LetReadsThrough(1);
    }
  }
  EXPECT_TRUE(fake_.ReadIsHeld()) << "the dump should still run";
  fake_.HoldReads(false);
  EXPECT_EQ(reply[0], 'Q');
  // 0x12 is the success mark 1 with slot 2.
  EXPECT_EQ(reply[1], 0x12);
  EXPECT_EQ(reply[2], 4);
  EXPECT_TRUE(std::equal(reply.begin() + 3, reply.begin() + 19, figure_.begin() + 4 * 16));
  // The dump passed over the bridge's reply, so no block of slot 2 has entered the image of slot
  // 3.
  EXPECT_EQ(dump.get(), other_);
}

}  // namespace
