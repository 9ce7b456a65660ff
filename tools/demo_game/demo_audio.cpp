#include "demo_audio.h"

#include "demo_game.h"
#include "xma2_tone_writer.h"

namespace dawn::demo {
namespace {

constexpr std::size_t kBankDataAlignment = 32;
constexpr std::uint32_t kDemoSamples = 4 * 44100;  // four seconds at the format's rate
// Decoded, the frames give 640 samples fewer than they hold (the lead-in the
// decoder and its reader drop): frames enough for the whole track after that.
constexpr std::uint32_t kDemoLeadIn = 640;
constexpr std::uint32_t kDemoFrames =
    (kDemoSamples + kDemoLeadIn + kXma2FrameSamples - 1) / kXma2FrameSamples;

void PutBig(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = 0; shift < 8 * bytes; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void PadTo(std::string& out, std::size_t alignment) {
  out.resize((out.size() + alignment - 1) / alignment * alignment, '\0');
}

std::uint32_t TableSize(const PackageTable& table) {
  return static_cast<std::uint32_t>(4 + table.entries.size() * table.entry_size);
}

// Appends the table and the next start blocks of its files.
void PutTable(std::string& header, const PackageTable& table, std::uint32_t block_size,
              std::uint32_t& next_block) {
  PutBig(header, table.entries.size(), 4);
  for (const PackageEntry& entry : table.entries) {
    std::string row;
    const std::uint64_t size = entry.listed_empty ? 0 : entry.file.size();
    const std::uint32_t start = entry.listed_empty ? 0 : next_block;
    PutBig(row, entry.id, 4);
    PutBig(row, block_size, 4);
    PutBig(row, size, table.entry_size == 20 ? 4 : 8);
    PutBig(row, start, 4);
    PutBig(row, 0, 4);
    row.resize(table.entry_size, '\0');
    header += row;
    if (!entry.listed_empty) {
      next_block += static_cast<std::uint32_t>((entry.file.size() + block_size - 1) / block_size);
    }
  }
}

void PutFiles(std::string& out, const PackageTable& table, std::uint32_t block_size) {
  for (const PackageEntry& entry : table.entries) {
    if (!entry.listed_empty) {
      out += entry.file;
      PadTo(out, block_size);
    }
  }
}

std::string ModeWord(const BankSample& sample, std::uint64_t data_offset) {
  const std::uint64_t mode = (sample.extra.empty() ? 0 : 1) | (sample.rate_index & 0xF) << 1 |
                             (sample.channel_code & 0x3) << 5 | (data_offset / 32) << 7 |
                             static_cast<std::uint64_t>(sample.sample_count) << 34;
  std::string word;
  PutLittle(word, mode, 8);
  for (std::size_t i = 0; i < sample.extra.size(); ++i) {
    const BankExtraChunk& chunk = sample.extra[i];
    const std::uint32_t more = i + 1 < sample.extra.size() ? 1 : 0;
    PutLittle(word, more | static_cast<std::uint32_t>(chunk.data.size()) << 1 | chunk.type << 25,
              4);
    word += chunk.data;
  }
  return word;
}

}  // namespace

std::string Xma2FormatChunkData(const Xma2Format& format) {
  std::string data;
  PutBig(data, format.format_tag, 2);
  PutBig(data, format.channels, 2);
  PutBig(data, format.sample_rate, 4);
  PutBig(data, format.sample_rate * format.channels * 2u, 4);
  PutBig(data, 4u * format.channels, 2);
  PutBig(data, 16, 2);
  PutBig(data, 34, 2);
  PutBig(data, format.streams, 2);
  for (const std::uint32_t field :
       {format.channel_mask, format.samples_encoded, format.bytes_per_block, format.play_begin,
        format.play_length, format.loop_begin, format.loop_length}) {
    PutBig(data, field, 4);
  }
  PutBig(data, format.loop_count, 1);
  PutBig(data, format.encoder_version, 1);
  PutBig(data, format.block_count, 2);
  data.resize(format.size, '\0');
  return data;
}

std::string RifxFileBytes(const std::vector<RifxChunk>& chunks) {
  std::string body = "WAVE";
  for (const RifxChunk& chunk : chunks) {
    body += chunk.id;
    PutBig(body, chunk.data.size(), 4);
    body += chunk.data;
    PadTo(body, 2);
  }
  std::string file = "RIFX";
  PutBig(file, body.size(), 4);
  return file + body;
}

std::string XmaWaveBytes(const Xma2Format& format, const std::string& data) {
  return RifxFileBytes({{"fmt ", Xma2FormatChunkData(format)}, {"data", data}});
}

std::string AudioPackageBytes(const AudioPackage& package) {
  const std::uint32_t banks_size = TableSize(package.banks);
  const std::uint32_t streamed_size = TableSize(package.streamed);
  const auto header_size =
      static_cast<std::uint32_t>(16 + package.languages.size() + banks_size + streamed_size);
  std::uint32_t next_block = (8 + header_size + package.block_size - 1) / package.block_size;
  std::string out = "AKPK";
  PutBig(out, header_size, 4);
  PutBig(out, package.version, 4);
  PutBig(out, package.languages.size(), 4);
  PutBig(out, banks_size, 4);
  PutBig(out, streamed_size, 4);
  out += package.languages;
  PutTable(out, package.banks, package.block_size, next_block);
  PutTable(out, package.streamed, package.block_size, next_block);
  PadTo(out, package.block_size);
  PutFiles(out, package.banks, package.block_size);
  PutFiles(out, package.streamed, package.block_size);
  return out;
}

std::string SoundBankBytes(const SoundBank& bank) {
  std::string headers;
  std::string names;
  std::string data;
  for (const BankSample& sample : bank.samples) {
    headers += ModeWord(sample, data.size());
    data += sample.data;
    PadTo(data, kBankDataAlignment);
  }
  std::string offsets;
  for (const BankSample& sample : bank.samples) {
    PutLittle(offsets, 4 * bank.samples.size() + names.size(), 4);
    names += sample.name;
    names.push_back('\0');
  }
  names = offsets + names;
  std::string out = "FSB5";
  PutLittle(out, bank.version, 4);
  PutLittle(out, bank.samples.size(), 4);
  PutLittle(out, headers.size(), 4);
  PutLittle(out, names.size(), 4);
  PutLittle(out, data.size(), 4);
  PutLittle(out, bank.coding, 4);
  out.resize(bank.version == 1 ? 60 : 64, '\0');
  return out + headers + names + data;
}

std::string DemoXmaData() {
  return Xma2ToneStream(kDemoFrames);
}

bool WriteDemoAudio(const std::filesystem::path& dir, std::string& error) {
  const std::string music = DemoXmaData();
  Xma2Format format;
  format.samples_encoded = kDemoSamples;
  AudioPackage package;
  package.banks.entries.push_back({.id = 1, .file = "BKHD", .listed_empty = false});
  package.streamed.entries.push_back(
      {.id = kDemoTitleMusicId, .file = XmaWaveBytes(format, music), .listed_empty = false});
  package.streamed.entry_size = 24;
  SoundBank bank;
  BankSample theme;
  theme.name = kDemoBankSampleName;
  theme.sample_count = kDemoSamples;
  theme.data = music;
  BankSample click;
  click.name = "menu_click";
  click.channel_code = 0;
  click.data = music.substr(0, kXma2PacketSize);
  bank.samples = {theme, click};
  const std::string filler(300, '\x5A');
  return WriteDemoFile(dir / "audio" / "streaming.pck", AudioPackageBytes(package), error) &&
         WriteDemoFile(dir / "audio" / "music.bnk", filler + SoundBankBytes(bank) + filler, error);
}

}  // namespace dawn::demo
