#pragma once

// The game's title music as a WAV file for the launcher: found in the game's
// audio package (title_music_container.h), decoded from XMA2
// (title_music_xma.h), folded to stereo, mixed, normalised and written as
// 16-bit stereo PCM (title_music_mix.h). The flag export_title_music lives here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brightkins {

// One track of the title music.
struct TitleMusicSource {
  std::string package;  // UTF-8, relative to the game folder, e.g. "audio/streaming.pck"
  std::string track;    // ".pck": the file id in decimal; otherwise the FSB5 sample name
  float volume = 1.0f;  // gain of this track in the mix
};

// A track as the container holds it.
struct XmaTrack {
  std::int32_t channels = 0;
  std::int32_t sample_rate = 0;
  std::uint64_t samples = 0;               // sample frames it plays; 0 when unknown
  std::vector<std::uint8_t> format_block;  // the 34-byte XMA2 format block, little-endian
  std::vector<std::uint8_t> data;          // the XMA2 stream in 2,048-byte packets
};

// Turns a track into interleaved stereo floats; empty when it cannot.
using TrackDecoder = std::function<std::vector<float>(const XmaTrack&)>;

// Finds, decodes and mixes every source and writes the WAV file to output
// (through the file-replace helper). False when a source is missing or does
// not decode, when the list gave no sound, or when the file cannot be written.
// Keeps no state; may run on any thread.
bool WriteTitleMusic(const std::filesystem::path& game_folder,
                     const std::vector<TitleMusicSource>& sources,
                     const std::filesystem::path& output);

// WriteTitleMusic with another decoder in place of the XMA2 one.
bool WriteTitleMusicWith(const std::filesystem::path& game_folder,
                         const std::vector<TitleMusicSource>& sources,
                         const std::filesystem::path& output, const TrackDecoder& decode);

// Returns at once when export_title_music is empty. Otherwise writes the title
// music to the file it names, logs "Title music: <path> written" or "not
// written", flushes the logs and ends the process at once: exit code 0 when
// written, 2 when not.
void ExportTitleMusicIfRequested(const std::filesystem::path& game_folder,
                                 const std::vector<TitleMusicSource>& sources);

using TitleMusicWriter = std::function<bool(const std::filesystem::path& game_folder,
                                            const std::vector<TitleMusicSource>& sources,
                                            const std::filesystem::path& output)>;

// When "title_music.wav" in the pictures folder is not an existing regular
// file, writes it on a detached thread of its own (with write, WriteTitleMusic
// by default). Returns at once; true when the writer was started (false,
// logged, also when no thread can be started for it).
bool StartTitleMusicCache(const std::filesystem::path& game_folder,
                          const std::vector<TitleMusicSource>& sources,
                          const std::filesystem::path& pictures_folder,
                          TitleMusicWriter write = WriteTitleMusic);

}  // namespace brightkins
