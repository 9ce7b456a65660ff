/*
 * Drives a PortalBridge by hand between a fake real portal and a software portal and checks that
 * figures travel both ways. A figure put on the fake is read block by block, backed up to a file
 * and placed in the highest free emulated slot; blocks passed to EmulatedSlotWritten go back to it
 * as 'W' commands. Nothing moves until a test polls, and the clock moves only when a test advances
 * it. Outcomes are read from the software portal, the counts of commands sent and the notices,
 * whose wording the tests spell out.
 */
#include "portal/portal_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "fake_real_portal.h"
#include "figure_fixtures.h"
#include "files_test_support.h"
#include "portal/brightkin_catalog.h"
#include "portal/figure_file.h"
#include "portal/usb/usb_portal.h"
#include "portal_rex_fixture.h"
#include "temp_dir.h"

namespace {

using brightkins::portal::BridgeOptions;
using brightkins::portal::FigureDump;
using brightkins::portal::FigureUid;
using brightkins::portal::FormatUid;
using brightkins::portal::PortalBridge;
using brightkins::portal::PortalReport;
using brightkins::portal::SoftwarePortal;
using brightkins::portal::UsbPortal;
using dawn::test::FakeRealPortal;
using dawn::test::TestClock;

// Four milliseconds of test time for each poll, so 250 polls make one second.
constexpr std::int64_t kPollNs = 4'000'000;

// Builds the name that the expected file names and notices contain, so its fallback has to be the
// same text as the bridge's.
std::string NameOf(const FigureDump& image) {
  const auto* info = brightkins::portal::FindBrightkinInfo(
      brightkins::portal::FigureToyId(image), brightkins::portal::FigureVariant(image));
  return info != nullptr ? std::string(info->name) : "Unknown figure";
}

// The bridge over a software portal and the fake real portal, polled by the
// test as the bridge thread would, on a clock the test moves.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    BridgeOptions options;
    options.backup_folder = temp_ / "real";
    options.notice = [this](const std::string& text) { notices_.push_back(text); };
    options.placed = [this](int slot) { placed_.push_back(slot); };
    // Made up front so that a test can put an earlier backup there before the first poll.
    std::filesystem::create_directories(temp_ / "real");
    bridge_ = std::make_unique<PortalBridge>(&software_, std::move(options), clock_.Function());
  }

  void Poll(int times = 1) {
    for (int i = 0; i < times; ++i) {
      bridge_->Poll(&usb_);
      // The clock moves after the poll, so the first poll of a test runs at the clock's starting
      // time.
      clock_.Advance(kPollNs);
    }
  }
  // Polls until the condition holds; false after many polls.
  bool PollUntil(const std::function<bool()>& done) {
    // At most 2000 polls, 8 seconds of test time. The condition is checked before each poll, so
    // one that already holds costs no time, and once more after the last.
    for (int i = 0; i < 2000; ++i) {
      if (done()) {
        return true;
      }
      Poll();
    }
    return done();
  }
  int Notices(const std::string& text) const {
    return static_cast<int>(std::count(notices_.begin(), notices_.end(), text));
  }
  std::filesystem::path BackupOf(const FigureDump& image) const {
    // Repeats the bridge's naming of backups: figure name, a space, the UID and ".dump". A change
    // of that scheme has to be made here too.
    return temp_ / "real" / (NameOf(image) + " " + FormatUid(FigureUid(image)) + ".dump");
  }
  // Mirrors the figure from real slot 3; true once it is in emulated slot 15.
  bool MirrorInto15(const FigureDump& image) {
    // Emulated slot 15 is the highest, so it is the one taken as long as it is still free.
    fake_.PlaceFigure(3, image);
    return PollUntil([&] { return software_.IsOccupied(15); });
  }

  dawn::test::TempDir temp_;
  FakeRealPortal fake_;
  // Members are initialised in the order they are declared, so this plugs the fake in after it is
  // built and before usb_ is built over it. The bool is just a place to hang the call.
  bool plugged_ = (fake_.Plug(), true);
  TestClock clock_;
  UsbPortal usb_{fake_, clock_.Function()};
  SoftwarePortal software_;
  // A pointer, so that a derived fixture can put a bridge with other options in its place.
  std::unique_ptr<PortalBridge> bridge_;
  std::vector<std::string> notices_;
  std::vector<int> placed_;
  FigureDump figure_ = dawn::test::CataloguedFigure(0, 0x01020304);
};

TEST_F(BridgeTest, RealFiguresLandInTheHighestFreeSlotsWithABackup) {
  const FigureDump second = dawn::test::CataloguedFigure(1, 0x0A0B0C0D);
  fake_.PlaceFigure(3, figure_);
  fake_.PlaceFigure(5, second);
  // Slot 14 is the second one taken, so once it is occupied both figures have been placed.
  ASSERT_TRUE(PollUntil([&] { return software_.IsOccupied(14); }));
  EXPECT_EQ(software_.GetFigureData(15), figure_);
  EXPECT_EQ(software_.GetFigureData(14), second);
  EXPECT_EQ(software_.GetFigurePath(15), BackupOf(figure_));
  EXPECT_EQ(brightkins::portal::LoadFigureFile(BackupOf(figure_)), figure_);
  EXPECT_EQ(placed_, (std::vector<int>{15, 14}));
  EXPECT_EQ(Notices("Hybrid portal: real portal connected"), 1);
  EXPECT_EQ(
      Notices("Hybrid portal: " + NameOf(figure_) + " from real slot 3 is in emulated slot 15"), 1);
  // The UIDs come in the order of real slots 3 and 5, which is also the order of placing.
  EXPECT_EQ(bridge_->RealFigureUids(),
            (std::vector<std::uint32_t>{FigureUid(figure_), FigureUid(second)}));
  EXPECT_TRUE(bridge_->IsMirrored(15));
  EXPECT_FALSE(bridge_->IsMirrored(13));
}

TEST_F(BridgeTest, AnEarlierBackupWithOtherDataIsKeptAside) {
  FigureDump earlier = figure_;
  // Byte 100 lies in block 6 (6 * 16 is 96), past the header. The name and UID stay the same, so
  // both versions want the same file name.
  earlier[100] ^= 0xFF;
  ASSERT_TRUE(brightkins::portal::SaveFigureFile(BackupOf(figure_), earlier));
  ASSERT_TRUE(MirrorInto15(figure_));
  const std::string kept = NameOf(figure_) + " " + FormatUid(FigureUid(figure_)) + " before.dump";
  EXPECT_EQ(brightkins::portal::LoadFigureFile(temp_ / "real" / kept), earlier);
  EXPECT_EQ(brightkins::portal::LoadFigureFile(BackupOf(figure_)), figure_);
  EXPECT_EQ(Notices("Hybrid portal: the backup of " + NameOf(figure_) +
                    " had other data; kept as " + kept),
            1);
}

TEST_F(BridgeTest, AnEqualBackupIsSavedInPlaceWithoutANotice) {
  ASSERT_TRUE(brightkins::portal::SaveFigureFile(BackupOf(figure_), figure_));
  ASSERT_TRUE(MirrorInto15(figure_));
  // Counts the files in the folder: a single one means that no "before" copy was made.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_ / "real"), {}), 1);
  EXPECT_EQ(notices_.size(), 2U) << "connected and placed only";
}

TEST_F(BridgeTest, ChangedBlocksOfTheGameReachTheRealFigureButNeverItsHeaderOrTrailers) {
  ASSERT_TRUE(MirrorInto15(figure_));
  FigureDump written = figure_;
  // Blocks 0 and 1 are the header, 3 and 7 close their groups of four as trailers, and 5 is
  // ordinary data. Each gets a fill of its own, 0xA5 for block 5, so a stray write would show.
  for (const int block : {0, 1, 3, 5, 7}) {
    std::fill_n(written.begin() + block * 16, 16, static_cast<std::uint8_t>(0xA0 + block));
  }
  bridge_->EmulatedSlotWritten(15, written);
  ASSERT_TRUE(PollUntil([&] { return fake_.CommandCount('W') >= 1; }));
  // Fifty more polls, 200 ms, give any write too many the time to appear before the count is
  // checked.
  Poll(50);
  EXPECT_EQ(fake_.CommandCount('W'), 1);
  FigureDump expected = figure_;
  // Block 5, bytes 80 to 95, is the one change that may arrive.
  std::copy_n(written.begin() + 5 * 16, 16, expected.begin() + 5 * 16);
  EXPECT_EQ(fake_.Figure(3), expected);
}

TEST_F(BridgeTest, ABlockChangedTwiceBehindAnotherJobIsWrittenOnceWithTheNewestBytes) {
  ASSERT_TRUE(MirrorInto15(figure_));
  FigureDump written = figure_;
  written[4 * 16] = 1;
  written[5 * 16] = 1;
  // Handing data over sends nothing by itself. With no poll between the two calls, block 5 still
  // waits behind block 4 when its newer byte comes, so the waiting write takes the 2 and two
  // commands are enough.
  bridge_->EmulatedSlotWritten(15, written);
  written[5 * 16] = 2;
  bridge_->EmulatedSlotWritten(15, written);
  ASSERT_TRUE(PollUntil([&] { return fake_.CommandCount('W') >= 2; }));
  Poll(50);
  EXPECT_EQ(fake_.CommandCount('W'), 2);
  EXPECT_EQ((*fake_.Figure(3))[5 * 16], 2);
}

TEST_F(BridgeTest, ABlockWrittenAgainWhileItsWriteIsOnTheWireGoesOutAgain) {
  ASSERT_TRUE(MirrorInto15(figure_));
  FigureDump written = figure_;
  written[5 * 16] = 1;
  bridge_->EmulatedSlotWritten(15, written);
  // The poll that sends the write returns before its reply is read.
  ASSERT_TRUE(PollUntil([&] { return fake_.CommandCount('W') == 1; }));
  // The first write carries a 1 and is already out, so it cannot take the new byte. Its reply must
  // not count as done for the 2, or the real figure would keep the old value.
  written[5 * 16] = 2;
  bridge_->EmulatedSlotWritten(15, written);
  ASSERT_TRUE(PollUntil([&] { return fake_.CommandCount('W') == 2; }));
  Poll(50);
  EXPECT_EQ(fake_.CommandCount('W'), 2);
  EXPECT_EQ((*fake_.Figure(3))[5 * 16], 2);
}

// Without a backup file the mirror still holds its slot: the game's writes
// reach the real figure, and lifting it empties the emulated slot.
class BridgeWithoutBackupTest : public BridgeTest {
 protected:
  // Call it before the first poll: the new bridge knows nothing of figures the old one has
  // mirrored. It has no backup folder and no placed callback.
  void UseNoBackupFolder() {
    BridgeOptions options;
    options.notice = [this](const std::string& text) { notices_.push_back(text); };
    bridge_ = std::make_unique<PortalBridge>(&software_, std::move(options), clock_.Function());
  }
  // 0 when writes reach the real figure and lifting it empties the emulated
  // slot; the failed step's number otherwise (it also runs in a child).
  int MirrorWorksWithoutItsBackup() {
    if (!MirrorInto15(figure_)) {
      return 1;
    }
    FigureDump written = figure_;
    // Changes byte 80 in block 5, a data block. As the bridge passes such a block on, the real
    // figure can later be compared with the whole of written.
    written[5 * 16] ^= 0x5A;
    Poll(3);
    bridge_->EmulatedSlotWritten(15, written);
    if (!PollUntil([&] { return fake_.Figure(3) == written; })) {
      return 2;
    }
    fake_.LiftFigure(3);
    if (!PollUntil([&] { return !software_.IsOccupied(15); })) {
      return 3;
    }
    // The slot can be empty while the bridge still lists the figure; step 4 tells that case apart.
    return bridge_->RealFigureUids().empty() ? 0 : 4;
  }
};

TEST_F(BridgeWithoutBackupTest, NoBackupFolderStillWritesTheRealFigure) {
  UseNoBackupFolder();
  EXPECT_EQ(MirrorWorksWithoutItsBackup(), 0);
  // With no backup file, the emulated slot has no path to report.
  EXPECT_EQ(software_.GetFigurePath(15), std::nullopt);
}

TEST_F(BridgeWithoutBackupTest, ABackupThatCannotBeKeptAsideStillWritesTheRealFigure) {
  FigureDump earlier = figure_;
  earlier[100] ^= 0xFF;
  ASSERT_TRUE(brightkins::portal::SaveFigureFile(BackupOf(figure_), earlier));
  // Leaves the folder readable but not writable: the bridge can still compare the earlier backup
  // but can neither rename it nor save a new one.
  std::filesystem::permissions(
      temp_ / "real", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Runs without privileges because root may write whatever the permission bits say. What the
  // child changes in memory stays there, so the notices are searched inside the call and the
  // result comes back as a number: 1 to 4 for a failed step, 10 for a missing notice.
  const int outcome = dawn::test::RunUnprivileged(temp_.path(), [&] {
    const int steps = MirrorWorksWithoutItsBackup();
    const bool told = std::any_of(notices_.begin(), notices_.end(), [&](const std::string& text) {
      return text.starts_with("Hybrid portal: could not save the backup of " + NameOf(figure_) +
                              " (" + BackupOf(figure_).string() + " holds other data");
    });
    return steps != 0 ? steps : told ? 0 : 10;
  });
  // Made writable again so that the temporary folder can be cleaned up.
  std::filesystem::permissions(temp_ / "real", std::filesystem::perms::owner_all);
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(brightkins::portal::LoadFigureFile(BackupOf(figure_)), earlier)
      << "the other data is never saved over";
}

TEST_F(BridgeTest, LiftingAMirroredFigureEmptiesItsSlotAndCountsTheLostWrites) {
  ASSERT_TRUE(MirrorInto15(figure_));
  FigureDump written = figure_;
  written[5 * 16] ^= 1;
  written[6 * 16] ^= 1;
  bridge_->EmulatedSlotWritten(15, written);
  // Lifted before any poll has run, so the writes of blocks 5 and 6 are both still waiting. That
  // gives the 2 in the notice and the count of no 'W' commands.
  fake_.LiftFigure(3);
  ASSERT_TRUE(PollUntil([&] { return !software_.IsOccupied(15); }));
  EXPECT_EQ(Notices("Hybrid portal: real slot 3 lifted off the real portal; 2 blocks not written, "
                    "they are in the backup"),
            1);
  EXPECT_EQ(fake_.CommandCount('W'), 0);
  EXPECT_TRUE(bridge_->RealFigureUids().empty());
}

TEST_F(BridgeTest, AFigureLiftedWhileBeingReadGivesNoNotice) {
  // The hook runs as a query reaches the fake, so the figure vanishes partway through its read,
  // after some blocks have been answered.
  fake_.SetQueryHook([this](int, int block) {
    if (block == 10) {
      fake_.LiftFigure(3);
    }
  });
  fake_.PlaceFigure(3, figure_);
  Poll(200);
  EXPECT_FALSE(software_.IsOccupied(15));
  // Compares the whole list, so an unexpected notice of any wording fails the test.
  EXPECT_EQ(notices_, std::vector<std::string>{"Hybrid portal: real portal connected"});
}

TEST_F(BridgeTest, ThePortalGoingAwayTakesItsFiguresOff) {
  ASSERT_TRUE(MirrorInto15(figure_));
  // A null portal tells the bridge that the real one is gone. One such poll is enough to empty the
  // slot.
  bridge_->Poll(nullptr);
  EXPECT_FALSE(software_.IsOccupied(15));
  EXPECT_EQ(Notices("Hybrid portal: real slot 3 the real portal went away"), 1);
}

TEST_F(BridgeTest, AFigureThatIsNotAnsweredFailsUntilItIsPutBack) {
  fake_.SetAnswering(false);
  fake_.PlaceFigure(3, figure_);
  // Each round moves the clock 255 ms, 4 in Poll and 251 here, so 20 rounds cover 5.1 seconds.
  // Only three queries go out in that time: the bridge gives up and does not keep asking.
  for (int i = 0; i < 20; ++i) {
    Poll();
    clock_.Advance(251'000'000);
  }
  EXPECT_EQ(Notices("Hybrid portal: could not read the figure in real slot 3; lift it off and put "
                    "it back"),
            1);
  EXPECT_EQ(fake_.CommandCount('Q'), 3);
  fake_.SetAnswering(true);
  Poll(20);
  EXPECT_EQ(fake_.CommandCount('Q'), 3) << "a failed figure is not read again";
  fake_.LiftFigure(3);
  // The bridge has to see the slot empty at least once. Without these polls the figure would look
  // as if it had never left and would stay failed.
  Poll(5);
  fake_.PlaceFigure(3, figure_);
  ASSERT_TRUE(PollUntil([&] { return software_.IsOccupied(15); }));
  EXPECT_EQ(software_.GetFigureData(15), figure_);
}

TEST_F(BridgeTest, AStaleBlockReplyForAnotherSlotIsIgnored) {
  fake_.SetQueryHook([this](int slot, int block) {
    if (slot == 3 && block == 12) {
      // A well-formed reply for the block being asked for, but with 4 instead of 3 in the slot
      // bits. Matching on the block number alone would put 0xEE into block 12 of the copy.
      PortalReport stale{};
      stale[0] = 'Q';
      stale[1] = 0x10 | 4;
      stale[2] = 12;
      std::fill(stale.begin() + 3, stale.begin() + 19, 0xEE);
      fake_.InjectReply(stale);
    }
  });
  ASSERT_TRUE(MirrorInto15(figure_));
  EXPECT_EQ(software_.GetFigureData(15), figure_);
}

// A real portal whose status reports the test sets, answering every block read
// from the figure of its slot and every block write as done.
class ScriptedPortal : public brightkins::portal::PortalDevice {
 public:
  void SetStatus(int slot, brightkins::portal::SlotStatus status) {
    // Two bits for each slot: slot 3 uses bits 6 and 7, so the mask clears 0xC0 and leaves the
    // other slots as they were. Slots 0 to 15 fill the 32-bit word.
    const int shift = 2 * slot;
    word_ = (word_ & ~(3U << shift)) | (static_cast<std::uint32_t>(status) << shift);
  }
  // Counts each command but answers just 'Q' and 'W'. The reply repeats the letter and block, with
  // 0x10 set beside the slot's low four bits; a 'Q' reply adds the block's 16 bytes from offset 3.
  void Write(const PortalReport& command) override {
    ++commands_[command[0]];
    PortalReport reply{};
    reply[0] = command[0];
    reply[1] = static_cast<std::uint8_t>(0x10 | (command[1] & 0x0F));
    reply[2] = command[2];
    if (command[0] == 'Q') {
      std::copy_n(figure_.begin() + command[2] * 16, 16, reply.begin() + 3);
    }
    if (command[0] == 'Q' || command[0] == 'W') {
      replies_.push_back(reply);
    }
  }
  PortalReport Read() override {
    // Waiting replies go out first, in the order of their commands. With none left, each read
    // gives the current status, so a change by SetStatus shows as soon as the queue is empty.
    if (!replies_.empty()) {
      const PortalReport reply = replies_.front();
      replies_.pop_front();
      return reply;
    }
    PortalReport status{};
    status[0] = brightkins::portal::kStatusLetter;
    brightkins::portal::SetSlotStatusWord(status, word_);
    status[brightkins::portal::kStatusActiveByte] = 1;
    return status;
  }
  void WriteAudio(std::span<const std::int16_t>) override {}
  // A letter that was never sent counts as 0, because the map adds a missing entry with that
  // value.
  int Commands(std::uint8_t letter) { return commands_[letter]; }

  FigureDump figure_ = dawn::test::CataloguedFigure(0, 0x01020304);

 private:
  std::uint32_t word_ = 0;
  std::deque<PortalReport> replies_;
  std::map<std::uint8_t, int> commands_;
};

TEST_F(BridgeTest, ADepartedSlotIsNeitherReadNorKeptMirrored) {
  using brightkins::portal::SlotStatus;
  ScriptedPortal real;
  real.SetStatus(3, SlotStatus::kDeparted);
  for (int i = 0; i < 50; ++i) {
    // Polls the bridge directly, so the clock stands still in this test and nothing in it depends
    // on a timeout.
    bridge_->Poll(&real);
  }
  EXPECT_EQ(real.Commands('Q'), 0) << "a departed figure is not read";
  real.SetStatus(3, SlotStatus::kPresent);
  // Stops as soon as the figure is placed; the limit of 200 keeps a broken bridge from looping
  // forever.
  for (int i = 0; i < 200 && !software_.IsOccupied(15); ++i) {
    bridge_->Poll(&real);
  }
  ASSERT_TRUE(software_.IsOccupied(15));
  real.SetStatus(3, SlotStatus::kDeparted);
  // One poll is enough here: no replies are waiting, so the first read already brings the departed
  // status.
  bridge_->Poll(&real);
  EXPECT_FALSE(software_.IsOccupied(15));
  EXPECT_TRUE(bridge_->RealFigureUids().empty());
  EXPECT_EQ(Notices("Hybrid portal: real slot 3 lifted off the real portal"), 1);
}

TEST_F(BridgeTest, AFullEmulatedPortalLeavesTheRealFigureOut) {
  for (unsigned slot = 0; slot < 16; ++slot) {
    // Blank figures are enough, as the bridge looks for free slots and not at what fills the
    // others.
    software_.PlaceFigure(slot, FigureDump{}, std::nullopt);
  }
  fake_.PlaceFigure(3, figure_);
  Poll(300);
  EXPECT_EQ(
      Notices("Hybrid portal: the emulated portal is full; " + NameOf(figure_) + " is left out"),
      1);
  EXPECT_TRUE(bridge_->RealFigureUids().empty());
  // The figure is read through once, 64 blocks, and then left alone: being left out does not start
  // the read again.
  EXPECT_EQ(fake_.CommandCount('Q'), 64);
}

TEST_F(BridgeTest, ColourCommandsAreThinnedToOneEvery100Ms) {
  Poll(5);
  PortalReport colour{};
  colour[0] = 'C';
  for (int i = 0; i < 250; ++i) {
    // A different colour each time, 0 to 249 without repeats, so commands are held back by time
    // and not for being equal.
    colour[1] = static_cast<std::uint8_t>(i);
    bridge_->SetColour(colour);
    Poll();
  }
  const int sent = fake_.CommandCount('C');
  // 250 polls of 4 ms make one second, so about ten commands pass; one more or less depends on
  // where the intervals fall.
  EXPECT_GE(sent, 9);
  EXPECT_LE(sent, 11);
}

}  // namespace
