#pragma once

// The demo game's audio: the audio package audio/streaming.pck holding the
// title music (file 205913188, a big-endian RIFX wave with an XMA2 format) and
// a sound bank audio/music.bnk with an FSB5 bank of XMA samples inside. The
// builders are also the fixture writers of the tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dawn::demo {

inline constexpr std::uint32_t kDemoTitleMusicId = 205913188;
inline constexpr const char* kDemoBankSampleName = "title_theme";

// The fields of an XMA2 "fmt " chunk as the package's wave files hold them.
struct Xma2Format {
  std::uint16_t format_tag = 0x0166;
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint16_t streams = 1;
  std::uint32_t channel_mask = 0x3;
  std::uint32_t samples_encoded = 0;
  std::uint32_t bytes_per_block = 0x8000;
  std::uint32_t play_begin = 0;
  std::uint32_t play_length = 0;
  std::uint32_t loop_begin = 0;
  std::uint32_t loop_length = 0;
  std::uint8_t loop_count = 0;
  std::uint8_t encoder_version = 4;
  std::uint16_t block_count = 1;
  std::size_t size = 52;  // the chunk's data size; more than 52 pads with zeros
};

struct RifxChunk {
  std::string id;  // four characters
  std::string data;
};

std::string Xma2FormatChunkData(const Xma2Format& format);
// "RIFX", the size, "WAVE", then the chunks (odd sizes padded).
std::string RifxFileBytes(const std::vector<RifxChunk>& chunks);
// A wave file with one XMA2 format and the data.
std::string XmaWaveBytes(const Xma2Format& format, const std::string& data);

struct PackageEntry {
  std::uint32_t id = 0;
  std::string file;           // placed in the package at the next free block
  bool listed_empty = false;  // listed with file size 0
};

struct PackageTable {
  std::vector<PackageEntry> entries;
  std::uint32_t entry_size = 20;  // 20, 24, or another size the reader does not know
};

struct AudioPackage {
  std::uint32_t version = 1;
  std::string languages = std::string(8, '\0');  // the language map, skipped by readers
  PackageTable banks;
  PackageTable streamed;
  std::uint32_t block_size = 16;
};

// The "AKPK" package: header, language map, the two tables, then the files.
std::string AudioPackageBytes(const AudioPackage& package);

struct BankExtraChunk {
  std::uint32_t type = 0;
  std::string data;
};

struct BankSample {
  std::string name;
  std::uint32_t rate_index = 8;    // 44100 Hz
  std::uint32_t channel_code = 1;  // 2 channels
  std::uint32_t sample_count = 0;
  std::vector<BankExtraChunk> extra;
  std::string data;  // padded to 32 bytes in the data section
};

struct SoundBank {
  std::uint32_t version = 1;
  std::uint32_t coding = 10;
  std::vector<BankSample> samples;
};

// The "FSB5" bank: fixed header, sample headers, name table, data section.
std::string SoundBankBytes(const SoundBank& bank);

// The XMA2 data of the demo's title music: four seconds of a quiet tone at
// 44,100 Hz, in whole 2,048-byte packets.
std::string DemoXmaData();

// Writes audio/streaming.pck and audio/music.bnk into the game folder dir.
bool WriteDemoAudio(const std::filesystem::path& dir, std::string& error);

}  // namespace dawn::demo
