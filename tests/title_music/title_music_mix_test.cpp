// From decoded samples to the WAV file: fold-down, resampling, mixing, gain,
// fades and the file itself, through the decoder seam with known PCM; the
// FFmpeg decoder on a stream it cannot decode; the background cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "demo_audio.h"
#include "demo_game.h"
#include "log_capture.h"
#include "portal_rex/title_music/title_music.h"
#include "portal_rex/title_music/title_music_container.h"
#include "portal_rex/title_music/title_music_mix.h"
#include "portal_rex/title_music/title_music_xma.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using brightkins::TitleMusicSource;
using brightkins::XmaTrack;
using dawn::test::TempDir;

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The samples start behind the 44-byte header, 4 bytes a frame, left before right: frame 240,
// channel 1 is read at 44 + 960 + 2 = 1006. The caller must ask for a frame that exists; nothing
// is checked.
std::int16_t Sample(const std::string& wav, std::size_t frame, int channel) {
  return static_cast<std::int16_t>(
      Le16(wav, 44 + frame * 4 + static_cast<std::size_t>(channel) * 2));
}

// A package under audio/NAME.pck holding one XMA2 track of this rate and length.
TitleMusicSource WritePackage(const fs::path& game, const std::string& name, std::uint32_t rate,
                              std::uint32_t frames, float volume = 1.0f) {
  // The length exists in the format alone: the data is the same demo stream at any rate and frame
  // count, and LevelOf makes as many frames as the format claims. The id 7 is also what the log
  // lines name.
  dawn::demo::Xma2Format format;
  format.sample_rate = rate;
  format.samples_encoded = frames;
  dawn::demo::AudioPackage package;
  package.streamed.entries.push_back(
      {.id = 7,
       .file = dawn::demo::XmaWaveBytes(format, dawn::demo::DemoXmaData()),
       .listed_empty = false});
  dawn::test::WriteFileBytes(game / "audio" / (name + ".pck"),
                             dawn::demo::AudioPackageBytes(package));
  return {.package = "audio/" + name + ".pck", .track = "7", .volume = volume};
}

// Stands in for the XMA2 decoder: the track's frames at a fixed level, the
// left side positive, the right side negative.
std::vector<float> LevelOf(const XmaTrack& track, float level) {
  // Opposite signs tell the two sides apart: swapped sides show as a changed sign, and sides added
  // together as silence.
  std::vector<float> stereo;
  for (std::uint64_t i = 0; i < track.samples; ++i) {
    stereo.push_back(level);
    stereo.push_back(-level);
  }
  return stereo;
}

brightkins::TrackDecoder Level(float level) {
  return [level](const XmaTrack& track) { return LevelOf(track, level); };
}

TEST(TitleMusicMixTest, FoldsFramesToStereo) {
  const std::vector<float> c[] = {{0.1f}, {0.0f}, {0.2f}, {0.9f}, {0.3f}, {0.0f}, {0.5f}, {0.6f}};
  const float* planes[] = {c[0].data(), c[1].data(), c[2].data(), c[3].data(),
                           c[4].data(), c[5].data(), c[6].data(), c[7].data()};
  struct Case {
    int channels;
    float left;
    float right;
  };
  // Six channels: left is 0.1 + 0.7071 x (0.2 + 0.3) = 0.4535, right 0 + 0.7071 x (0.2 + 0) =
  // 0.1414, and the 0.9 of the fourth plane is left out. Four and eight channels add planes 0, 2,
  // 4, 6 to the left and 1, 3, 5, 7 to the right, so eight give 0.1 + 0.2 + 0.3 + 0.5 = 1.1, with
  // no limit at 1. Three channels keep the first two planes, one is copied to both sides, and none
  // still gives a silent frame.
  for (const Case& expected :
       {Case{1, 0.1f, 0.1f}, Case{6, 0.4535f, 0.1414f}, Case{3, 0.1f, 0.0f}, Case{2, 0.1f, 0.0f},
        Case{4, 0.3f, 0.9f}, Case{8, 1.1f, 1.5f}, Case{0, 0.0f, 0.0f}}) {
    std::vector<float> out;
    brightkins::FoldToStereo(planes, expected.channels, 1, out);
    ASSERT_EQ(out.size(), 2u) << expected.channels;
    EXPECT_NEAR(out[0], expected.left, 1e-5) << expected.channels;
    EXPECT_NEAR(out[1], expected.right, 1e-5) << expected.channels;
  }
}

TEST(TitleMusicMixTest, ResamplesByLinearInterpolation) {
  // Three frames, read at steps of half a frame. Position 1.5 lies between (1, 0) and (0.5, 0.5)
  // and gives (0.75, 0.25); position 2.5 is past the last frame, which is held and not blended
  // with the first.
  const std::vector<float> track = {0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f};
  const std::vector<float> doubled = brightkins::Resample(track, 22050, 44100);
  const std::vector<float> expected = {0.0f,  1.0f,  0.5f, 0.5f, 1.0f, 0.0f,
                                       0.75f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f};
  ASSERT_EQ(doubled.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(doubled[i], expected[i]) << i;
  }
  // The new frame count is truncated: 48000 / (48000 / 44100) falls just short.
  EXPECT_EQ(brightkins::Resample(std::vector<float>(2 * 48000), 48000, 44100).size(), 2u * 44099);
}

TEST(TitleMusicMixTest, TheShorterOfMixAndTrackRepeats) {
  std::vector<float> mix;
  brightkins::MixInto(mix, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, 1.0f);
  brightkins::MixInto(mix, {10.0f, 20.0f}, 0.5f);
  EXPECT_EQ(mix, (std::vector<float>{6.0f, 12.0f, 8.0f, 14.0f, 10.0f, 16.0f}));
  // The other way round: the mix is the shorter one and has to grow to the track's three frames.
  // The first frame is 10 x 0.5 + 1 = 6 on the left and 20 x 0.5 + 2 = 12 on the right in both
  // orders.
  std::vector<float> reversed;
  brightkins::MixInto(reversed, {10.0f, 20.0f}, 0.5f);
  brightkins::MixInto(reversed, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, 1.0f);
  EXPECT_EQ(reversed, (std::vector<float>{6.0f, 12.0f, 8.0f, 14.0f, 10.0f, 16.0f}));
}

std::string Wav(const std::vector<float>& mix, int rate) {
  const std::vector<std::uint8_t> bytes = brightkins::TitleMusicWavBytes(mix, rate);
  return {bytes.begin(), bytes.end()};
}

TEST(TitleMusicMixTest, TheWavHeaderFieldByField) {
  const std::string wav = Wav(std::vector<float>(2 * 1000, 0.25f), 48000);
  ASSERT_EQ(wav.size(), 44u + 4000);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), 4000u + 36);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le16(wav, 20), 1);  // PCM
  EXPECT_EQ(Le16(wav, 22), 2);
  EXPECT_EQ(Le32(wav, 24), 48000u);
  EXPECT_EQ(Le32(wav, 28), 192000u);
  EXPECT_EQ(Le16(wav, 32), 4);
  EXPECT_EQ(Le16(wav, 34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le32(wav, 40), 4000u);
}

// 2,000 frames at 48 kHz: 480 frames of fade at each end, the peak 0.5
// scaled by 1.78.
TEST(TitleMusicMixTest, SamplesAreNormalisedFadedAndRounded) {
  std::vector<float> mix;
  for (int i = 0; i < 2000; ++i) {
    // One loud value on each side sets the gain for the whole mix, 0.89 / 0.5 = 1.78. Both lie
    // between the fades, which end at frame 480 and begin after 1520, so they come out unfaded at
    // 0.5 x 1.78 x 32767 = 29163.
    mix.push_back(i == 1000 ? 0.5f : 0.25f);
    mix.push_back(i == 1001 ? -0.5f : -0.25f);
  }
  const std::string wav = Wav(mix, 48000);
  EXPECT_EQ(Sample(wav, 0, 0), 0);
  EXPECT_EQ(Sample(wav, 0, 1), 0);
  EXPECT_EQ(Sample(wav, 240, 0), 7291);    // 0.25 x 1.78 x 240/480 x 32767 = 7290.7
  EXPECT_EQ(Sample(wav, 240, 1), -7291);   // halves and more round away from zero
  EXPECT_EQ(Sample(wav, 480, 0), 14581);   // 0.25 x 1.78
  EXPECT_EQ(Sample(wav, 1000, 0), 29163);  // the peak: 0.89 of full scale
  EXPECT_EQ(Sample(wav, 1001, 1), -29163);
  EXPECT_EQ(Sample(wav, 1999, 0), 30);     // the last frame keeps 1/480: 30.4
  EXPECT_EQ(Sample(wav, 1520, 0), 14581);  // frames - i = 480: no fade yet
  EXPECT_EQ(Sample(wav, 1760, 0), 7291);
}

TEST(TitleMusicMixTest, GainIsCappedAndSilenceStaysSilent) {
  // A peak of 0.1 asks for a gain of 0.89 / 0.1 = 8.9, which is held at 4: 0.4 x 32767 = 13107.
  const std::string quiet = Wav(std::vector<float>(2 * 1000, 0.1f), 100);  // a fade of 1 frame
  EXPECT_EQ(Sample(quiet, 500, 0), 13107);                                 // 0.1 x 4
  const std::string silent = Wav(std::vector<float>(2 * 1000, 0.0f), 48000);
  EXPECT_EQ(Sample(silent, 500, 0), 0);
  const std::string odd = Wav(std::vector<float>(5, 0.5f), 0);  // an odd last value is left out
  EXPECT_EQ(Le32(odd, 40), 8u);
  EXPECT_EQ(Sample(odd, 0, 0), 29163);  // rate 0: no fade
}

class TitleMusicWriteTest : public ::testing::Test {
 protected:
  bool Write(const std::vector<TitleMusicSource>& sources, const brightkins::TrackDecoder& decode) {
    return brightkins::WriteTitleMusicWith(game_, sources, output_, decode);
  }

  // The order of the members matters: both paths are built from dir_, which has to exist before
  // them. Neither folder above the output exists at first, so a test can tell whether a write
  // created it.
  TempDir dir_;
  fs::path game_ = dir_ / "game";
  fs::path output_ = dir_ / "out" / "new" / "title_music.wav";
  dawn::test::LogCapture log_;
};

TEST_F(TitleMusicWriteTest, OneSourceIsWrittenAtItsRateIntoANewFolder) {
  const TitleMusicSource source = WritePackage(game_, "music", 48000, 4800);
  ASSERT_TRUE(Write({source}, Level(0.5f)));
  const std::string wav = dawn::test::ReadFileBytes(output_);
  EXPECT_EQ(Le32(wav, 24), 48000u);
  EXPECT_EQ(Le32(wav, 40), 4800u * 4);
  EXPECT_EQ(Sample(wav, 2400, 0), 29163);
  EXPECT_EQ(Sample(wav, 2400, 1), -29163);
  EXPECT_TRUE(log_.Has("Title music: 7 (2 ch, 48000 Hz, 0.1 s)")) << log_.Text();
  EXPECT_EQ(dawn::test::FolderContents(output_.parent_path()).size(), 1u);  // no temporary left
}

TEST_F(TitleMusicWriteTest, ALaterSourceIsResampledToTheFirstAndRepeats) {
  // 10 s at 44.1 kHz, then 3 s at 22.05 kHz at a quarter of the level: the
  // second is twice as many frames once resampled and repeats over the first.
  const TitleMusicSource first = WritePackage(game_, "first", 44100, 441000);
  const TitleMusicSource second = WritePackage(game_, "second", 22050, 66150, 0.25f);
  ASSERT_TRUE(Write({first, second}, Level(0.4f)));
  const std::string wav = dawn::test::ReadFileBytes(output_);
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 40), 441000u * 4);
  // The second track is 132300 frames long once resampled, so frame 200000 lies in its second
  // pass. Its share is 0.4 x 0.25 = 0.1, the peak 0.5 and the gain 1.78; without the repeat this
  // frame would be at most 0.4 x 1.78 x 32767 = 23330 at that gain.
  EXPECT_EQ(Sample(wav, 200000, 0), 29163);  // 0.4 + 0.1, the peak
  EXPECT_TRUE(log_.Has("Title music: 7 (2 ch, 22050 Hz, 3.0 s)")) << log_.Text();
  EXPECT_TRUE(log_.Has("Title music: 7 (2 ch, 44100 Hz, 10.0 s)")) << log_.Text();
}

TEST_F(TitleMusicWriteTest, AMissingOrUndecodableSourceWritesNothing) {
  const TitleMusicSource first = WritePackage(game_, "first", 44100, 4410);
  const TitleMusicSource missing{.package = "audio/none.pck", .track = "7", .volume = 1.0f};
  EXPECT_FALSE(Write({first, missing}, Level(0.5f)));
  EXPECT_TRUE(log_.Has("Title music: 7 in audio/none.pck not found or not decoded"));
  EXPECT_FALSE(Write({first}, [](const XmaTrack&) { return std::vector<float>{}; }));
  EXPECT_FALSE(Write({}, Level(0.5f)));
  // Not even the folder is there, so it must be created after the sources are decoded, not before.
  EXPECT_FALSE(fs::exists(output_.parent_path()));
}

TEST_F(TitleMusicWriteTest, AnOutputThatCannotBeWrittenIsAFailure) {
  const TitleMusicSource source = WritePackage(game_, "music", 48000, 4800);
  dawn::test::WriteFileBytes(dir_ / "file", "x");
  output_ = dir_ / "file" / "title_music.wav";
  EXPECT_FALSE(Write({source}, Level(0.5f)));
  output_ = dir_ / "folder" / "title_music.wav";
  // Here the folder is fine but a directory has the output's name. It must survive the failed
  // write, and the count of 1 below is that directory itself, with no temporary file beside it.
  fs::create_directories(output_);
  EXPECT_FALSE(Write({source}, Level(0.5f)));
  EXPECT_TRUE(fs::is_directory(output_));
  EXPECT_EQ(dawn::test::FolderContents(output_.parent_path()).size(), 1u);
}

// FFmpeg's XMA2 decoder cannot make sound of the demo's stream, which is no
// XMA2 encoder's output: the track gives nothing and nothing is written.
TEST_F(TitleMusicWriteTest, TheXmaDecoderRefusesTheDemoStream) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(game_, error)) << error;
  const TitleMusicSource source{
      .package = "audio/streaming.pck", .track = "205913188", .volume = 1.0f};
  // Found on its own first, so that the failure below is the decoder's and not the container's.
  const std::optional<XmaTrack> track = brightkins::FindXmaTrack(game_, source);
  ASSERT_TRUE(track);
  // The first packet of zeros is taken, yet gives no sound; the rest are refused.
  EXPECT_TRUE(brightkins::DecodeXma(*track).empty());
  // The 12 KiB are six 2 KiB packets: one taken, five refused.
  EXPECT_TRUE(log_.Has("Title music: 5 XMA packets the decoder refused")) << log_.Text();
  // FFmpeg's own lines reach the program's log at their level, not stderr.
  EXPECT_TRUE(log_.Has("warning FFmpeg: [xma2 @ 0x")) << log_.Text();
  EXPECT_FALSE(brightkins::WriteTitleMusic(game_, {source}, output_));
  EXPECT_TRUE(log_.Has("Title music: 205913188 in audio/streaming.pck not found or not decoded"))
      << log_.Text();
  EXPECT_FALSE(fs::exists(output_));
}

TEST(TitleMusicXmaTest, ATrackTheDecoderCannotOpenGivesNothing) {
  XmaTrack track;
  // No channels first, then 2 channels with a block cut from 34 to 20 bytes: DecodeXma must answer
  // a track it cannot open with an empty result, the same answer as for one that yields no sound,
  // which the writer treats as a failed source.
  track.channels = 0;
  track.sample_rate = 44100;
  track.format_block.assign(34, 0);
  track.data.assign(4096, 0);
  EXPECT_TRUE(brightkins::DecodeXma(track).empty());
  track.channels = 2;
  track.format_block.resize(20);
  EXPECT_TRUE(brightkins::DecodeXma(track).empty());
}

class TitleMusicCacheTest : public ::testing::Test {
 protected:
  // Starts the cache with a writer that reports where it would write.
  bool Start(std::promise<fs::path>& written) {
    // The writer runs in the background and holds the promise by reference, so a test for which
    // Start succeeds must wait on the future before the promise leaves its scope.
    return brightkins::StartTitleMusicCache(
        game_, {source_}, pictures_,
        [&written](const fs::path& game, const std::vector<TitleMusicSource>& sources,
                   const fs::path& output) {
          const bool ok = brightkins::WriteTitleMusicWith(game, sources, output, Level(0.5f));
          // Set after the write and also when it fails, as an empty path: waiting on the future
          // then ends in both cases, and a path received means the file is complete.
          written.set_value(ok ? output : fs::path());
          return ok;
        });
  }

  TempDir dir_;
  fs::path game_ = dir_ / "game";
  fs::path pictures_ = dir_ / "Pictures" / "Dawnrise";
  TitleMusicSource source_ = WritePackage(game_, "music", 48000, 4800);
};

TEST_F(TitleMusicCacheTest, AMissingFileIsWrittenInTheBackground) {
  std::promise<fs::path> written;
  ASSERT_TRUE(Start(written));
  EXPECT_EQ(written.get_future().get(), pictures_ / "title_music.wav");
  EXPECT_EQ(Le32(dawn::test::ReadFileBytes(pictures_ / "title_music.wav"), 24), 48000u);
}

TEST_F(TitleMusicCacheTest, AnExistingFileIsNotRewritten) {
  dawn::test::WriteFileBytes(pictures_ / "title_music.wav", "kept");
  std::promise<fs::path> written;
  // Nothing is started, so the promise is never set; waiting on its future here would block for
  // good.
  EXPECT_FALSE(Start(written));
  EXPECT_EQ(dawn::test::ReadFileBytes(pictures_ / "title_music.wav"), "kept");
  EXPECT_FALSE(brightkins::StartTitleMusicCache(game_, {}, dir_ / "other"));
  EXPECT_FALSE(brightkins::StartTitleMusicCache(game_, {source_}, {}));
}

TEST_F(TitleMusicCacheTest, AFolderOfTheNameIsLeftStanding) {
  // A directory does not count as an existing file: Start goes ahead, the write fails, and the
  // empty path reports it.
  fs::create_directories(pictures_ / "title_music.wav");
  std::promise<fs::path> written;
  ASSERT_TRUE(Start(written));
  EXPECT_EQ(written.get_future().get(), fs::path());
  EXPECT_TRUE(fs::is_directory(pictures_ / "title_music.wav"));
}

}  // namespace
