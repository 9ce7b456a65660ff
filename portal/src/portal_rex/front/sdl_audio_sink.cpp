/*
 * Plays 16-bit samples on an SDL device and measures how loud they are. Submit takes the peak of
 * the unscaled block, updates the level meter and the sound/quiet state, then scales a copy by the
 * volume and passes it on in chunks. Volume, level and submit time are atomics because other
 * threads set or read them; the sound-tracking fields are plain and belong to the submitting
 * thread. One sink per process is opened on first need and shared by later callers.
 */
#include "portal_rex/front/sdl_audio_sink.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "rex/logging.h"

namespace brightkins {
namespace {

constexpr std::size_t kChunkSamples = 64;
constexpr int kLoudPeak = 1500;
constexpr double kQuietAfterSeconds = 1.0;
constexpr double kLevelHoldSeconds = 0.25;
// Applied once per Submit, not per second, so the meter's fall depends on how often blocks arrive:
// ten silent blocks bring 1.0 down to about 0.43.
constexpr float kLevelDecay = 0.92F;
constexpr float kLevelFullScale = 12000.0F;

// Owns the device id and closes it on destruction; a copy would close the same device twice.
class SdlQueuedOutput : public SpeakerOutput {
 public:
  explicit SdlQueuedOutput(SDL_AudioDeviceID device) : device_(device) {}
  ~SdlQueuedOutput() override { SDL_CloseAudioDevice(device_); }
  SdlQueuedOutput(const SdlQueuedOutput&) = delete;
  SdlQueuedOutput& operator=(const SdlQueuedOutput&) = delete;

  void Put(std::span<const std::int16_t> chunk) override {
    // A full or failing device loses the chunk; the game never waits for it.
    SDL_QueueAudio(device_, chunk.data(), static_cast<Uint32>(chunk.size_bytes()));
  }

 private:
  SDL_AudioDeviceID device_;
};

int Peak(std::span<const std::int16_t> samples) {
  int peak = 0;
  for (const std::int16_t sample : samples) {
    // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

}  // namespace

double MonotonicSeconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) /
         1e9;
}

std::unique_ptr<SdlPortalAudioSink> SdlPortalAudioSink::Open() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    REXLOG_WARN("core", "Portal: cannot start audio for the portal speaker: {}", SDL_GetError());
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = 8000;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 1;
  wanted.samples = 256;
  // With no allowed changes SDL converts to the hardware's format itself, so Submit can rely on
  // the format asked for here.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    REXLOG_WARN("core", "Portal: cannot open an audio device for the portal speaker: {}",
                SDL_GetError());
    return nullptr;
  }
  // SDL opens devices paused; without this the queue would fill and nothing would be heard.
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlPortalAudioSink>(std::make_unique<SdlQueuedOutput>(device),
                                              &MonotonicSeconds);
}

SdlPortalAudioSink::SdlPortalAudioSink(std::unique_ptr<SpeakerOutput> output, SecondsClock clock)
    : output_(std::move(output)), clock_(std::move(clock)) {}

SdlPortalAudioSink::~SdlPortalAudioSink() = default;

void SdlPortalAudioSink::Submit(std::span<const std::int16_t> samples) {
  const int peak = Peak(samples);
  const double now = clock_();
  last_submit_ = now;
  // Rises at once, falls slowly: from 0.3, a peak of 6000 gives max(0.276, 0.5) = 0.5, and a
  // silent block after it 0.46.
  level_ =
      std::max(level_ * kLevelDecay, std::min(static_cast<float>(peak) / kLevelFullScale, 1.0F));
  TrackSound(peak, now);

  // Read once, so a block has one volume throughout. A gain of at most 1 also keeps the scaled
  // sample within 16 bits.
  const float gain = std::clamp(volume_.load(), 0.0F, 1.0F);
  std::array<std::int16_t, kChunkSamples> chunk{};
  for (std::size_t start = 0; start < samples.size(); start += kChunkSamples) {
    const std::size_t count = std::min(kChunkSamples, samples.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      chunk[i] = static_cast<std::int16_t>(static_cast<float>(samples[start + i]) * gain);
    }
    output_->Put(std::span<const std::int16_t>(chunk.data(), count));
  }
}

void SdlPortalAudioSink::TrackSound(int peak, double now) {
  if (peak > kLoudPeak) {
    if (!sounding_) {
      sounding_ = true;
      sound_begin_ = now;
      REXLOG_INFO("core", "Portal speaker: sound");
    }
    last_loud_ = now;
  } else if (sounding_ && now - last_loud_ > kQuietAfterSeconds) {
    sounding_ = false;
    REXLOG_INFO("core", "Portal speaker: quiet again after {:.1f} s", last_loud_ - sound_begin_);
  }
}

void SdlPortalAudioSink::SetVolume(float volume) {
  volume_ = volume;
}

float SdlPortalAudioSink::Level() const {
  if (clock_() - last_submit_ > kLevelHoldSeconds) {
    return 0.0F;
  }
  return level_;
}

SdlPortalAudioSink* SpeakerSinkForSoftwarePortal(std::string_view portal_audio, double volume) {
  // Returns before the once-flag is touched, so "off" opens no device and a later call can still
  // open it.
  if (portal_audio == "off") {
    return nullptr;
  }
  static std::once_flag opened;
  static std::unique_ptr<SdlPortalAudioSink> sink;
  std::call_once(opened, [] { sink = SdlPortalAudioSink::Open(); });
  if (sink) {
    sink->SetVolume(static_cast<float>(volume));
  }
  return sink.get();
}

}  // namespace brightkins
