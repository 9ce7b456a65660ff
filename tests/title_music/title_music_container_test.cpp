// The title music's track in the demo game's audio package and sound bank, and
// in damaged and unusual containers built in the same formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_audio.h"
#include "demo_game.h"
#include "portal_rex/title_music/title_music_container.h"
#include "temp_dir.h"

namespace {

using brightkins::FindXmaTrack;
using brightkins::ReadPackageTrack;
using brightkins::ScanBanksForTrack;
using brightkins::XmaTrack;
using namespace dawn::demo;

constexpr std::uint32_t kId = 205913188;

// Reads a little-endian value; at + 3 must be inside the vector, since nothing is checked. The top
// byte is widened before its shift because a byte of 0x80 or more, promoted to int, would be
// shifted into the sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::optional<XmaTrack> FromPackage(const std::string& bytes, const std::string& id) {
  std::istringstream in(bytes);
  return ReadPackageTrack(in, id);
}

std::optional<XmaTrack> FromBanks(const std::string& bytes, const std::string& name) {
  std::istringstream in(bytes);
  return ScanBanksForTrack(in, name);
}

// One streamed entry and an untouched sound bank table, so that a case can fill the second table
// or change a size and know where the track came from.
AudioPackage PackageWith(const std::string& wave, std::uint32_t id = kId) {
  AudioPackage package;
  package.streamed.entries.push_back({.id = id, .file = wave, .listed_empty = false});
  return package;
}

std::string Wave(const Xma2Format& format) {
  return XmaWaveBytes(format, DemoXmaData());
}

BankSample Sample(const std::string& name, const std::string& data = DemoXmaData()) {
  BankSample sample;
  sample.name = name;
  sample.sample_count = 5000;
  sample.data = data;
  return sample;
}

SoundBank BankOf(std::vector<BankSample> samples) {
  SoundBank bank;
  bank.samples = std::move(samples);
  return bank;
}

TEST(TitleMusicContainerTest, TheDemoPackageHoldsTheTitleMusic) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteDemoGame(dir.path(), error)) << error;
  const std::optional<XmaTrack> track =
      FindXmaTrack(dir.path(), {.package = "audio/streaming.pck", .track = "205913188"});
  ASSERT_TRUE(track);
  EXPECT_EQ(track->channels, 2);
  EXPECT_EQ(track->sample_rate, 44100);
  EXPECT_EQ(track->samples, 512u * 4 * 6);
  EXPECT_EQ(track->data, Bytes(DemoXmaData()));
  // The big-endian format fields, little-endian and in the decoder's order.
  const std::vector<std::uint8_t>& block = track->format_block;
  // The 34 bytes are a 16-bit value at 0, seven 32-bit values from 2 to 29, single bytes at 30 and
  // 31 and a 16-bit value at 32. The 32-bit ones are not aligned, hence the reads byte by byte.
  ASSERT_EQ(block.size(), 34u);
  EXPECT_EQ(Le16(block, 0), 1);          // streams
  EXPECT_EQ(Le32(block, 2), 0x3u);       // channel mask
  EXPECT_EQ(Le32(block, 6), 512u * 24);  // samples encoded
  EXPECT_EQ(Le32(block, 10), 0x8000u);   // bytes per block
  EXPECT_EQ(block[31], 4);               // encoder version
  EXPECT_EQ(Le16(block, 32), 1);         // block count
}

TEST(TitleMusicContainerTest, TheDemoBankHoldsItsFirstSampleAndABlockForIt) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteDemoGame(dir.path(), error)) << error;
  const std::optional<XmaTrack> track =
      FindXmaTrack(dir.path(), {.package = "audio/music.bnk", .track = kDemoBankSampleName});
  ASSERT_TRUE(track);
  EXPECT_EQ(track->channels, 2);
  EXPECT_EQ(track->sample_rate, 44100);
  EXPECT_EQ(track->data, Bytes(DemoXmaData()));
  const std::vector<std::uint8_t>& block = track->format_block;
  ASSERT_EQ(block.size(), 34u);
  EXPECT_EQ(Le16(block, 0), 1);
  EXPECT_EQ(Le32(block, 2), 0x3u);
  EXPECT_EQ(Le32(block, 6), static_cast<std::uint32_t>(track->samples));
  EXPECT_EQ(Le32(block, 10), 0x8000u);
  EXPECT_EQ(Le32(block, 14) | Le32(block, 18) | Le32(block, 22) | Le32(block, 26), 0u);
  EXPECT_EQ(block[30], 0);
  EXPECT_EQ(block[31], 4);
  EXPECT_EQ(Le16(block, 32), 1);  // 12 KiB in 32 KiB blocks
  // The second sample of the bank is never matched.
  EXPECT_FALSE(FindXmaTrack(dir.path(), {.package = "audio/music.bnk", .track = "menu_click"}));
}

TEST(TitleMusicContainerTest, TheExtensionChoosesTheReaderExactly) {
  dawn::test::TempDir dir;
  const std::string package = AudioPackageBytes(PackageWith(Wave({})));
  // A good package named .PCK is not found, while a bank named .PCK is: the upper-case extension
  // leads to the bank scan, which sees no bank in the package's bytes. Had case been ignored, both
  // results would be reversed.
  dawn::test::WriteFileBytes(dir / "audio" / "upper.PCK", package);
  dawn::test::WriteFileBytes(dir / "audio" / "bank.PCK", SoundBankBytes(BankOf({Sample("x")})));
  EXPECT_FALSE(FindXmaTrack(dir.path(), {.package = "audio/upper.PCK", .track = "205913188"}));
  EXPECT_TRUE(FindXmaTrack(dir.path(), {.package = "audio/bank.PCK", .track = "x"}));
  EXPECT_FALSE(FindXmaTrack(dir.path(), {.package = "audio/missing.pck", .track = "205913188"}));
}

// A pipe in the package's place would block the export for good.
TEST(TitleMusicContainerTest, APipeInThePackagesPlaceIsNoPackage) {
  dawn::test::TempDir dir;
  std::filesystem::create_directories(dir / "audio");
  // Mode 0600 lets the owner read the pipe, so the refusal cannot come from permissions. Opening
  // it for reading would wait for a writer that does not exist, and the test would hang instead of
  // failing.
  ASSERT_EQ(mkfifo((dir / "audio" / "streaming.pck").c_str(), 0600), 0);
  EXPECT_FALSE(FindXmaTrack(dir.path(), {.package = "audio/streaming.pck", .track = "205913188"}));
}

struct PackageCase {
  const char* name;
  std::string bytes;
  std::string id;
  std::optional<std::uint64_t> samples;  // none: no track
};

// Overwrites four bytes, most significant first (0x4000001 becomes 04 00 00 01), without changing
// the length, so later offsets hold. The string is taken by value: calls can be nested and the
// original stays good for the next case.
std::string WithBe32(std::string bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  }
  return bytes;
}

std::vector<PackageCase> PackageCases() {
  Xma2Format encoded;
  encoded.samples_encoded = 441000;
  // A play length, when set, replaces the encoded count: begin 100 plus length 1000 gives 1100,
  // not 441000. Packages that list the id twice use one format for each listing, so the count
  // shows which was taken.
  Xma2Format played = encoded;
  played.play_begin = 100;
  played.play_length = 1000;
  Xma2Format foreign = encoded;
  foreign.format_tag = 0x0165;
  Xma2Format short_format = encoded;
  short_format.size = 50;
  const std::string good = AudioPackageBytes(PackageWith(Wave(encoded)));
  // The streamed table (at file offset 36, after the empty sound bank table)
  // says two entries of 20 bytes, but the header ends after its first.
  const std::string streamed_past_header = WithBe32(WithBe32(good, 20, 44), 36, 2);

  AudioPackage zero_id = PackageWith(Wave(encoded), 0);
  AudioPackage odd_banks = PackageWith(Wave(encoded));
  // Both tables list the id, and the sound bank one would answer 1100; the expected 441000 shows
  // that a table with 28-byte entries is stepped over and the streamed table still read. With the
  // odd size on the streamed table instead, nothing is left to find.
  odd_banks.banks = {.entries = {{.id = kId, .file = Wave(played), .listed_empty = false}},
                     .entry_size = 28};
  AudioPackage odd_streamed = PackageWith(Wave(encoded));
  odd_streamed.streamed.entry_size = 28;
  // The id stands twice in one table. The first listing has size 0 and must not end the search:
  // stopping there would give no track, and using it would give 1100 instead of 441000.
  AudioPackage empty_then_real;
  empty_then_real.banks.entries = {{.id = kId, .file = Wave(played), .listed_empty = true},
                                   {.id = kId, .file = Wave(encoded), .listed_empty = false}};
  // The id is in both tables with different formats, so 1100 proves that the sound bank table is
  // searched first. Its entries are 24 bytes long here, a size the reader accepts.
  AudioPackage in_banks_first = PackageWith(Wave(encoded));
  in_banks_first.banks.entries = {{.id = kId, .file = Wave(played), .listed_empty = false}};
  in_banks_first.banks.entry_size = 24;
  AudioPackage version_2 = PackageWith(Wave(encoded));
  version_2.version = 2;
  const std::string two_formats = RifxFileBytes({{"fmt ", Xma2FormatChunkData(encoded)},
                                                 {"fmt ", Xma2FormatChunkData(encoded)},
                                                 {"data", DemoXmaData()}});
  // RIFF chunks start at even offsets: the 3 bytes of "abc" are followed by a pad byte, and a
  // reader that moved on by 3 would look for the next chunk one byte early and miss the format.
  const std::string odd_chunk_first = RifxFileBytes(
      {{"junk", "abc"}, {"fmt ", Xma2FormatChunkData(encoded)}, {"data", DemoXmaData()}});
  const std::string no_data = RifxFileBytes({{"fmt ", Xma2FormatChunkData(encoded)}});

  // The two header sizes lie on either side of a limit: 0x4000001 is one more than 64 MiB, while
  // 0x3FFFFFF is below it and has to fail against the real file length. The id "205913188a" would
  // match if parsing stopped at the first letter, so the whole text has to be digits; empty text
  // still counts as 0.
  return {
      {"the samples encoded without a play length", good, "205913188", 441000},
      {"play begin plus play length", AudioPackageBytes(PackageWith(Wave(played))), "205913188",
       1100},
      {"another id", good, "205913189", std::nullopt},
      {"a letter in the id", good, "2059131a8", std::nullopt},
      {"a letter after the id", good, "205913188a", std::nullopt},
      {"an empty id is id 0", AudioPackageBytes(zero_id), "", 441000},
      {"version 2", AudioPackageBytes(version_2), "205913188", std::nullopt},
      {"a header size above 64 MiB", WithBe32(good, 4, 0x4000001), "205913188", std::nullopt},
      {"a header size beyond the file", WithBe32(good, 4, 0x3FFFFFF), "205913188", std::nullopt},
      {"a streamed-file table beyond the header", streamed_past_header, "205913188", std::nullopt},
      {"a language map beyond the header", WithBe32(good, 12, 0xFFFFFF00), "205913188",
       std::nullopt},
      {"28-byte sound bank entries are skipped", AudioPackageBytes(odd_banks), "205913188", 441000},
      {"28-byte streamed entries", AudioPackageBytes(odd_streamed), "205913188", std::nullopt},
      {"a listing with size 0 is passed over", AudioPackageBytes(empty_then_real), "205913188",
       441000},
      {"the sound bank table before the streamed files", AudioPackageBytes(in_banks_first),
       "205913188", 1100},
      {"format tag 0x0165", AudioPackageBytes(PackageWith(Wave(foreign))), "205913188",
       std::nullopt},
      {"a format of 50 bytes", AudioPackageBytes(PackageWith(Wave(short_format))), "205913188",
       std::nullopt},
      {"two XMA2 formats", AudioPackageBytes(PackageWith(two_formats)), "205913188", std::nullopt},
      {"an odd chunk before the format", AudioPackageBytes(PackageWith(odd_chunk_first)),
       "205913188", 441000},
      {"no data chunk", AudioPackageBytes(PackageWith(no_data)), "205913188", std::nullopt},
      {"not a wave file", AudioPackageBytes(PackageWith(std::string(64, 'R'))), "205913188",
       std::nullopt},
      {"cut short", good.substr(0, good.size() - 100), "205913188", std::nullopt},
      {"not a package", std::string(200, 'A'), "205913188", std::nullopt},
  };
}

TEST(TitleMusicContainerTest, PackagesDamagedOrUnusual) {
  for (const PackageCase& c : PackageCases()) {
    const std::optional<XmaTrack> track = FromPackage(c.bytes, c.id);
    // A wrong verdict ends the test here, so below this line a track that exists also has an
    // expected count and the dereference is valid.
    ASSERT_EQ(track.has_value(), c.samples.has_value()) << c.name;
    if (track) {
      EXPECT_EQ(track->samples, *c.samples) << c.name;
    }
  }
}

// A file size from a damaged listing is never allocated beyond the file.
TEST(TitleMusicContainerTest, AHugeListedFileSizeIsRefusedWithoutAllocatingIt) {
  AudioPackage package = PackageWith(Wave({}));
  package.streamed.entry_size = 24;
  std::string bytes = AudioPackageBytes(package);
  // The 64-bit file size of the one streamed entry: 0x1FFFFFFF bytes (inside
  // the 512 MiB cap) in a file of 12 KiB.
  const std::size_t entry = 8 + 16 + 8 + 8 + 4;
  bytes = WithBe32(WithBe32(bytes, entry + 8, 0), entry + 12, 0x1FFFFFFF);
  EXPECT_FALSE(FromPackage(bytes, "205913188"));
  bytes = WithBe32(bytes, entry + 12, 0xFFFFFFFF);
  bytes = WithBe32(bytes, entry + 8, 0xFFFFFFFF);
  EXPECT_FALSE(FromPackage(bytes, "205913188"));
}

struct BankCase {
  const char* name;
  std::string bytes;
  std::string wanted;
  std::optional<XmaTrack> expected;  // channels, rate and samples; none: no track
};

// Fills in the three fields the bank cases compare; data and format_block stay unset, so the
// result must not be compared as a whole.
XmaTrack Expect(std::int32_t channels, std::int32_t rate, std::uint64_t samples) {
  XmaTrack track;
  track.channels = channels;
  track.sample_rate = rate;
  track.samples = samples;
  return track;
}

std::string WithLe32(std::string bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

std::string U32Le(std::uint32_t value) {
  return WithLe32(std::string(4, '\0'), 0, value);
}

std::vector<BankCase> BankCases() {
  BankSample fast = Sample("music");
  fast.rate_index = 13;
  BankSample overridden = Sample("music");
  overridden.channel_code = 2;
  overridden.extra = {{.type = 1, .data = std::string(1, '\x02')}};
  // The unknown type 7 chunk has to be stepped over by its length of 4 bytes to reach the type 2
  // chunk with the rate.
  BankSample rated = Sample("music");
  rated.extra = {{.type = 7, .data = "skip"}, {.type = 2, .data = U32Le(32000)}};
  // A loop end of 0 is ignored and leaves the 5000 samples; taken as a last sample it would give 0
  // + 1 = 1.
  BankSample unlooped = Sample("music");
  unlooped.extra = {{.type = 3, .data = U32Le(0) + U32Le(0)}};
  // The loop end is the last sample played, counted from 0, so 999 gives 1000 samples. The loop
  // start of 10 does not shorten the track: the result is not 999 - 10 + 1 = 990.
  BankSample looped = Sample("music");
  looped.extra = {{.type = 3, .data = U32Le(10) + U32Le(999)}};
  SoundBank version_0 = BankOf({Sample("music")});
  version_0.version = 0;
  SoundBank pcm = BankOf({Sample("music")});
  pcm.coding = 2;
  const std::string good = SoundBankBytes(BankOf({Sample("music")}));
  // The first sample's data offset set above the second's ends the scan,
  // though the next bank would match.
  std::string backwards = SoundBankBytes(BankOf({Sample("music"), Sample("other")}));
  // The shift binds tighter than the OR: 400 goes above the low 7 bits, which hold 0x30, giving
  // 51248. 400 has to stay above the second sample's offset, which grows with the first sample's
  // data, so longer demo data could need a larger number here.
  backwards = WithLe32(backwards, 60, 0x30 | 400 << 7);
  const std::string padding(1000, '\0');
  // A sample-header section of 4 bytes, the name table right after it: the
  // first sample's 8-byte mode word would run into the names.
  std::string short_headers = WithLe32(good, 12, 4);
  // Bytes 60 to 63 stay as the shortened section and 64 to 67 go, so the name table begins where
  // the new size says; the missing half of the mode word is then what must cause the refusal.
  short_headers.erase(64, 4);

  // 0xFFFFFF00 is 256 short of 2^32: a 32-bit sum with another 256 or more would wrap to a small
  // number and seem to lie inside the file. A first sample of another name ends just that bank,
  // and the scan goes on to a later one, whereas an offset that does not rise ends the scan before
  // the good bank behind it.
  return {
      {"version 1", good, "music", Expect(2, 44100, 5000)},
      {"version 0", SoundBankBytes(version_0), "music", Expect(2, 44100, 5000)},
      {"behind other bytes", padding + good + padding, "music", Expect(2, 44100, 5000)},
      {"another name", good, "musi", std::nullopt},
      {"the name on the second sample", SoundBankBytes(BankOf({Sample("a"), Sample("music")})),
       "music", std::nullopt},
      {"a later bank matches", SoundBankBytes(BankOf({Sample("a")})) + good, "music",
       Expect(2, 44100, 5000)},
      {"rate index 13", SoundBankBytes(BankOf({fast})), "music", Expect(2, 96000, 5000)},
      {"a channel chunk overrides the code", SoundBankBytes(BankOf({overridden})), "music",
       Expect(2, 44100, 5000)},
      {"a rate chunk after an unknown one", SoundBankBytes(BankOf({rated})), "music",
       Expect(2, 32000, 5000)},
      {"loop end 0", SoundBankBytes(BankOf({unlooped})), "music", Expect(2, 44100, 5000)},
      {"loop end 999", SoundBankBytes(BankOf({looped})), "music", Expect(2, 44100, 1000)},
      {"coding other than XMA", SoundBankBytes(pcm), "music", std::nullopt},
      {"no samples", WithLe32(good, 8, 0), "music", std::nullopt},
      {"too many samples", WithLe32(good, 8, 100'001), "music", std::nullopt},
      {"a data offset that does not rise", backwards + good, "music", std::nullopt},
      {"sample headers beyond the file", WithLe32(good, 12, 0xFFFFFF00), "music", std::nullopt},
      {"a name table beyond the file", WithLe32(good, 16, 0xFFFFFF00), "music", std::nullopt},
      {"sample headers shorter than the mode word", short_headers, "music", std::nullopt},
      {"a data section beyond the file", WithLe32(good, 20, 0xFFFFFF00), "music", std::nullopt},
      {"no bank", std::string(5000, 'F'), "music", std::nullopt},
      {"an empty file", "", "music", std::nullopt},
  };
}

TEST(TitleMusicContainerTest, BanksDamagedOrUnusual) {
  for (const BankCase& c : BankCases()) {
    const std::optional<XmaTrack> track = FromBanks(c.bytes, c.wanted);
    ASSERT_EQ(track.has_value(), c.expected.has_value()) << c.name;
    if (track) {
      EXPECT_EQ(track->channels, c.expected->channels) << c.name;
      EXPECT_EQ(track->sample_rate, c.expected->sample_rate) << c.name;
      EXPECT_EQ(track->samples, c.expected->samples) << c.name;
      EXPECT_EQ(track->data, Bytes(DemoXmaData())) << c.name;
    }
  }
}

// The scan reads the file in 4 MiB windows; a magic across the boundary is seen.
TEST(TitleMusicContainerTest, ABankAcrossTheFourMebibyteBoundaryIsFound) {
  const std::string bank = SoundBankBytes(BankOf({Sample("music")}));
  // 4194302 zeros come first, so the magic's first two bytes end one window and the rest open the
  // next. Windows that neither overlapped nor carried bytes over would each see a part of it.
  const std::string bytes = std::string(4 * 1024 * 1024 - 2, '\0') + bank;
  const std::optional<XmaTrack> track = FromBanks(bytes, "music");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->data, Bytes(DemoXmaData()));
}

}  // namespace
