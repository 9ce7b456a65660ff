#pragma once

// The PC speaker of the emulated portal: plays the portal speaker's samples
// (mono, signed 16-bit, 8,000 Hz) on the default playback device, applies the
// volume, and keeps a decaying level meter for the developer overlay.
//
// SDL 3's audio streams are not packaged on this platform, so the device is
// SDL2's with queued audio (SDL_OpenAudioDevice without a callback and
// SDL_QueueAudio); what the sink offers is the same.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "portal/portal_audio_sink.h"

namespace brightkins {

// Where a sink's samples go, one chunk of at most 64 samples at a time; it
// must not block.
class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;
  virtual void Put(std::span<const std::int16_t> chunk) = 0;
};

// Seconds of the monotonic clock.
using SecondsClock = std::function<double()>;
double MonotonicSeconds();

class SdlPortalAudioSink : public portal::PortalAudioSink {
 public:
  // A sink on SDL's default playback device, or null (with a warning) when the
  // audio subsystem does not start or no device opens.
  static std::unique_ptr<SdlPortalAudioSink> Open();

  SdlPortalAudioSink(std::unique_ptr<SpeakerOutput> output, SecondsClock clock);
  ~SdlPortalAudioSink() override;

  // On the one thread that feeds the speaker.
  void Submit(std::span<const std::int16_t> samples) override;
  // Any thread. Clamped to 0 to 1 when applied.
  void SetVolume(float volume);
  // Any thread: the peak meter from 0 to 1, or 0 when nothing was submitted for
  // more than 0.25 s.
  float Level() const;

 private:
  void TrackSound(int peak, double now);

  std::unique_ptr<SpeakerOutput> output_;
  SecondsClock clock_;
  std::atomic<float> volume_ = 1.0F;
  std::atomic<float> level_ = 0.0F;
  std::atomic<double> last_submit_ = 0.0;
  bool sounding_ = false;
  double sound_begin_ = 0.0;
  double last_loud_ = 0.0;
};

// The sink a new software portal plays through: null when portal_audio is
// exactly "off" or when the device could not be opened. The sink is opened once
// per process, on first need, and never again after a failure; each call stores
// the volume in it.
SdlPortalAudioSink* SpeakerSinkForSoftwarePortal(std::string_view portal_audio, double volume);

}  // namespace brightkins
