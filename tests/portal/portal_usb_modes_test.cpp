// The modes usb and hybrid as the game meets them: through the portal front's
// I/O, over the fake real portal.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_real_portal.h"
#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal/brightkin_catalog.h"
#include "portal/figure_file.h"
#include "portal/portal_bridge.h"
#include "portal/usb/usb_portal.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_road_fixture.h"
#include "temp_dir.h"

namespace {

using brightkins::portal::FigureDump;
using brightkins::portal::PortalReport;
using dawn::test::FakeRealPortal;
using dawn::test::LogCapture;
using dawn::test::SendCommand;
using dawn::test::SlotStatusOf;
using dawn::test::TestClock;

// Polls every 2 milliseconds and gives up after 10 seconds. The condition is tested before the
// deadline, so it runs at least once, and it may do work of its own, such as reading a packet.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A real portal sends status reports between its replies, so reports with other letters are
// skipped and lost. The search ends after 40 tries, or when the letter turns up.
std::optional<PortalReport> NextOf(std::uint8_t letter) {
  for (int i = 0; i < 40; ++i) {
    const auto report = dawn::test::NextReport();
    if (report && (*report)[0] == letter) {
      return report;
    }
  }
  return std::nullopt;
}

// The image has to carry an id and variant that the catalogue knows.
const brightkins::portal::BrightkinInfo& RecordOf(const FigureDump& image) {
  const auto* info = brightkins::portal::FindBrightkinInfo(
      brightkins::portal::FigureToyId(image), brightkins::portal::FigureVariant(image));
  EXPECT_NE(info, nullptr);
  return *info;
}

// The fake and the clock are never freed: a bridge thread may still use them
// while the process ends. Each test starts them, and the portal, anew.
template <typename T>
T& KeptForTheProcess() {
  // One object for each type, made on first use and shared by all tests that ask for it.
  static T* kept = new T();
  return *kept;
}

class RealPortalModes : public ::testing::Test {
 protected:
  // The fake is emptied before it becomes the transport, and transport and clock are both in place
  // before Install builds a device that uses them.
  void SetUp() override {
    brightkins::ResetPortal();
    fake_.Reset();
    brightkins::portal::SetHidTransport(&fake_);
    brightkins::SetPortalClock(clock_.Function());
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_audio", "off"));
  }
  // The mode has to be set before InstallPortal, which builds the device for it. A test that wants
  // a connection during installation plugs the fake in first.
  void Install(const char* mode) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", mode));
    brightkins::InstallPortal(temp_ / "Figures");
  }
  void ReadyAndActivate() {
    ASSERT_EQ(SendCommand({'R'}), 0U);
    // Searches for the letter instead of taking the next report, as a status report may arrive
    // before the reply.
    const auto ready = NextOf('R');
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)[1], 0x02);
    ASSERT_EQ(SendCommand({'A', 0x01}), 0U);
    ASSERT_TRUE(NextOf('A'));
  }

  // A reference to the shared fake, so what one test leaves in it lasts until the next SetUp.
  FakeRealPortal& fake_ = KeptForTheProcess<FakeRealPortal>();
  TestClock& clock_ = KeptForTheProcess<TestClock>();
  dawn::test::TempDir temp_;
  FigureDump figure_ = dawn::test::CataloguedFigure(0, 0x01020304);
};

// The figure must look to the game as one on a software portal does: empty in the first status,
// arrived in the next, then readable block by block.
TEST_F(RealPortalModes, UsbModeReadsARealFigureAsTheGameDoes) {
  fake_.PlaceFigure(0, figure_);
  fake_.Plug();
  LogCapture log;
  Install("usb");
  // Can be checked without waiting, as mode usb opens the plugged portal during installation.
  EXPECT_EQ(log.Lines("Portal: usb device connected"), 1);
  EXPECT_EQ(brightkins::ActiveSoftwarePortal(), nullptr);
  ASSERT_NE(brightkins::ActiveUsbPortal(), nullptr);
  ReadyAndActivate();
  const auto first = NextOf('S');
  ASSERT_TRUE(first);
  EXPECT_EQ(SlotStatusOf(*first, 0), 0) << "a portal that just appeared looks empty at first";
  const auto next = NextOf('S');
  ASSERT_TRUE(next);
  EXPECT_EQ(SlotStatusOf(*next, 0), 3);
  for (int block = 0; block < 64; ++block) {
    ASSERT_EQ(SendCommand({'Q', 0x00, static_cast<std::uint8_t>(block)}), 0U);
    const auto reply = NextOf('Q');
    ASSERT_TRUE(reply) << block;
    EXPECT_EQ((*reply)[1], 0x10);
    EXPECT_EQ((*reply)[2], block);
    // Block n covers figure bytes 16n to 16n + 15, so the last one, 63, starts at 1008.
    EXPECT_TRUE(std::equal(reply->begin() + 3, reply->begin() + 19, figure_.begin() + block * 16))
        << block;
  }
  EXPECT_EQ(brightkins::CachedUsbFigure(0), figure_);
}

TEST_F(RealPortalModes, UsbModeSaysAStartFigureIsNotUsed) {
  // The path need not exist, because the warning only repeats it and the file is not loaded.
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_figure", "/figures/Spark.dump"));
  LogCapture log;
  Install("usb");
  EXPECT_EQ(log.Lines("warning Portal: --portal_figure '/figures/Spark.dump' is not used with "
                      "portal_mode=usb"),
            1)
      << log.Text();
}

// A figure in the catalogue is saved under its series and name; one that is not gets a name made
// of its id and variant, directly in the figures folder.
TEST_F(RealPortalModes, TheDumpOfARealFigureSavesThePortalsBytes) {
  const FigureDump unknown = dawn::test::FixtureFigure(417, 3);
  fake_.PlaceFigure(0, figure_);
  fake_.PlaceFigure(1, unknown);
  fake_.Plug();
  Install("usb");
  ReadyAndActivate();
  // Status has to have come in before the dumps, so that the portal knows which slots are filled.
  ASSERT_TRUE(NextOf('S'));
  std::filesystem::path saved;
  std::string error;
  ASSERT_TRUE(brightkins::DumpUsbFigureToFile(0, &saved, &error)) << error;
  const auto& record = RecordOf(figure_);
  EXPECT_EQ(saved,
            temp_ / "Figures" / std::string(record.series) / (std::string(record.name) + ".dump"));
  EXPECT_EQ(brightkins::portal::LoadFigureFile(saved), figure_);
  // Both outputs may be null when the caller wants neither the path nor the error.
  ASSERT_TRUE(brightkins::DumpUsbFigureToFile(1, nullptr, nullptr));
  EXPECT_EQ(brightkins::portal::LoadFigureFile(temp_ / "Figures" / "Unknown id417 variant3.dump"),
            unknown);
  EXPECT_FALSE(brightkins::DumpUsbFigureToFile(9, nullptr, &error));
  EXPECT_EQ(error, "no figure in that slot");
}

TEST_F(RealPortalModes, AnUnpluggedPortalIsTakenUpAgainWhenItComesBack) {
  fake_.PlaceFigure(0, figure_);
  fake_.Plug();
  Install("usb");
  ReadyAndActivate();
  LogCapture log;
  fake_.Unplug();
  ASSERT_TRUE(WaitFor([&] {
    // The loss is noticed through the game's reads, so the condition has to make them itself.
    dawn::test::ReadOnce();
    return log.Lines("Portal: usb device appears to have been disconnected") > 0;
  }));
  EXPECT_EQ(brightkins::ActiveUsbPortal(), nullptr);
  // While the portal is gone the game still gets packets, with nothing but zeros behind the two
  // header bytes.
  for (int i = 0; i < 20; ++i) {
    const auto read = dawn::test::ReadOnce();
    EXPECT_TRUE(std::all_of(read.packet.begin() + 2, read.packet.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
  }
  // Another product number than before, so that the opened device can be recognised as the one
  // plugged in now.
  fake_.Plug(0x1F17);
  // No status reports until the game has activated the portal again, so the
  // test sees the first one after the reconnection.
  fake_.SetStatusReports(false);
  dawn::test::ReadOnce();
  EXPECT_EQ(log.Lines("Portal: usb device connected"), 0) << "at most one attempt a second";
  // The test clock stands still until told otherwise; one second, given in nanoseconds, allows the
  // next attempt.
  clock_.Advance(1'000'000'000);
  dawn::test::ReadOnce();
  EXPECT_EQ(log.Lines("Portal: usb device connected"), 1);
  // The many reads without a portal must not repeat the notice.
  EXPECT_EQ(log.Lines("appears to have been disconnected"), 1);
  EXPECT_EQ(fake_.OpenedProducts().back(), 0x1F17);
  ReadyAndActivate();
  fake_.SetStatusReports(true);
  const auto first = NextOf('S');
  ASSERT_TRUE(first);
  // The figure was on the portal all along, yet the game must see the slot empty first, as after
  // any new connection.
  EXPECT_EQ(SlotStatusOf(*first, 0), 0);
}

TEST_F(RealPortalModes, WithoutAnyPortalTheGameSeesAnEmptyPortalAndOneLine) {
  LogCapture log;
  Install("usb");
  for (int i = 0; i < 30; ++i) {
    // A second passes before each read, so every read is free to try a connection, and still only
    // one line may be logged.
    clock_.Advance(1'000'000'000);
    const auto read = dawn::test::ReadOnce();
    EXPECT_EQ(read.result, 0U);
    EXPECT_TRUE(std::all_of(read.packet.begin() + 2, read.packet.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
  }
  EXPECT_EQ(log.Lines("Portal (usb): no real portal found"), 1);
  EXPECT_EQ(brightkins::ActiveUsbPortal(), nullptr);
  std::string error;
  EXPECT_FALSE(brightkins::DumpUsbFigureToFile(0, nullptr, &error));
  EXPECT_EQ(error, "no active USB portal");
}

TEST_F(RealPortalModes, SwitchingFromSoftwareToUsbLeavesNoSoftwarePortal) {
  fake_.Plug();
  Install("software");
  const std::filesystem::path file = temp_ / "figure.dump";
  ASSERT_TRUE(brightkins::portal::SaveFigureFile(file, figure_));
  ASSERT_TRUE(brightkins::PlaceFigureFile(0, file));
  // The fake is already plugged in, so the switch itself connects the real portal and makes it
  // active.
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "usb"));
  EXPECT_EQ(brightkins::ActiveSoftwarePortal(), nullptr);
  EXPECT_NE(brightkins::ActiveUsbPortal(), nullptr);
  // The refusal shows that the old software portal can no longer be reached through the front.
  EXPECT_FALSE(brightkins::PlaceFigureFile(1, file));
}

// The hot-plug device of mode usb reconnects inside the game's read, and the
// portal's opening switches to software meanwhile: the device left behind
// must not make its portal the active one.
TEST_F(RealPortalModes, AUsbDeviceLeftBehindByASwitchDoesNotPublishItsPortal) {
  // Installed while nothing is plugged in, so the opening is left to a later read.
  Install("usb");
  ASSERT_EQ(brightkins::ActiveUsbPortal(), nullptr);
  fake_.Plug();
  // The hook runs in the middle of the opening, which is where the switch has to fall.
  fake_.SetOpenHook([] { ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "software")); });
  const std::size_t opened = fake_.OpenedProducts().size();
  dawn::test::ReadOnce();
  // Without this the test would also pass if the read had opened nothing.
  EXPECT_GT(fake_.OpenedProducts().size(), opened) << "the reconnection was tried";
  EXPECT_NE(brightkins::ActiveSoftwarePortal(), nullptr);
  EXPECT_EQ(brightkins::ActiveUsbPortal(), nullptr);
}

// The bridge thread's first opening of the real portal, with a switch to
// software in between: its portal is never published.
TEST_F(RealPortalModes, ABridgeLeftBehindByASwitchDoesNotPublishItsPortal) {
  std::atomic<bool> installed{false};
  fake_.Plug();
  fake_.SetOpenHook([&installed] {
    // Waits until Install has returned, so the switch comes after the mode hybrid is fully set up.
    ASSERT_TRUE(WaitFor([&] { return installed.load(); }));
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "software"));
  });
  LogCapture log;
  Install("hybrid");
  installed = true;
  // The bridge has finished its opening once this line appears; an earlier check could find no
  // portal merely because it was still being opened.
  ASSERT_TRUE(WaitFor([&] { return log.Lines("Hybrid portal: real portal connected") == 1; }));
  EXPECT_EQ(log.Lines("Portal: software"), 1);
  EXPECT_EQ(brightkins::ActiveUsbPortal(), nullptr);
}

// Set for one dump: its first reading of the clock waits until the bridge
// thread has read the clock ten times more, that is polled the real portal
// between the dump's transfers.
struct DumpPause {
  // Holds no thread's id by default, and then every reading counts as another thread's.
  std::atomic<std::thread::id> dumper{};
  std::atomic<bool> paused{false};
  std::atomic<int> other_readings{0};

  std::int64_t Now() {
    if (std::this_thread::get_id() != dumper.load()) {
      // Outside a dump the test's own readings are counted here too, so the pause below compares
      // with a starting count instead of zero.
      ++other_readings;
    } else if (!paused.exchange(true)) {
      const int start = other_readings.load();
      // With 7 readings so far, the dump goes on once the count reaches 17.
      EXPECT_TRUE(WaitFor([&] { return other_readings.load() >= start + 10; }));
    }
    // Real time is returned to both threads, unlike in the usb tests, where time moves only when a
    // test advances it.
    return brightkins::portal::SteadyNowNs();
  }
};

// Hybrid: the bridge thread runs on its own; the test waits for what it does.
class HybridMode : public RealPortalModes {
 protected:
  // Everything the bridge thread may use at once has to be ready before Install starts it: the
  // clock, the callback, the plugged portal and its figure.
  void SetUp() override {
    RealPortalModes::SetUp();
    // Replaces the test clock that the base class has just set.
    brightkins::SetPortalClock([&pause = pause_] { return pause.Now(); });
    brightkins::SetRealFigureCallback([this](int slot) { placed_.store(slot); });
    fake_.Plug();
    fake_.PlaceFigure(3, figure_);
    Install("hybrid");
    software_ = brightkins::ActiveSoftwarePortal();
    ASSERT_NE(software_, nullptr);
    // The mirroring happens on the bridge thread, so the tests may start only when the figure has
    // reached slot 15, the last of the 16.
    ASSERT_TRUE(WaitFor([&] { return software_->IsOccupied(15); }));
  }
  // The backup's name joins the figure's catalogue name and its uid, so two figures of the same
  // kind get different files.
  std::filesystem::path Backup() const {
    return temp_ / "Figures" / "real" /
           (std::string(RecordOf(figure_).name) + " " +
            brightkins::portal::FormatUid(brightkins::portal::FigureUid(figure_)) + ".dump");
  }

  // Kept by the test because the front stops handing this portal out once the mode changes.
  brightkins::portal::SoftwarePortal* software_ = nullptr;
  // Written from the callback on the bridge's side and read by the test; -1 means that nothing has
  // been placed yet.
  std::atomic<int> placed_{-1};
  DumpPause& pause_ = KeptForTheProcess<DumpPause>();
};

TEST_F(HybridMode, ARealFigureIsMirroredIntoAnEmulatedSlot) {
  EXPECT_EQ(software_->GetFigureData(15), figure_);
  EXPECT_EQ(software_->GetFigurePath(15), Backup());
  EXPECT_EQ(brightkins::portal::LoadFigureFile(Backup()), figure_);
  EXPECT_TRUE(brightkins::IsMirroredSlot(15));
  EXPECT_FALSE(brightkins::IsMirroredSlot(14));
  EXPECT_EQ(brightkins::MirroredFigureUids(),
            std::vector<std::uint32_t>{brightkins::portal::FigureUid(figure_)});
  // The callback may come a little after the slot is filled, so it is waited for.
  EXPECT_TRUE(WaitFor([&] { return placed_.load() == 15; }));
}

TEST_F(HybridMode, TheGamesWritesReachTheRealFigureAndItsBackup) {
  ReadyAndActivate();
  // The game addresses the emulated slot 15, not the real slot 3. Block 5 is bytes 80 to 95.
  ASSERT_EQ(SendCommand({'W', 15, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 0U);
  ASSERT_TRUE(NextOf('W'));
  FigureDump expected = figure_;
  for (int i = 0; i < 16; ++i) {
    expected[5 * 16 + i] = static_cast<std::uint8_t>(i + 1);
  }
  // The flush covers the backup file only; the real figure is written by the bridge, which is why
  // the last check waits.
  brightkins::FlushFigureWrites();
  EXPECT_EQ(brightkins::portal::LoadFigureFile(Backup()), expected);
  EXPECT_TRUE(WaitFor([&] { return fake_.Figure(3) == expected; }));
}

TEST_F(HybridMode, LiftingTheRealFigureDepartsTheEmulatedSlot) {
  fake_.LiftFigure(3);
  ASSERT_TRUE(WaitFor([&] { return !software_->IsOccupied(15); }));
  // The slot is emptied and the uid list cleared together, so the list needs no wait of its own.
  EXPECT_TRUE(brightkins::MirroredFigureUids().empty());
  EXPECT_TRUE(std::filesystem::exists(Backup())) << "the backup stays";
}

TEST_F(HybridMode, LeavingTheModeEndsTheBridgeWithALastPollWithoutAPortal) {
  LogCapture log;
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "software"));
  // The notice comes last, after the figure has left its emulated slot.
  ASSERT_TRUE(WaitFor(
      [&] { return log.Lines("Hybrid portal: real slot 3 the real portal went away") == 1; }));
  EXPECT_FALSE(software_->IsOccupied(15));
  EXPECT_TRUE(brightkins::MirroredFigureUids().empty());
}

TEST_F(HybridMode, ADumpOfTheMirroredFigureIsNoLift) {
  LogCapture log;
  // Makes this thread's next reading of the clock the one that pauses, so it is set just before
  // the dump.
  pause_.dumper = std::this_thread::get_id();
  std::filesystem::path saved;
  std::string error;
  // The dump takes the real slot, 3, and not the emulated slot 15 that mirrors it.
  ASSERT_TRUE(brightkins::DumpUsbFigureToFile(3, &saved, &error)) << error;
  pause_.dumper = std::thread::id{};
  // Shows that the bridge really did poll during the dump; otherwise the checks below would prove
  // nothing.
  EXPECT_TRUE(pause_.paused.load());
  EXPECT_EQ(brightkins::portal::LoadFigureFile(saved), figure_);
  EXPECT_EQ(log.Lines("lifted off the real portal"), 0) << log.Text();
  EXPECT_EQ(software_->GetFigurePath(15), Backup());
  EXPECT_EQ(brightkins::MirroredFigureUids(),
            std::vector<std::uint32_t>{brightkins::portal::FigureUid(figure_)});
}

}  // namespace
