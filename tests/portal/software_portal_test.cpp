/*
 * Drives a software portal through its public calls, much as a game and a front end would:
 * commands go in with Write, and replies and status reports come out of Read. Queued replies come
 * out before status reports, so a test reads away the replies it does not need before it looks at
 * a status. Slot statuses are 0 for empty, 1 for present, 2 for departing and 3 for arriving; byte
 * 5 of a status report is its counter and byte 6 tells whether the portal is active. Figures are
 * placed and removed directly, while callbacks and a counting sink observe what the portal passes
 * on.
 */
#include "portal/software_portal.h"

#include <gtest/gtest.h>

#include <vector>

#include "figure_fixtures.h"
#include "portal/portal_audio_sink.h"
#include "portal_report_fixture.h"

namespace {

using brightkins::portal::FigureDump;
using brightkins::portal::PortalReport;
using brightkins::portal::SoftwarePortal;

// Bytes past the list stay zero, so comparing a whole report also checks its unused tail. The list
// must fit in a report, because std::copy does not check the destination's end.
PortalReport Command(std::initializer_list<std::uint8_t> bytes) {
  PortalReport report{};
  std::copy(bytes.begin(), bytes.end(), report.begin());
  return report;
}

using dawn::test::NumberedFigure;
using dawn::test::SlotStatusOf;

struct ReplyCase {
  const char* name;
  PortalReport command;
  PortalReport reply;
};

TEST(SoftwarePortal, AnswersEachCommandWithItsReply) {
  // The query and write cases run against empty slots, so their replies carry no success mark:
  // slot byte 0x23 comes back as 0x03, where a placed figure would give 0x13.
  const std::vector<ReplyCase> cases = {
      {"activate", Command({'A', 0x01}), Command({'A', 0x01, 0xFF, 0x77})},
      {"deactivate", Command({'A', 0x00}), Command({'A', 0x00, 0xFF, 0x77})},
      {"J", Command({'J', 0x44, 0x55}), Command({'J'})},
      {"M without sink", Command({'M', 0x07}), Command({'M', 0x07, 0x00, 0x19})},
      {"ready", Command({'R', 0x99}), Command({'R', 0x02, 0x1B})},
      {"query empty slot, high nibble ignored", Command({'Q', 0x23, 0x05}),
       Command({'Q', 0x03, 0x05})},
      {"write empty slot", Command({'W', 0x02, 0x05, 0xAA}), Command({'W', 0x02, 0x05})},
  };
  for (const ReplyCase& c : cases) {
    // A new portal for each case keeps activation and queued replies from leaking into the next
    // one.
    SoftwarePortal portal;
    portal.Write(c.command);
    EXPECT_EQ(portal.Read(), c.reply) << c.name;
    // With no reply left, Read falls back to a status report, so an 'S' shows that the queue is
    // empty.
    EXPECT_EQ(portal.Read()[0], 'S') << c.name << ": only one reply was queued";
  }
}

TEST(SoftwarePortal, IgnoresLettersOutsideTheTable) {
  // The int{} casts give the braced list a single element type, which its deduction needs beside
  // the plain hex numbers.
  for (const int letter : {int{'C'}, int{'S'}, int{'Z'}, 0x00, 0xFF}) {
    SoftwarePortal portal;
    portal.Write(Command({static_cast<std::uint8_t>(letter), 0x01, 0x02}));
    EXPECT_EQ(portal.Read()[0], 'S') << "letter " << letter;
  }
}

TEST(SoftwarePortal, FreshPortalReportsInactiveStatusWithCounter) {
  SoftwarePortal portal;
  const PortalReport first = portal.Read();
  EXPECT_EQ(first, Command({'S', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(portal.Read()[5], 1);
}

TEST(SoftwarePortal, StatusCounterWrapsAfter255) {
  SoftwarePortal portal;
  // These reads use up the counter values 0 to 255, so the 257th report starts again at 0.
  for (int i = 0; i < 256; ++i) {
    portal.Read();
  }
  EXPECT_EQ(portal.Read()[5], 0);
}

TEST(SoftwarePortal, ArrivalLastsEightStatusReportsThenPresent) {
  SoftwarePortal portal;
  // The figure is placed while the portal is still inactive; its eight arrival reports must still
  // all appear after activation.
  ASSERT_TRUE(portal.PlaceFigure(3, NumberedFigure(), std::nullopt));
  portal.Write(Command({'A', 0x01}));
  EXPECT_EQ(portal.Read()[0], 'A') << "the reply comes before the status reports";
  for (int report = 0; report < 8; ++report) {
    const PortalReport status = portal.Read();
    EXPECT_EQ(SlotStatusOf(status, 3), 3) << "report " << report;
    EXPECT_EQ(status[6], 1);
  }
  EXPECT_EQ(SlotStatusOf(portal.Read(), 3), 1);
}

TEST(SoftwarePortal, DepartureShowsOnceAndEmptySlotsNeverDepart) {
  SoftwarePortal portal;
  portal.Write(Command({'A', 0x01}));
  portal.Read();
  portal.PlaceFigure(5, NumberedFigure(), std::nullopt);
  // Slot 4 never held a figure, so removing it fails and must not leave a departure mark. Slot 5
  // departs even though no status report has shown its arrival yet.
  EXPECT_FALSE(portal.RemoveFigure(4));
  EXPECT_TRUE(portal.RemoveFigure(5));
  const PortalReport departed = portal.Read();
  EXPECT_EQ(SlotStatusOf(departed, 5), 2);
  EXPECT_EQ(SlotStatusOf(departed, 4), 0);
  EXPECT_EQ(SlotStatusOf(portal.Read(), 5), 0);
  EXPECT_FALSE(portal.GetFigureData(5));
}

TEST(SoftwarePortal, DeactivationHidesFiguresButKeepsThem) {
  SoftwarePortal portal;
  portal.PlaceFigure(1, NumberedFigure(), std::nullopt);
  portal.Write(Command({'A', 0x01}));
  portal.Write(Command({'A', 0x00}));
  // Two 'A' commands queued two replies, and both must be taken before the status reports can be
  // seen.
  portal.Read();
  portal.Read();
  for (int report = 0; report < 3; ++report) {
    const PortalReport status = portal.Read();
    EXPECT_EQ(SlotStatusOf(status, 1), 0);
    EXPECT_EQ(status[6], 0);
  }
  EXPECT_TRUE(portal.IsOccupied(1));
  portal.Write(Command({'A', 0x01}));
  portal.Read();
  // Activating again makes the kept figure arrive anew: its status is 3, not 1.
  EXPECT_EQ(SlotStatusOf(portal.Read(), 1), 3);
}

TEST(SoftwarePortal, PlacingOverAFigureArrivesAgainWithoutDeparture) {
  SoftwarePortal portal;
  portal.Write(Command({'A', 0x01}));
  portal.Read();
  portal.PlaceFigure(2, NumberedFigure(), std::nullopt);
  // Eight arriving reports and one present report: after these, a status of 3 can come only from
  // the second placement.
  for (int report = 0; report < 9; ++report) {
    portal.Read();
  }
  portal.PlaceFigure(2, dawn::test::FixtureFigure(7, 0), std::nullopt);
  EXPECT_EQ(SlotStatusOf(portal.Read(), 2), 3);
}

TEST(SoftwarePortal, QueryReturnsTheBlockAndFailsPastTheFigure) {
  SoftwarePortal portal;
  const FigureDump image = NumberedFigure();
  portal.PlaceFigure(3, image, std::nullopt);
  for (const int block : {0, 1, 37, 63}) {
    portal.Write(Command({'Q', 0x23, static_cast<std::uint8_t>(block)}));
    const PortalReport reply = portal.Read();
    // The request's high nibble is dropped and replaced by 1 for success, with the slot in the low
    // nibble: 0x23 becomes 0x13.
    EXPECT_EQ(reply[1], 0x13);
    EXPECT_EQ(reply[2], block);
    // Data follows the three header bytes. Block 37, for example, is compared with image bytes 592
    // to 607.
    EXPECT_TRUE(std::equal(reply.begin() + 3, reply.begin() + 19, image.begin() + 16 * block));
  }
  // Block 63 is the last one in a figure, so 64 is the first to fail; a failed reply repeats the
  // block number and leaves the data zero.
  for (const int block : {64, 200, 255}) {
    portal.Write(Command({'Q', 0x03, static_cast<std::uint8_t>(block)}));
    EXPECT_EQ(portal.Read(), Command({'Q', 0x03, static_cast<std::uint8_t>(block)}));
  }
}

TEST(SoftwarePortal, WriteChangesOneBlockAndReportsTheWholeImage) {
  SoftwarePortal portal;
  const FigureDump before = NumberedFigure();
  const std::filesystem::path file = "/figures/x.dump";
  portal.PlaceFigure(4, before, file);
  std::vector<std::pair<int, FigureDump>> writes;
  std::optional<std::filesystem::path> written_file;
  portal.SetWriteCallback(
      [&](int slot, const FigureDump& image, const std::optional<std::filesystem::path>& path) {
        // Calling Read from inside the callback also requires that the portal can be entered again
        // while it handles a write.
        EXPECT_EQ(portal.Read()[0], 'W') << "the reply is queued before the callback";
        writes.emplace_back(slot, image);
        written_file = path;
      });
  PortalReport command = Command({'W', 0x04, 9});
  for (int i = 0; i < 16; ++i) {
    command[3 + i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  portal.Write(command);
  // Block 9 covers bytes 144 to 159; everything around it must keep its old value.
  FigureDump expected = before;
  std::copy_n(command.begin() + 3, 16, expected.begin() + 16 * 9);
  ASSERT_EQ(writes.size(), 1U);
  EXPECT_EQ(writes[0].first, 4);
  EXPECT_EQ(writes[0].second, expected);
  EXPECT_EQ(written_file, file);
  EXPECT_EQ(portal.GetFigureData(4), expected);
}

TEST(SoftwarePortal, FailedWritesChangeNothingAndCallNothing) {
  SoftwarePortal portal;
  const FigureDump image = NumberedFigure();
  portal.PlaceFigure(4, image, std::nullopt);
  int calls = 0;
  // Both callbacks share one counter, so a final zero shows that neither ran.
  portal.SetWriteCallback([&](int, const FigureDump&, const auto&) { ++calls; });
  portal.SetResearchCallback(
      [&](const char*, int, int, const std::uint8_t*, std::uint64_t) { ++calls; });
  // One write goes past the end of the figure and the other to an empty slot; their replies come
  // back in the order of the commands.
  portal.Write(Command({'W', 0x04, 64, 0xEE}));
  portal.Write(Command({'W', 0x05, 1, 0xEE}));
  EXPECT_EQ(portal.Read(), Command({'W', 0x04, 64}));
  EXPECT_EQ(portal.Read(), Command({'W', 0x05, 1}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(portal.GetFigureData(4), image);
}

TEST(SoftwarePortal, PlacedWithoutFileGivesEmptyPath) {
  SoftwarePortal portal;
  // The outer optional tells whether the callback ran, the inner one whether it was given a path.
  std::optional<std::optional<std::filesystem::path>> seen;
  portal.PlaceFigure(0, NumberedFigure(), std::nullopt);
  portal.SetWriteCallback([&](int, const FigureDump&, const auto& path) { seen = path; });
  portal.Write(Command({'W', 0x00, 8, 1}));
  ASSERT_TRUE(seen);
  EXPECT_FALSE(*seen);
}

TEST(SoftwarePortal, ResearchSeesReadsAndWrites) {
  SoftwarePortal portal;
  portal.PlaceFigure(6, NumberedFigure(), std::nullopt);
  std::vector<std::string> seen;
  portal.SetResearchCallback(
      [&](const char* op, int slot, int block, const std::uint8_t* bytes, std::uint64_t count) {
        seen.push_back(std::string(op) + " " + std::to_string(slot) + " " + std::to_string(block) +
                       " " + std::to_string(bytes[0]) + " " + std::to_string(count));
      });
  portal.Write(Command({'Q', 0x06, 2}));
  portal.Write(Command({'W', 0x06, 2, 0x42}));
  const FigureDump image = NumberedFigure();
  // Block 2 starts at image byte 32, and 0x42 prints as 66. The query came before the write, so it
  // shows the old byte.
  EXPECT_EQ(seen, (std::vector<std::string>{"read 6 2 " + std::to_string(image[32]) + " 16",
                                            "write 6 2 66 16"}));
}

TEST(SoftwarePortal, SlotsAboveFifteenAreRefused) {
  SoftwarePortal portal;
  EXPECT_FALSE(portal.PlaceFigure(16, NumberedFigure(), std::nullopt));
  EXPECT_FALSE(portal.RemoveFigure(16));
  EXPECT_FALSE(portal.IsOccupied(99));
  EXPECT_FALSE(portal.GetFigureData(16));
  EXPECT_FALSE(portal.GetFigurePath(16));
}

class CountingSink : public brightkins::portal::PortalAudioSink {
 public:
  void Submit(std::span<const std::int16_t> samples) override { submitted += samples.size(); }
  std::size_t submitted = 0;
};

TEST(SoftwarePortal, SpeakerSamplesReachTheAttachedSinkOnly) {
  SoftwarePortal portal;
  const std::vector<std::int16_t> samples(10, 5);
  // No sink is attached yet, so these samples must be lost; if they were kept for later, the total
  // would exceed 10.
  portal.WriteAudio(samples);
  CountingSink sink;
  portal.SetAudioSink(&sink);
  portal.WriteAudio(samples);
  portal.Write(Command({'M', 0x01}));
  // The third byte is 1 with a sink attached; the reply table above expects 0 without one.
  EXPECT_EQ(portal.Read(), Command({'M', 0x01, 0x01, 0x19}));
  // The sink is destroyed before the portal, so detaching it also keeps the portal from holding a
  // dangling pointer.
  portal.SetAudioSink(nullptr);
  portal.WriteAudio(samples);
  EXPECT_EQ(sink.submitted, 10U);
}

}  // namespace
