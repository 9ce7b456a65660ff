#include "portal/speaker_writer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>

#include "log_capture.h"
#include "speaker_test_support.h"

namespace brightkins::portal {
namespace {

// Stands in for the USB portal's HID write: records every report, answers
// with the scripted result, and can hold the writer thread inside a write.
class FakeDevice {
 public:
  int Write(std::span<const std::uint8_t> report) {
    std::unique_lock lock(mutex_);
    reports_.emplace_back(report.begin(), report.end());
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
    return result_;
  }
  SpeakerReportWrite Writer() {
    return [this](std::span<const std::uint8_t> report) { return Write(report); };
  }
  void SetResult(int result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }
  void Hold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
  }
  void WaitForReports(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reports_.size() >= count; });
  }
  std::vector<std::vector<std::uint8_t>> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> reports_;
  int result_ = 65;
  bool hold_ = false;
};

TEST(SpeakerWriter, SendsEach32SamplesAsOne65ByteReportInOrder) {
  FakeDevice device;
  SpeakerWriter writer(device.Writer());
  std::vector<std::int16_t> samples(5 * 32 + 10);
  std::iota(samples.begin(), samples.end(), std::int16_t{0});
  // Sizes that do not line up with packets, as the game's packets do not.
  writer.WriteAudio(std::span(samples).first(60));
  writer.WriteAudio(std::span(samples).subspan(60));
  device.WaitForReports(5);
  writer.Stop();

  const auto reports = device.Reports();
  ASSERT_EQ(reports.size(), 5U) << "the last 10 samples wait for a full packet";
  for (std::size_t packet = 0; packet < reports.size(); ++packet) {
    ASSERT_EQ(reports[packet].size(), 65U);
    EXPECT_EQ(reports[packet][0], 0) << "report id";
    for (std::size_t i = 0; i < 32; ++i) {
      const auto sample = static_cast<std::uint16_t>(samples[packet * 32 + i]);
      EXPECT_EQ(reports[packet][1 + 2 * i], sample & 0xFF);
      EXPECT_EQ(reports[packet][2 + 2 * i], sample >> 8);
    }
  }
}

// A device that is gone fails every write: the first failure is logged, the
// later ones are not, nothing is sent twice, and the writer still stops at once.
TEST(SpeakerWriter, AFailingDeviceLosesItsPacketsAndTheWriterStillStops) {
  dawn::test::LogCapture log;
  FakeDevice device;
  device.SetResult(-1);
  {
    SpeakerWriter writer(device.Writer());
    writer.WriteAudio(std::vector<std::int16_t>(3 * 32, 100));
    device.WaitForReports(3);
    writer.Stop();
    writer.WriteAudio(std::vector<std::int16_t>(32, 100));
  }
  EXPECT_EQ(device.Reports().size(), 3U);
  const auto lines = log.AllLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "warning Portal: speaker audio write failed"),
            1);
}

// Stopping while the device is inside a write: the packets still queued are
// dropped, and the thread ends after that one write.
TEST(SpeakerWriter, StopDropsQueuedPacketsAndJoinsTheThread) {
  FakeDevice device;
  device.Hold(true);
  auto writer = std::make_unique<SpeakerWriter>(device.Writer());
  writer->WriteAudio(std::vector<std::int16_t>(4 * 32, 1));
  device.WaitForReports(1);
  std::thread stopper([&writer] { writer.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  device.Hold(false);
  stopper.join();
  EXPECT_EQ(device.Reports().size(), 1U);
}

TEST(SpeakerWriter, StopsCleanlyWithoutEverHavingSound) {
  FakeDevice device;
  { SpeakerWriter writer(device.Writer()); }
  SpeakerWriter stopped(device.Writer());
  stopped.Stop();
  stopped.WriteAudio(std::vector<std::int16_t>(64, 1));
  stopped.Stop();
  EXPECT_TRUE(device.Reports().empty());
}

}  // namespace
}  // namespace brightkins::portal
