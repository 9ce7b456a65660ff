/*
 * Checks a writer that saves figure images on a thread of its own and reports the outcomes through
 * a callback. A fake save stands in for the disk: it can be held in the middle of a call, which
 * lets a test pile up images at a known moment without sleeping. The tests submit images, let the
 * save go, and wait with Flush, Finish or the writer's destructor before they look at the recorded
 * calls. The last test uses the real save function and real files.
 */
#include "portal/figure_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "portal/figure_file.h"
#include "portal_report_fixture.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

using brightkins::portal::FigureDump;
using brightkins::portal::FigureWriter;

// The mark in byte 100 is what tells one image from another in the recorded calls.
FigureDump ImageWith(std::uint8_t mark) {
  FigureDump image = NumberedFigure();
  image[100] = mark;
  return image;
}

// A save that records every call, can be held at its start, and fails while
// told to.
class RecordingSave {
 public:
  // The call is entered when the save starts, so a held or failed save is listed as well.
  struct Call {
    std::filesystem::path file;
    std::uint8_t mark = 0;
    std::thread::id thread;
  };

  // The returned function keeps a pointer to this object, which must therefore outlive the writer
  // using it. It notes the call before it waits, so WaitForCalls can see a save that is still
  // held.
  FigureWriter::Save Function() {
    return [this](const std::filesystem::path& file, const FigureDump& image, std::string* why) {
      std::unique_lock lock(mutex_);
      calls_.push_back({file, image[100], std::this_thread::get_id()});
      changed_.notify_all();
      // Waiting gives up the mutex, so the test can still call Release, Fail or Calls while a save
      // is held. Whether to fail is decided only after the release.
      changed_.wait(lock, [&] { return !held_; });
      if (failing_) {
        *why = "the disk is full";
      }
      return !failing_;
    };
  }

  void Hold() {
    Set([&] { held_ = true; });
  }
  void Release() {
    Set([&] { held_ = false; });
  }
  void Fail(bool failing) {
    Set([&] { failing_ = failing; });
  }
  // Returns once that many saves have begun, not ended. There is no time limit, so a save that
  // never comes hangs the test.
  void WaitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Changes a flag under the lock and wakes the waiters, so a held save notices its release at
  // once.
  template <typename Change>
  void Set(Change change) {
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool held_ = false;
  bool failing_ = false;
};

struct Outcome {
  int slot = 0;
  std::filesystem::path file;
  bool saved = false;
  std::string why;
};

class FigureWriterTest : public ::testing::Test {
 protected:
  // The callback can run on the writer's thread while the test reads, hence the mutex and the copy
  // that Outcomes returns.
  FigureWriter::Written Record() {
    return [this](int slot, const std::filesystem::path& file, bool saved, const std::string& why) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back({slot, file, saved, why});
    };
  }
  std::vector<Outcome> Outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

  // As fixture members these outlive the writer, which is a local in each test body, so its late
  // callbacks still find them.
  RecordingSave save_;
  std::mutex mutex_;
  std::vector<Outcome> outcomes_;
};

TEST_F(FigureWriterTest, ImagesThatArriveDuringAWriteLeaveOnlyTheNewestToWrite) {
  FigureWriter writer(save_.Function(), Record());
  save_.Hold();
  writer.Submit(2, "a.dump", ImageWith(1));
  // The first image must already be in the save's hands. Otherwise the later ones could replace it
  // while it waits, and mark 1 would never be written.
  save_.WaitForCalls(1);
  for (std::uint8_t mark = 2; mark <= 5; ++mark) {
    writer.Submit(2, "a.dump", ImageWith(mark));
  }
  // Another file waits on its own and does not push out the image pending for a.dump.
  writer.Submit(7, "b.dump", ImageWith(9));
  save_.Release();
  writer.Flush();
  std::vector<std::pair<std::filesystem::path, int>> written;
  for (const RecordingSave::Call& call : save_.Calls()) {
    written.emplace_back(call.file, call.mark);
    EXPECT_NE(call.thread, std::this_thread::get_id()) << "never on the submitting thread";
  }
  const std::vector<std::pair<std::filesystem::path, int>> expected = {
      {"a.dump", 1}, {"a.dump", 5}, {"b.dump", 9}};
  EXPECT_EQ(written, expected);
  // Three saves give three outcomes, so the replaced images 2 to 4 are not reported.
  ASSERT_EQ(Outcomes().size(), 3U);
  EXPECT_EQ(Outcomes()[2].slot, 7);
}

TEST_F(FigureWriterTest, AFailedWriteIsReportedAndTheNextImageTriesAgain) {
  FigureWriter writer(save_.Function(), Record());
  save_.Fail(true);
  writer.Submit(3, "a.dump", ImageWith(1));
  // Flush lets the failing save end before the failure is switched off. Without it the first write
  // might succeed.
  writer.Flush();
  save_.Fail(false);
  EXPECT_EQ(save_.Calls().size(), 1U) << "a failure is not repeated on its own";
  writer.Submit(3, "a.dump", ImageWith(2));
  writer.Flush();
  const std::vector<Outcome> outcomes = Outcomes();
  ASSERT_EQ(outcomes.size(), 2U);
  EXPECT_FALSE(outcomes[0].saved);
  EXPECT_EQ(outcomes[0].why, "the disk is full");
  EXPECT_TRUE(outcomes[1].saved);
  EXPECT_EQ(outcomes[1].slot, 3);
  EXPECT_EQ(save_.Calls()[1].mark, 2);
}

TEST_F(FigureWriterTest, FinishWritesWhatIsPendingThenWritesOnTheSubmittingThread) {
  FigureWriter writer(save_.Function(), Record());
  save_.Hold();
  writer.Submit(0, "a.dump", ImageWith(1));
  save_.WaitForCalls(1);
  writer.Submit(0, "a.dump", ImageWith(2));
  // Finish waits for the held save, so calling it on this thread would block before Release.
  // Whichever of the two comes first, image 2 is still written.
  std::thread finisher([&] { writer.Finish(); });
  save_.Release();
  finisher.join();
  ASSERT_EQ(save_.Calls().size(), 2U);
  EXPECT_EQ(save_.Calls()[1].mark, 2);
  // After Finish a submitted image is saved on the caller's own thread, so no Flush is needed
  // before the check.
  writer.Submit(0, "a.dump", ImageWith(3));
  ASSERT_EQ(save_.Calls().size(), 3U) << "written before Submit returns";
  EXPECT_EQ(save_.Calls()[2].thread, std::this_thread::get_id());
}

// The 50 marks go round three files, so the newest are 48, 49 and 47. Images in between may or may
// not reach the disk, and only the last one of each file is checked.
TEST(FigureWriter, EveryFileEndsWithItsNewestImage) {
  const TempDir dir;
  std::array<std::uint8_t, 3> newest{};
  {
    FigureWriter writer(brightkins::portal::SaveFigureFile,
                        [](int, const auto&, bool, const auto&) {});
    for (std::uint8_t mark = 0; mark < 50; ++mark) {
      writer.Submit(mark % 3, dir / ("figure " + std::to_string(mark % 3) + ".dump"),
                    ImageWith(mark));
      newest[mark % 3] = mark;
    }
  }
  for (int file = 0; file < 3; ++file) {
    EXPECT_EQ(
        brightkins::portal::LoadFigureFile(dir / ("figure " + std::to_string(file) + ".dump")),
        ImageWith(newest[static_cast<std::size_t>(file)]))
        << "the writer's end writes what is pending";
  }
}

}  // namespace
}  // namespace dawn::test
