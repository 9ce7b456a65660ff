/*
 * Each source is looked up, decoded, brought to a common sample rate and added to a running mix,
 * which then replaces the output file as WAV bytes. Two entry points share that path: one blocks
 * until the work is done and ends the process, the other hands copies of its inputs to a detached
 * thread and returns. The first source that fails stops the whole mix, so no partial music is
 * written.
 */
#include "portal_rex/title_music/title_music.h"

#include <cstdlib>
#include <exception>
#include <string_view>

#include "portal/detached_thread.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal_rex/title_music/title_music_container.h"
#include "portal_rex/title_music/title_music_mix.h"
#include "portal_rex/title_music/title_music_xma.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, export_title_music, "", "Launcher",
                "Write the title music from the disc into this WAV file and quit; for the "
                "Lanternhall launcher");

namespace brightkins {
namespace {

namespace fs = std::filesystem;

constexpr int kWrittenExitCode = 0;
constexpr int kNotWrittenExitCode = 2;

// Running sum as interleaved stereo floats. The rate stays 0 until the first decoded source sets
// it.
struct Mix {
  std::vector<float> samples;
  int rate = 0;
};

// False (with the warning) when the source has no track or it decodes to nothing.
bool AddSource(const fs::path& game_folder, const TitleMusicSource& source,
               const TrackDecoder& decode, Mix& mix) {
  const std::optional<XmaTrack> track = FindXmaTrack(game_folder, source);
  std::vector<float> decoded = track ? decode(*track) : std::vector<float>{};
  // A missing track and a failed decode both arrive here as an empty vector, so past this check
  // track holds a value.
  if (decoded.empty()) {
    REXLOG_WARN("core", "Title music: {} in {} not found or not decoded", source.track,
                source.package);
    return false;
  }
  if (mix.rate == 0) {
    mix.rate = track->sample_rate;
  }
  // MixInto is given no rate, so the sources must agree first: after a 48000 Hz source, a 44100 Hz
  // one is resampled to 48000.
  if (track->sample_rate != mix.rate) {
    decoded = Resample(decoded, track->sample_rate, mix.rate);
  }
  MixInto(mix.samples, decoded, source.volume);
  // Two floats make one frame, and decoded is at the mix rate by now: 960,000 floats at 48000 Hz
  // give 10.0 s. The rate logged is the track's own.
  REXLOG_INFO("core", "Title music: {} ({} ch, {} Hz, {:.1f} s)", source.track, track->channels,
              track->sample_rate,
              static_cast<double>(decoded.size() / 2) / static_cast<double>(mix.rate));
  return true;
}

bool WriteWav(const fs::path& output, const std::vector<std::uint8_t>& wav) {
  std::error_code ignored;
  fs::create_directories(output.parent_path(), ignored);
  return portal::ReplaceFileAtomically(
      output, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
}

bool MixAndWrite(const fs::path& game_folder, const std::vector<TitleMusicSource>& sources,
                 const fs::path& output, const TrackDecoder& decode) {
  Mix mix;
  for (const TitleMusicSource& source : sources) {
    if (!AddSource(game_folder, source, decode, mix)) {
      return false;
    }
  }
  // An empty source list ends here, before a rate of 0 reaches the WAV builder.
  if (mix.samples.empty()) {
    return false;
  }
  return WriteWav(output, TitleMusicWavBytes(mix.samples, mix.rate));
}

// Copies owned by the writer thread, which may outlive the caller's references.
struct TitleMusicJob {
  fs::path game_folder;
  std::vector<TitleMusicSource> sources;
  fs::path output;
};

}  // namespace

bool WriteTitleMusicWith(const fs::path& game_folder, const std::vector<TitleMusicSource>& sources,
                         const fs::path& output, const TrackDecoder& decode) {
  // A damaged track must not take the game down with it: the background
  // writer runs beside the game.
  try {
    return MixAndWrite(game_folder, sources, output, decode);
  } catch (const std::exception& error) {
    REXLOG_WARN("core", "Title music: not written ({})", error.what());
    return false;
  }
}

bool WriteTitleMusic(const fs::path& game_folder, const std::vector<TitleMusicSource>& sources,
                     const fs::path& output) {
  return WriteTitleMusicWith(game_folder, sources, output, DecodeXma);
}

void ExportTitleMusicIfRequested(const fs::path& game_folder,
                                 const std::vector<TitleMusicSource>& sources) {
  const std::string text = FLAGS_export_title_music.Get();
  if (text.empty()) {
    return;
  }
  const bool written = WriteTitleMusic(game_folder, sources, PathFromUtf8(text));
  REXLOG_INFO("core", "Title music: {} {}", text, written ? "written" : "not written");
  // _Exit runs no destructors or atexit handlers, so log lines still buffered would be lost
  // without this.
  rex::FlushLogging();
  std::_Exit(written ? kWrittenExitCode : kNotWrittenExitCode);
}

bool StartTitleMusicCache(const fs::path& game_folder, const std::vector<TitleMusicSource>& sources,
                          const fs::path& pictures_folder, TitleMusicWriter write) {
  if (pictures_folder.empty() || sources.empty()) {
    return false;
  }
  fs::path output = pictures_folder / "title_music.wav";
  std::error_code ignored;
  // A regular file counts as done whatever it holds. An error in the check reads as absent and
  // lets the writer start.
  if (fs::is_regular_file(output, ignored)) {
    return false;
  }
  std::string why;
  const bool started = portal::StartDetached(
      [job = TitleMusicJob{game_folder, sources, std::move(output)}, write = std::move(write)] {
        // An exception leaving the thread's function would end the process, and write may be a
        // caller's own function. Its result is dropped: true from StartTitleMusicCache means
        // started, not written.
        try {
          write(job.game_folder, job.sources, job.output);
        } catch (const std::exception& error) {
          REXLOG_WARN("core", "Title music: not written ({})", error.what());
        }
      },
      &why);
  if (!started) {
    // A process limit refuses the thread: the music is written at a later start.
    REXLOG_WARN("core", "Title music: cannot start its writer ({}); not written", why);
    return false;
  }
  return true;
}

}  // namespace brightkins
