/*
 * Checks the portal speaker's sink in two ways. Most tests give it an output that records each
 * chunk and a clock moved by hand, so chunking, volume, log lines and level can be checked without
 * a sound device. Opening through SDL is covered by the DISABLED_ tests, which a plain run skips.
 * The last test starts this same program once for each of them and passes the audio driver in
 * DAWN_TEST_AUDIO_DRIVER.
 */
#include "portal_rex/front/sdl_audio_sink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.h"
#include "log_capture.h"
#include "speaker_test_support.h"

namespace brightkins {
namespace {

// chunks and now stand before sink because its output and clock use them, and members are
// destroyed in reverse. The clock holds this object's address, so a fixture must stay where it was
// made. Time is in seconds.
struct SinkFixture {
  std::vector<std::vector<std::int16_t>> chunks;
  double now = 100.0;
  SdlPortalAudioSink sink{std::make_unique<dawn::test::RecordingOutput>(chunks),
                          [this] { return now; }};

  std::vector<std::int16_t> Played() const {
    std::vector<std::int16_t> played;
    for (const auto& chunk : chunks) {
      played.insert(played.end(), chunk.begin(), chunk.end());
    }
    return played;
  }
};

TEST(SdlPortalAudioSink, PlaysInChunksOfAtMost64) {
  SinkFixture fixture;
  std::vector<std::int16_t> samples(100);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Runs from -15000 to 14700 with no value twice, so a lost, repeated or swapped sample would
    // show.
    samples[i] = static_cast<std::int16_t>(i * 300 - 15000);
  }
  fixture.sink.Submit(samples);
  ASSERT_EQ(fixture.chunks.size(), 2U);
  EXPECT_EQ(fixture.chunks[0].size(), 64U);
  // 100 = 64 + 36: the rest goes out as a short chunk, with no padding.
  EXPECT_EQ(fixture.chunks[1].size(), 36U);
  EXPECT_EQ(fixture.Played(), samples);
}

TEST(SdlPortalAudioSink, AppliesTheVolumeClampedAndTruncatedTowardZero) {
  const std::vector<std::int16_t> samples = {-3, 3, -32768, 32767, 1, 0};
  struct Case {
    float volume;
    std::vector<std::int16_t> played;
  };
  // Volumes above 1 act as 1 and those below 0 as 0. At 0.5, -3 becomes -1.5 and then -1, 32767
  // becomes 16383.5 and then 16383, and 1 becomes 0.
  const std::vector<Case> cases = {
      {1.5F, samples},
      {1.0F, samples},
      {0.5F, {-1, 1, -16384, 16383, 0, 0}},
      {0.0F, {0, 0, 0, 0, 0, 0}},
      {-1.0F, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.volume);
    SinkFixture fixture;
    fixture.sink.SetVolume(test_case.volume);
    fixture.sink.Submit(samples);
    EXPECT_EQ(fixture.Played(), test_case.played);
  }
}

TEST(SdlPortalAudioSink, LogsWhenSoundStartsAndWhenItHasBeenQuietForASecond) {
  dawn::test::LogCapture log;
  SinkFixture fixture;
  // 1501 is just loud enough to count as sound, while 1500 of either sign is still quiet.
  const std::vector<std::int16_t> loud = {0, 1501, -20};
  const std::vector<std::int16_t> quiet = {1500, -1500};
  fixture.sink.Submit(loud);
  fixture.now += 0.5;
  fixture.sink.Submit(quiet);
  fixture.now += 0.5;
  fixture.sink.Submit(quiet);
  // Exactly 1.0 s after the loud samples is not yet long enough to log the quiet.
  EXPECT_EQ(log.AllLines(), (std::vector<std::string>{"info Portal speaker: sound"}));

  fixture.now += 0.01;
  fixture.sink.Submit(quiet);
  fixture.now += 1.0;
  fixture.sink.Submit(quiet);
  // One quiet line after two more quiet submissions, so it is not repeated. The time is the
  // sound's length from its first to its last loud submission, 0.0 s for a single one.
  EXPECT_EQ(log.AllLines(),
            (std::vector<std::string>{"info Portal speaker: sound",
                                      "info Portal speaker: quiet again after 0.0 s"}));

  // A second sound lasting 2.5 s.
  fixture.sink.Submit(loud);
  // Nothing is submitted in these 2.5 s, yet the sound counts as one. The 1.5 s of quiet after it
  // are not part of its length.
  fixture.now += 2.5;
  fixture.sink.Submit(loud);
  fixture.now += 1.5;
  fixture.sink.Submit(quiet);
  EXPECT_EQ(log.AllLines().back(), "info Portal speaker: quiet again after 2.5 s");
}

TEST(SdlPortalAudioSink, LevelIsADecayingPeakThatFallsToZeroWhenNothingComes) {
  SinkFixture fixture;
  EXPECT_EQ(fixture.sink.Level(), 0.0F);
  fixture.sink.Submit(std::vector<std::int16_t>{100, -6000});
  // The sign is ignored, so -6000 is the peak. It is only 18 % of full scale but must give at
  // least half the level, so the level is not simply peak / 32768.
  EXPECT_GE(fixture.sink.Level(), 0.5F);
  fixture.sink.Submit(std::vector<std::int16_t>{-32768});
  EXPECT_EQ(fixture.sink.Level(), 1.0F);
  fixture.sink.Submit(std::vector<std::int16_t>{0});
  // Each submission without a higher peak multiplies the level by 0.92. An empty one does so too,
  // giving 0.8464 below.
  EXPECT_FLOAT_EQ(fixture.sink.Level(), 0.92F);
  fixture.sink.Submit(std::vector<std::int16_t>{});
  EXPECT_FLOAT_EQ(fixture.sink.Level(), 0.92F * 0.92F);
  // Time alone also ends the level: still above zero 0.25 s after the last submission, zero at 0.3
  // s.
  fixture.now += 0.25;
  EXPECT_GT(fixture.sink.Level(), 0.0F);
  fixture.now += 0.05;
  EXPECT_EQ(fixture.sink.Level(), 0.0F);
}

// The SDL side runs in a child process per case, since SDL's audio state and
// the once-per-process sink belong to the process.
void SetDriver() {
  const char* driver = std::getenv("DAWN_TEST_AUDIO_DRIVER");
  ASSERT_NE(driver, nullptr);
  // Must come before the sink is opened, since SDL reads this variable when it starts audio. The 1
  // replaces a value already set.
  setenv("SDL_AUDIODRIVER", driver, 1);
}

TEST(SdlPortalAudioSinkProcess, DISABLED_OpensAndPlays) {
  SetDriver();
  std::unique_ptr<SdlPortalAudioSink> sink = SdlPortalAudioSink::Open();
  ASSERT_NE(sink, nullptr);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0U);
  sink->Submit(std::vector<std::int16_t>(500, 1000));
  EXPECT_GT(sink->Level(), 0.0F);
}

TEST(SdlPortalAudioSinkProcess, DISABLED_OpenFailsWithAWarning) {
  SetDriver();
  dawn::test::LogCapture log;
  EXPECT_EQ(SdlPortalAudioSink::Open(), nullptr);
  ASSERT_EQ(log.AllLines().size(), 1U);
  EXPECT_TRUE(
      log.AllLines()[0].starts_with("warning Portal: cannot start audio for the portal speaker: "))
      << log.AllLines()[0];
}

TEST(SdlPortalAudioSinkProcess, DISABLED_OffOpensNothing) {
  SetDriver();
  EXPECT_EQ(SpeakerSinkForSoftwarePortal("off", 1.0), nullptr);
  // "off" is decided before SDL's audio is touched.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
}

TEST(SdlPortalAudioSinkProcess, DISABLED_OnlyExactlyOffIsOffAndTheSinkIsOpenedOnce) {
  SetDriver();
  SdlPortalAudioSink* sink = SpeakerSinkForSoftwarePortal("OFF", 0.5);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(SpeakerSinkForSoftwarePortal("auto", 1.0), sink);
  // "off" gives no sink even when one is already open.
  EXPECT_EQ(SpeakerSinkForSoftwarePortal("off", 1.0), nullptr);
}

TEST(SdlPortalAudioSinkProcess, DISABLED_AFailedOpenIsNotTriedAgain) {
  SetDriver();
  EXPECT_EQ(SpeakerSinkForSoftwarePortal("auto", 1.0), nullptr);
  // The dummy driver would open, so a second null shows that the first failure was remembered.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(SpeakerSinkForSoftwarePortal("auto", 1.0), nullptr);
}

TEST(SdlPortalAudioSink, OpensOnceOnFirstNeedWithSdl) {
  struct Case {
    const char* test;
    const char* driver;
  };
  const std::vector<Case> cases = {
      {"OpensAndPlays", "dummy"},
      {"OpenFailsWithAWarning", "no-such-driver"},
      {"OffOpensNothing", "dummy"},
      {"OnlyExactlyOffIsOffAndTheSinkIsOpenedOnce", "dummy"},
      {"AFailedOpenIsNotTriedAgain", "no-such-driver"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.test);
    dawn::test::ChildOptions options;
    options.env["DAWN_TEST_AUDIO_DRIVER"] = test_case.driver;
    const dawn::test::ChildResult result = dawn::test::RunChild(
        "/proc/self/exe",
        {"portal_speaker_tests", "--gtest_also_run_disabled_tests",
         std::string("--gtest_filter=SdlPortalAudioSinkProcess.DISABLED_") + test_case.test},
        options);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // GoogleTest also exits with 0 when the filter matches nothing, so a misspelt name in the
    // table would pass unless the one test is looked for.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace brightkins
