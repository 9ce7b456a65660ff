/*
 * Drives the portal front with the packets a game sends and checks the outcome in the replies, in
 * the active software portal, in the log and in the figure files on disk. The fixture starts from
 * no portal and one numbered figure file; a test then sets its flags and installs, because
 * installation takes up the start figure, the mode and the figures folder. Status reports need
 * ready and activate first. Block writes reach the file on another thread, so a test flushes, or
 * takes a step that brings the write to disk, before it reads the file.
 */
#include "portal_rex/front/portal_rex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal/figure_file.h"
#include "portal/portal_audio_sink.h"
#include "portal/software_portal.h"
#include "portal_road_fixture.h"
#include "rex/logging.h"
#include "temp_dir.h"

REX_DECLARE_FLAG(std::string, portal_audio);

namespace {

using brightkins::ActiveSoftwarePortal;
using brightkins::InstallPortal;
using brightkins::portal::FigureDump;
using brightkins::portal::kXamDeviceNotConnected;
using dawn::test::LogCapture;
using dawn::test::NextReport;
using dawn::test::ReadOnce;
using dawn::test::SendCommand;
using dawn::test::SlotStatusOf;

using dawn::test::NumberedFigure;

// ASSERT_TRUE works here because the function returns void; a failure leaves this helper only, and
// the calling test runs on.
void SetFlag(std::string_view name, std::string_view value) {
  ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name;
}

// Looks through subfolders too and throws when the folder does not exist, so a caller that expects
// an empty list also proves that the folder is there.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Each test installs the portal afresh, from no portal at all.
class PortalRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    brightkins::ResetPortal();
    // The out-of-range note is logged once and then remembered beyond a single portal; forgetting
    // it lets a test count it whatever ran before.
    brightkins::portal::ForgetBlockOutOfRangeNote();
    // Keeps installation from attaching a speaker sink; the speaker test changes the flag itself.
    SetFlag("portal_audio", "off");
    figure_file_ = temp_ / "Dawnrise" / "Hero.dump";
    dawn::test::WriteFileBytes(figure_file_, dawn::test::FileBytes(NumberedFigure()));
  }

  // The flag has to be set before InstallPortal, which loads the named file into slot 0 at that
  // moment. A portal built later by a mode switch does not load it again.
  void InstallWithFigure() {
    SetFlag("portal_figure", figure_file_.string());
    InstallPortal(temp_ / "Figures");
  }

  // What the game does first: ready, then activate; both replies read.
  void ReadyAndActivate() {
    // Both replies are taken off the portal here, so the next report a test reads is the first
    // status. A failed assertion ends this helper only.
    ASSERT_EQ(SendCommand({'R'}), 0U);
    const auto ready = NextReport();
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)[0], 'R');
    EXPECT_EQ((*ready)[1], 0x02);
    EXPECT_EQ((*ready)[2], 0x1B);
    ASSERT_EQ(SendCommand({'A', 0x01}), 0U);
    const auto activated = NextReport();
    ASSERT_TRUE(activated);
    EXPECT_EQ((*activated)[0], 'A');
  }

  // An ASSERT cannot stand in a function that returns a value, so a missing or different report is
  // recorded as a failure and returned all the same.
  std::optional<brightkins::portal::PortalReport> NextStatus() {
    auto report = NextReport();
    EXPECT_TRUE(report && (*report)[0] == 'S');
    return report;
  }

  dawn::test::TempDir temp_;
  std::filesystem::path figure_file_;
};

// A read with nothing to deliver still succeeds, with result 0 and both counts 0, which sets it
// apart from a device that is not connected. Six reads are more than the four NextReport would
// try.
TEST_F(PortalRoad, StatusIsWithheldUntilTheGameActivates) {
  InstallWithFigure();
  for (int read = 0; read < 6; ++read) {
    const auto result = ReadOnce();
    EXPECT_EQ(result.result, 0U);
    EXPECT_EQ(result.count, 0U);
    EXPECT_EQ(result.delivered, 0);
  }
}

// The slot's two bits go through 0 once, 3 eight times and then 1 for as long as the figure stays.
// Clearing the slot gives 2 in one report and 0 after it. Each NextStatus call uses up one report,
// so the counts here are exact.
TEST_F(PortalRoad, ArrivingFigureShowsArrivedForEightReportsThenPresent) {
  InstallWithFigure();
  ReadyAndActivate();
  const auto first = NextStatus();
  EXPECT_EQ(SlotStatusOf(*first, 0), 0) << "a new portal first looks empty";
  for (int report = 0; report < 8; ++report) {
    const auto status = NextStatus();
    EXPECT_EQ(SlotStatusOf(*status, 0), 3) << "report " << report;
    EXPECT_EQ((*status)[6], 1);
  }
  for (int report = 0; report < 3; ++report) {
    EXPECT_EQ(SlotStatusOf(*NextStatus(), 0), 1);
  }
  ASSERT_TRUE(brightkins::ClearPortalSlot(0));
  EXPECT_EQ(SlotStatusOf(*NextStatus(), 0), 2);
  EXPECT_EQ(SlotStatusOf(*NextStatus(), 0), 0);
}

// The figure has 64 blocks of 16 bytes, 1024 in all. A reply carries the letter, the slot byte,
// the block number and then the data in bytes 3 to 18; for block 12 these must equal image bytes
// 192 to 207.
TEST_F(PortalRoad, EveryBlockQueriedReturnsTheFilesBytes) {
  InstallWithFigure();
  ReadyAndActivate();
  const FigureDump image = NumberedFigure();
  for (int block = 0; block < 64; ++block) {
    SendCommand({'Q', 0x10, static_cast<std::uint8_t>(block)});
    const auto reply = NextReport();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 'Q');
    EXPECT_EQ((*reply)[1], 0x10);
    EXPECT_EQ((*reply)[2], block);
    EXPECT_TRUE(std::equal(reply->begin() + 3, reply->begin() + 19, image.begin() + 16 * block))
        << "block " << block;
  }
}

TEST_F(PortalRoad, BlockWriteSavesTheWholeImageBackToTheFile) {
  InstallWithFigure();
  ReadyAndActivate();
  LogCapture log;
  // Writes 1 to 16 into block 12 of slot 0, which is bytes 192 to 207 of the image.
  ASSERT_EQ(SendCommand({'W', 0x00, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
            0U);
  const auto reply = NextReport();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[0], 'W');
  // A write that succeeds answers 0x10 here; a refused one answers 0x00.
  EXPECT_EQ((*reply)[1], 0x10);
  FigureDump expected = NumberedFigure();
  for (int i = 0; i < 16; ++i) {
    expected[16 * 12 + i] = static_cast<std::uint8_t>(i + 1);
  }
  // The reply does not mean that the file is written; without the flush the comparison could read
  // the old bytes.
  brightkins::FlushFigureWrites();
  // Comparing the whole file shows that the other 1008 bytes were kept as well.
  EXPECT_EQ(dawn::test::ReadFileBytes(figure_file_), dawn::test::FileBytes(expected));
  EXPECT_EQ(FilesIn(figure_file_.parent_path()), std::vector{figure_file_})
      << "no temporary file is left beside it";
  EXPECT_EQ(log.Lines("Portal: saved changes back to slot 0's figure file"), 1);
}

TEST_F(PortalRoad, FailedSaveBackKeepsTheImageInMemory) {
  InstallWithFigure();
  ReadyAndActivate();
  LogCapture log;
  // With its folder gone the file cannot be written, while the figure in slot 0 stays loaded.
  std::filesystem::remove_all(figure_file_.parent_path());
  // Only the first data byte is given; GameCommand leaves the rest of the packet zero.
  SendCommand({'W', 0x00, 12, 0x5A});
  brightkins::FlushFigureWrites();
  // The searched text stops before the system's own reason, which differs between platforms.
  EXPECT_EQ(log.Lines("Portal: could not save changes back to slot 0's figure file (" +
                      figure_file_.string() + ": "),
            1)
      << "the file and the reason";
  EXPECT_EQ((*ActiveSoftwarePortal()->GetFigureData(0))[16 * 12], 0x5A);
}

// The game's writes are saved off its thread; whatever comes next to the slot
// or the mode finds them in the file without waiting for that thread.
TEST_F(PortalRoad, LiftingPlacingAndSwitchingFindTheGamesLastWriteInTheFile) {
  // Switching the mode has to stay last: it leaves no software portal, and placing the figure for
  // a further round would then fail.
  const std::vector<std::pair<const char*, std::function<void()>>> next_steps = {
      {"lifting", [] { brightkins::ClearPortalSlot(0); }},
      {"placing into another slot", [this] { brightkins::PlaceFigureFile(5, figure_file_); }},
      {"switching the mode", [] { rex::cvar::SetFlagByName("portal_mode", "none"); }},
  };
  InstallWithFigure();
  std::uint8_t mark = 0x40;
  for (const auto& [step, run] : next_steps) {
    // The first step empties slot 0, so the file is placed again for each round.
    ASSERT_TRUE(brightkins::PlaceFigureFile(0, figure_file_));
    ReadyAndActivate();
    // A new mark each round, 0x41, 0x42 and 0x43, keeps a byte saved in an earlier round from
    // passing for this one. Block 30 starts at byte 480.
    SendCommand({'W', 0x00, 30, ++mark});
    ASSERT_TRUE(NextReport());
    // No flush comes before the file is read, since the step itself must have brought the write to
    // disk.
    run();
    EXPECT_EQ(static_cast<std::uint8_t>(dawn::test::ReadFileBytes(figure_file_)[16 * 30]), mark)
        << step;
  }
}

// Slot 0 takes the writes and slot 1 the queries, both holding the same file, so the one log line
// is shared by both slots and both kinds of command.
TEST_F(PortalRoad, OutOfRangeBlocksChangeNothingAndAreLoggedOnce) {
  InstallWithFigure();
  ASSERT_TRUE(brightkins::PlaceFigureFile(1, figure_file_));
  ReadyAndActivate();
  LogCapture log;
  const std::string before = dawn::test::ReadFileBytes(figure_file_);
  // The time would give away a save even if it wrote the same bytes again.
  const auto time_before = std::filesystem::last_write_time(figure_file_);
  // Valid blocks are 0 to 63. Block 64 is the first one outside, as 64 * 16 = 1024 is already the
  // size of the image; 255 is the largest a byte can hold.
  for (const std::uint8_t block : {64, 65, 200, 255}) {
    SendCommand({'W', 0x00, block, 0xEE, 0xEE});
    const auto reply = NextReport();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], 0x00) << "the failure reply of a real portal";
    SendCommand({'Q', 0xF1, block});
    EXPECT_EQ((*NextReport())[1], 0x01);
  }
  EXPECT_EQ(dawn::test::ReadFileBytes(figure_file_), before);
  EXPECT_EQ(std::filesystem::last_write_time(figure_file_), time_before);
  EXPECT_EQ(ActiveSoftwarePortal()->GetFigureData(0), NumberedFigure());
  EXPECT_EQ(ActiveSoftwarePortal()->GetFigureData(1), NumberedFigure());
  EXPECT_EQ(log.Lines("past the figure's 64 blocks"), 1);
}

// Setting the flag switches the portal at once, without another InstallPortal call.
TEST_F(PortalRoad, ModeFollowsTheFlag) {
  InstallWithFigure();
  brightkins::portal::SoftwarePortal* first = ActiveSoftwarePortal();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsOccupied(0));

  SetFlag("portal_mode", "none");
  EXPECT_EQ(ActiveSoftwarePortal(), nullptr);
  // The odd starting values show that a read without a device leaves both outputs untouched, where
  // a read with nothing to deliver sets them to 0.
  std::uint32_t count = 77;
  std::uint16_t delivered = 7;
  std::array<std::uint8_t, 32> buffer{};
  EXPECT_EQ(brightkins::ReadPortalPacket(buffer, &count, &delivered), kXamDeviceNotConnected);
  EXPECT_EQ(count, 77U);
  EXPECT_EQ(delivered, 7);
  EXPECT_EQ(SendCommand({'R'}), kXamDeviceNotConnected);

  SetFlag("portal_mode", "software");
  brightkins::portal::SoftwarePortal* second = ActiveSoftwarePortal();
  ASSERT_NE(second, nullptr);
  // The old portal still exists, so the new one cannot have been given its address and the
  // comparison is meaningful.
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->IsOccupied(0)) << "figures are not carried over";
  EXPECT_TRUE(first->IsOccupied(0)) << "the replaced portal stays usable";
}

// The flag takes exact names only, so "Software" is refused here although ParsePortalMode ignores
// case. The unchanged pointer shows that a refusal does not even rebuild the portal.
TEST_F(PortalRoad, UnknownModeLeavesThePortalActive) {
  InstallWithFigure();
  brightkins::portal::SoftwarePortal* before = ActiveSoftwarePortal();
  for (const char* refused : {"usbx", "", "Software"}) {
    EXPECT_FALSE(rex::cvar::SetFlagByName("portal_mode", refused)) << refused;
    EXPECT_EQ(ActiveSoftwarePortal(), before) << refused;
  }
  EXPECT_TRUE(before->IsOccupied(0));
}

TEST_F(PortalRoad, UnknownModeTextAtStartBuildsNoPortal) {
  // Setting the storage directly goes past the check in SetFlagByName, so the bad text reaches
  // InstallPortal. There was no portal before, so leaving the current one active means having
  // none.
  FLAGS_portal_mode.Set(" usbx ");
  LogCapture log;
  InstallPortal(temp_ / "Figures");
  EXPECT_EQ(log.Lines("Unknown portal_mode ' usbx '; leaving the current portal active (use "
                      "'software', 'usb', or 'none')"),
            1);
  EXPECT_EQ(ActiveSoftwarePortal(), nullptr);
  EXPECT_EQ(SendCommand({'R'}), kXamDeviceNotConnected);
}

// Case and surrounding white space are ignored, but a space inside a word is not: " USB " is a
// mode and "us b" is none.
TEST(PortalModeText, ParsesTheFourModes) {
  using brightkins::PortalMode;
  const std::vector<std::pair<std::string, std::optional<PortalMode>>> cases = {
      {"none", PortalMode::kNone},     {" USB ", PortalMode::kUsb},
      {"Hybrid", PortalMode::kHybrid}, {"\tsoftware\n", PortalMode::kSoftware},
      {"usbx", std::nullopt},          {"", std::nullopt},
      {"us b", std::nullopt},
  };
  for (const auto& [text, mode] : cases) {
    EXPECT_EQ(brightkins::ParsePortalMode(text), mode) << "'" << text << "'";
  }
}

// Either switch may win a round. What has to hold is that the device the game talks to and the
// active software portal belong to the same mode.
TEST_F(PortalRoad, SwitchesFromTwoThreadsLeaveOneConsistentMode) {
  InstallWithFigure();
  // Keeps the notices of ten thousand switches out of the log.
  rex::SetLogLevel(spdlog::level::warn);
  for (int round = 0; round < 5000; ++round) {
    std::atomic<bool> go{false};
    const auto switcher = [&go](const char* mode) {
      // Both threads spin until released, so that their switches start as close together as
      // possible.
      while (!go.load()) {
      }
      rex::cvar::SetFlagByName("portal_mode", mode);
    };
    // The two threads trade modes on odd rounds, so neither mode is tied to the thread started
    // first.
    std::thread to_none(switcher, round % 2 == 0 ? "none" : "software");
    std::thread to_software(switcher, round % 2 == 0 ? "software" : "none");
    go = true;
    to_none.join();
    to_software.join();
    // Both switches have ended by now, so the two observations cannot fall on either side of one.
    // Only the not-connected result matters, not the answer to the command.
    const bool has_device = SendCommand({'J'}) != kXamDeviceNotConnected;
    ASSERT_EQ(has_device, ActiveSoftwarePortal() != nullptr) << "round " << round;
  }
}

// Each start figure that cannot be used is named with its own reason.
TEST_F(PortalRoad, AStartFigureThatCannotBeUsedSaysWhyAndLeavesSlotZeroEmpty) {
  dawn::test::WriteFileBytes(temp_ / "short.dump", std::string(1023, 'x'));
  std::filesystem::create_directory(temp_ / "folder.dump");
  // Opening follows the link to a file that does not exist, so the reason is the same as for a
  // missing file.
  std::filesystem::create_symlink(temp_ / "gone.dump", temp_ / "dangling.dump");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"short.dump", "it holds 1023 bytes, not 1024"},
      {"missing.dump", "cannot open it (No such file or directory)"},
      {"dangling.dump", "cannot open it (No such file or directory)"},
      {"folder.dump", "it is a folder, not a figure file"},
  };
  for (const auto& [name, reason] : cases) {
    const std::filesystem::path file = temp_ / name;
    SetFlag("portal_figure", file.string());
    // The test figure is asked for as well, to show that it does not step in for a file that
    // failed to load.
    SetFlag("portal_test_figure", "true");
    LogCapture log;
    InstallPortal(temp_ / "Figures");
    EXPECT_EQ(log.Lines("Portal: cannot load '" + file.string() + "': " + reason +
                        " (a figure file is a regular file of exactly 1024 bytes); running "
                        "with an empty portal"),
              1)
        << log.Text();
    EXPECT_FALSE(ActiveSoftwarePortal()->IsOccupied(0)) << name;
  }
}

// The test figure has no file behind it, so the slot is occupied but its path is empty.
TEST_F(PortalRoad, TestFigureIsAllZeroWithoutFile) {
  SetFlag("portal_test_figure", "yes");
  LogCapture log;
  InstallPortal(temp_ / "Figures");
  EXPECT_EQ(ActiveSoftwarePortal()->GetFigureData(0), FigureDump{});
  EXPECT_FALSE(ActiveSoftwarePortal()->GetFigurePath(0));
  EXPECT_EQ(log.Lines("Portal: placed an all-zero test figure in slot 0"), 1);
}

// Neither folder exists beforehand, so both levels have to be created.
TEST_F(PortalRoad, EmptyFiguresFolderFlagIsFilledAndTheFolderMade) {
  InstallPortal(temp_ / "Shared" / "Figures");
  EXPECT_EQ(FLAGS_portal_figures_dir.Get(), (temp_ / "Shared" / "Figures").string());
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "Shared" / "Figures"));
}

// The flag wins over the folder passed in, which is then not created at all.
TEST_F(PortalRoad, GivenFiguresFolderFlagIsKept) {
  SetFlag("portal_figures_dir", (temp_ / "Mine").string());
  InstallPortal(temp_ / "Shared");
  EXPECT_EQ(FLAGS_portal_figures_dir.Get(), (temp_ / "Mine").string());
  EXPECT_FALSE(std::filesystem::exists(temp_ / "Shared"));
}

TEST_F(PortalRoad, SpeakerSinkIsAttachedUnlessAudioIsExactlyOff) {
  // SDL's dummy driver lets the sink open on a machine without a sound device; it has to be chosen
  // before the sink is built.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  InstallPortal(temp_ / "Figures");
  SendCommand({'M', 0x01});
  EXPECT_EQ((*NextReport())[2], 0) << "portal_audio off";
  // The flag itself takes only "auto" and "off"; a settings file edited by hand
  // reaches the storage all the same.
  FLAGS_portal_audio.Set("OFF");
  // The audio flag is read when a portal is built, so the mode goes to none and back to get a new
  // one.
  SetFlag("portal_mode", "none");
  SetFlag("portal_mode", "software");
  SendCommand({'M', 0x01});
  EXPECT_EQ((*NextReport())[2], 1) << "OFF in capitals is not off";
}

TEST_F(PortalRoad, PlacingRefusesBadFilesAndSlots) {
  InstallPortal(temp_ / "Figures");
  const std::filesystem::path long_file = temp_ / "long.dump";
  // One byte more than a figure file may have.
  dawn::test::WriteFileBytes(long_file, std::string(1025, 'x'));
  ASSERT_TRUE(brightkins::PlaceFigureFile(2, figure_file_));
  EXPECT_FALSE(brightkins::PlaceFigureFile(2, long_file));
  // A refused file leaves the figure already in the slot in place.
  EXPECT_EQ(ActiveSoftwarePortal()->GetFigurePath(2), figure_file_);
  EXPECT_FALSE(brightkins::PlaceFigureFile(2, temp_ / "missing.dump"));
  // Slots run from 0 to 15, so -1 and 16 lie just outside.
  EXPECT_FALSE(brightkins::PlaceFigureFile(-1, figure_file_));
  EXPECT_FALSE(brightkins::PlaceFigureFile(16, figure_file_));
  EXPECT_FALSE(brightkins::ClearPortalSlot(-1));
  // Clearing reports whether a figure was lifted: slot 3 is empty, slot 2 still holds one.
  EXPECT_FALSE(brightkins::ClearPortalSlot(3));
  EXPECT_TRUE(brightkins::ClearPortalSlot(2));
}

const brightkins::portal::BrightkinInfo& SomeFigure() {
  return brightkins::portal::BrightkinCatalog()[0];
}

// Both files are for the same figure, so a name built from the record alone would make the second
// overwrite the first.
TEST_F(PortalRoad, NewFigureFilesGetUniqueNamesInTheirSeriesFolder) {
  InstallPortal(temp_ / "Figures");
  const auto first = brightkins::CreateFigureFile(SomeFigure());
  const auto second = brightkins::CreateFigureFile(SomeFigure());
  ASSERT_TRUE(first && second);
  const std::filesystem::path folder = temp_ / "Figures" / std::string(SomeFigure().series);
  EXPECT_EQ(first->parent_path(), folder);
  EXPECT_EQ(second->parent_path(), folder);
  EXPECT_NE(*first, *second);
  const auto image = brightkins::portal::LoadFigureFile(*second);
  ASSERT_TRUE(image);
  EXPECT_EQ(brightkins::portal::FigureToyId(*image), SomeFigure().toy_id);
}

// Placing a new figure first creates its file and then loads it into the slot, so the slot has a
// path that later writes go to.
TEST_F(PortalRoad, NewFigureAndTrapArePlacedFromTheirNewFiles) {
  InstallPortal(temp_ / "Figures");
  ASSERT_TRUE(brightkins::PlaceNewFigure(4, SomeFigure()));
  const auto path = ActiveSoftwarePortal()->GetFigurePath(4);
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::filesystem::exists(*path));
  const brightkins::portal::TrapVillain& villain = brightkins::portal::TrapVillains()[0];
  ASSERT_TRUE(brightkins::PlaceNewTrap(5, villain));
  const auto trap_path = ActiveSoftwarePortal()->GetFigurePath(5);
  ASSERT_TRUE(trap_path);
  EXPECT_EQ(trap_path->parent_path(), temp_ / "Figures" / "Cagewarden");
  const auto held = brightkins::portal::TrapContents(*ActiveSoftwarePortal()->GetFigureData(5));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->villain_id, villain.villain_id);
}

// Placing checks for a software portal before it creates anything, while CreateFigureFile needs
// only the folder. FilesIn would throw on a missing folder, so mode none must have made it too.
TEST_F(PortalRoad, WithoutSoftwarePortalPlacingWritesNoFile) {
  SetFlag("portal_mode", "none");
  InstallPortal(temp_ / "Figures");
  EXPECT_FALSE(brightkins::PlaceFigureFile(0, figure_file_));
  EXPECT_FALSE(brightkins::ClearPortalSlot(0));
  EXPECT_FALSE(brightkins::PlaceNewFigure(0, SomeFigure()));
  EXPECT_FALSE(brightkins::PlaceNewTrap(0, brightkins::portal::TrapVillains()[0]));
  EXPECT_TRUE(FilesIn(temp_ / "Figures").empty());
  EXPECT_TRUE(brightkins::CreateFigureFile(SomeFigure()));
  EXPECT_EQ(FilesIn(temp_ / "Figures").size(), 1U);
}

TEST_F(PortalRoad, WithoutFiguresFolderNothingIsCreated) {
  InstallPortal(temp_ / "Figures");
  // Has to come after installation, which would fill an empty flag again.
  FLAGS_portal_figures_dir.Set("");
  EXPECT_FALSE(brightkins::CreateFigureFile(SomeFigure()));
  EXPECT_FALSE(brightkins::PlaceNewFigure(0, SomeFigure()));
  EXPECT_FALSE(brightkins::PlaceNewTrap(0, brightkins::portal::TrapVillains()[0]));
}

// Counts the samples a software portal plays.
class CountingSink : public brightkins::portal::PortalAudioSink {
 public:
  // Counts samples, not bytes; the counter is atomic so that it can be read whatever thread
  // submits.
  void Submit(std::span<const std::int16_t> samples) override { count += samples.size(); }
  std::atomic<std::size_t> count{0};
};

// Samples submitted directly take over the speaker: from then on the game's own packets are
// accepted with result 0 but add nothing to the count.
TEST_F(PortalRoad, DirectSpeakerAudioSilencesTheGamesSpeakerPackets) {
  InstallPortal(temp_ / "Figures");
  CountingSink sink;
  ActiveSoftwarePortal()->SetAudioSink(&sink);
  const std::vector<std::uint8_t> speaker = {0x0B, 0x17, 0x12, 0x34};
  EXPECT_EQ(brightkins::WritePortalPacket(speaker), 0U);
  const std::size_t from_the_game = sink.count.load();
  EXPECT_GT(from_the_game, 0U) << "while nobody feeds samples, the game's packets play";
  const std::vector<std::int16_t> samples(16, 100);
  brightkins::SubmitSpeakerAudio(samples);
  EXPECT_EQ(sink.count.load(), from_the_game + samples.size());
  EXPECT_EQ(brightkins::WritePortalPacket(speaker), 0U);
  EXPECT_EQ(sink.count.load(), from_the_game + samples.size()) << "the game's packet is dropped";
  // The sink lives on this test's stack, so the portal has to let go of it before the test
  // returns.
  ActiveSoftwarePortal()->SetAudioSink(nullptr);
}

}  // namespace
