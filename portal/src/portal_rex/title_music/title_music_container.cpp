/*
 * Finds one XMA2 track in a game audio container and returns it with a 34-byte little-endian
 * format block, whichever layout it came from. A ".pck" package is searched by numeric id through
 * its header tables, and the RIFX file found there is walked chunk by chunk; other files are
 * scanned for FSB5 banks whose first sample bears the wanted name. Reads seek to absolute offsets,
 * so no step depends on where an earlier one left the stream. The integer readers do no bounds
 * check, so their callers test sizes first.
 */
#include "portal_rex/title_music/title_music_container.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

#include "portal/path_names.h"
#include "portal/small_file.h"

namespace brightkins {
namespace {

constexpr std::uint64_t kMaxPackageHeader = 0x4000000;
constexpr std::uint64_t kMaxPackageFile = 0x20000000;
constexpr std::uint16_t kXma2FormatTag = 0x0166;
constexpr std::size_t kFormatBlockSize = 34;
constexpr std::uint64_t kScanStep = 4 * 1024 * 1024;
// The four extra bytes keep a tag that straddles a step boundary whole in one window.
constexpr std::uint64_t kScanWindow = kScanStep + 4;
constexpr std::uint32_t kMaxBankSamples = 100'000;
constexpr std::uint32_t kXmaCoding = 10;
constexpr std::array<std::int32_t, 11> kBankRates = {4000,  8000,  11000, 11025, 16000, 22050,
                                                     24000, 32000, 44100, 48000, 96000};
constexpr std::array<std::int32_t, 4> kBankChannels = {1, 2, 6, 8};
// Indexed by channel count: 2 gives 0x3, 6 gives 0x3F.
constexpr std::array<std::uint32_t, 9> kChannelMasks = {0,    0x4,  0x3,   0x7,  0x33,
                                                        0x37, 0x3F, 0x13F, 0x63F};

using Bytes = std::vector<std::uint8_t>;

std::uint16_t Be16(const Bytes& bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t Be32(const Bytes& bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::uint64_t Be64(const Bytes& bytes, std::uint64_t at) {
  return static_cast<std::uint64_t>(Be32(bytes, at)) << 32 | Be32(bytes, at + 4);
}

std::uint32_t Le32(const Bytes& bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(bytes[at + 3]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 8 | bytes[at];
}

std::uint64_t Le64(const Bytes& bytes, std::uint64_t at) {
  return static_cast<std::uint64_t>(Le32(bytes, at + 4)) << 32 | Le32(bytes, at);
}

bool HasTag(const Bytes& bytes, std::uint64_t at, const char (&tag)[5]) {
  return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

std::uint64_t StreamLength(std::istream& in) {
  // An earlier short read may have left the fail bit set, and then seekg would not move and tellg
  // would return -1.
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

// Reads up to size bytes at offset; what arrived is the vector's size.
void ReadSome(std::istream& in, std::uint64_t offset, std::uint64_t size, Bytes& out) {
  const std::uint64_t length = StreamLength(in);
  // An offset at or past the end gives an empty buffer, which is how the bank scan learns that it
  // is done.
  out.resize(offset >= length ? 0 : std::min(size, length - offset));
  if (out.empty()) {
    return;
  }
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
}

// Empty text means id 0. The whole text must be one decimal number that fits 64 bits: "12a" gives
// nullopt because parsing stops before the end.
std::optional<std::uint64_t> ParseFileId(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return id;
}

struct PackageFile {
  std::uint64_t position = 0;
  std::uint64_t size = 0;
};

// A table of the header (offsets relative to the header buffer, which starts
// at file offset 8): a count, then entries of 20 or 24 bytes; other sizes hold
// nothing this reader understands.
bool FindInTable(const Bytes& header, std::uint64_t table, std::uint64_t table_size,
                 std::uint64_t id, PackageFile& found) {
  const std::uint32_t count = Be32(header, table);
  if (count == 0) {
    return false;
  }
  // The entry size follows from the table size: 100 entries in 2,004 bytes give 20. Rounding down
  // means count entries fit in the table. Callers ensure table_size is at least 4, or the
  // subtraction would wrap.
  const std::uint64_t entry_size = (table_size - 4) / count;
  if (entry_size != 20 && entry_size != 24) {
    return false;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = table + 4 + i * entry_size;
    const std::uint64_t file_size =
        entry_size == 20 ? Be32(header, entry + 8) : Be64(header, entry + 8);
    // The 24-byte entry has an 8-byte size, which moves the start block from byte 12 to byte 16;
    // counting back from the entry's end covers both.
    const std::uint64_t start_block = Be32(header, entry + entry_size - 8);
    if (Be32(header, entry) == id && file_size != 0) {
      // The position is a block number times the block size at byte 4: block 3 of 2,048 bytes is
      // 6,144. The product is taken in 64 bits so that it cannot wrap.
      found = {static_cast<std::uint64_t>(Be32(header, entry + 4)) * start_block, file_size};
      return true;
    }
  }
  return false;
}

std::optional<PackageFile> FindPackageFile(std::istream& package, std::uint64_t id) {
  Bytes start;
  if (!ReadExact(package, 0, 28, start) || !HasTag(start, 0, "AKPK")) {
    return std::nullopt;
  }
  const std::uint64_t header_size = Be32(start, 4);
  if (header_size > kMaxPackageHeader || Be32(start, 8) != 1) {
    return std::nullopt;
  }
  Bytes header;
  if (!ReadExact(package, 8, header_size, header)) {
    return std::nullopt;
  }
  const std::uint64_t languages = Be32(start, 12);
  const std::uint64_t banks = Be32(start, 16);
  const std::uint64_t streamed = Be32(start, 20);
  // The sizes were widened to 64 bits, so their sum cannot wrap past this test. The 16 covers the
  // four words at the front of the buffer, from the version to the streamed table's size.
  if (banks < 4 || languages + banks + 16 > header_size) {
    return std::nullopt;
  }
  PackageFile found;
  // The bank table wins when both tables hold the id; the streamed table's bounds are tested after
  // this search fails.
  if (FindInTable(header, 16 + languages, banks, id, found)) {
    return found;
  }
  if (streamed < 4 || languages + banks + 16 + streamed > header_size) {
    return std::nullopt;
  }
  if (FindInTable(header, 16 + languages + banks, streamed, id, found)) {
    return found;
  }
  return std::nullopt;
}

// Needs 52 readable bytes from at. Bytes 18 to 51 are copied with each number swapped to
// little-endian: 2 + 7 * 4 + 1 + 1 + 2 = 34 bytes.
void AppendFormatBlock(const Bytes& fmt, std::uint64_t at, std::vector<std::uint8_t>& block) {
  PutLe16(block, Be16(fmt, at + 18));
  for (std::uint64_t field = at + 20; field < at + 48; field += 4) {
    PutLe32(block, Be32(fmt, field));
  }
  block.push_back(fmt[at + 48]);
  block.push_back(fmt[at + 49]);
  PutLe16(block, Be16(fmt, at + 50));
}

std::optional<XmaTrack> ReadRifxTrack(const Bytes& file) {
  if (file.size() < 20) {
    return std::nullopt;
  }
  XmaTrack track;
  std::uint64_t position = 12;
  while (position + 8 <= file.size()) {
    const std::uint64_t size = Be32(file, position + 4);
    // A chunk that claims more than the file holds ends the walk; chunks read before it still
    // count.
    if (position + 8 + size > file.size()) {
      break;
    }
    const std::uint64_t data = position + 8;
    if (HasTag(file, position, "fmt ") && size >= 52 && Be16(file, data) == kXma2FormatTag) {
      track.channels = Be16(file, data + 2);
      track.sample_rate = static_cast<std::int32_t>(Be32(file, data + 4));
      AppendFormatBlock(file, data, track.format_block);
      // With a play length, the count runs to the end of the played part: start 1,000 and length
      // 5,000 give 6,000.
      const std::uint64_t play_length = Be32(file, data + 36);
      track.samples =
          play_length != 0 ? Be32(file, data + 32) + play_length : Be32(file, data + 24);
    } else if (HasTag(file, position, "data")) {
      track.data.assign(file.begin() + static_cast<std::ptrdiff_t>(data),
                        file.begin() + static_cast<std::ptrdiff_t>(data + size));
    }
    // Chunks are padded to even length: after a 5-byte chunk, one byte that its size does not
    // count is skipped.
    position = data + size + (size & 1);
  }
  // A second format chunk would have grown the block to 68 bytes, so it is refused here like a
  // missing one.
  if (track.channels == 0 || track.format_block.size() != kFormatBlockSize || track.data.empty()) {
    return std::nullopt;
  }
  return track;
}

struct BankHeader {
  std::uint64_t fixed = 0;  // F
  std::uint64_t sample_headers = 0;
  std::uint64_t names = 0;
  std::uint64_t data = 0;
  std::uint32_t samples = 0;
};

std::optional<BankHeader> ReadBankHeader(std::istream& in, std::uint64_t at) {
  Bytes head;
  if (!ReadExact(in, at, 64, head)) {
    return std::nullopt;
  }
  const std::uint32_t version = Le32(head, 4);
  BankHeader bank{.fixed = version == 1 ? 60u : 64u,
                  .sample_headers = Le32(head, 12),
                  .names = Le32(head, 16),
                  .data = Le32(head, 20),
                  .samples = Le32(head, 8)};
  if (version > 1 || bank.samples < 1 || bank.samples > kMaxBankSamples || bank.names == 0 ||
      Le32(head, 24) != kXmaCoding) {
    return std::nullopt;
  }
  return bank;
}

// headers must end with the name table. That table's first word is the first name's offset within
// it; the name runs to a zero byte or, without one, to the buffer's end.
bool FirstNameIs(const Bytes& headers, const BankHeader& bank, std::string_view name) {
  const std::uint64_t table = bank.fixed + bank.sample_headers;
  if (bank.names < 4) {
    return false;
  }
  const std::uint64_t offset = Le32(headers, table);
  if (offset >= bank.names) {
    return false;
  }
  const auto begin = headers.begin() + static_cast<std::ptrdiff_t>(table + offset);
  const auto end = std::find(begin, headers.end(), std::uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(&*begin),
                          static_cast<std::size_t>(end - begin)) == name;
}

std::uint32_t DataOffset(std::uint64_t mode) {
  // A 27-bit field in units of 32 bytes: 3 means offset 96, and the largest value still fits 32
  // bits after the multiplication.
  return static_cast<std::uint32_t>((mode >> 7) & 0x7FFFFFF) * 32;
}

// start counts from the bank's data area; next_header is where a second sample's mode word would
// begin.
struct BankSample {
  XmaTrack track;
  std::uint32_t start = 0;
  std::uint64_t next_header = 0;
};

// The first sample header: the mode word, then its extra chunks while their
// data starts at or before the name table.
std::optional<BankSample> ParseFirstSample(const Bytes& headers, const BankHeader& bank) {
  const std::uint64_t table = bank.fixed + bank.sample_headers;
  // The mode word must lie within the sample headers, not run into the names.
  if (bank.fixed + 8 > table || table > headers.size()) {
    return std::nullopt;
  }
  const std::uint64_t mode = Le64(headers, bank.fixed);
  BankSample sample;
  // From the low bit up, the mode word holds a more-chunks flag, 4 bits of rate index, 2 of
  // channel index, 27 of data offset and 30 of sample count. A low byte of 0x31 means chunks
  // follow, index 8 (44100 Hz) and index 1 (2 channels). Rate indexes above 10 use the last entry.
  sample.track.sample_rate = kBankRates[std::min<std::uint64_t>((mode >> 1) & 0xF, 10)];
  sample.track.channels = kBankChannels[(mode >> 5) & 0x3];
  sample.track.samples = mode >> 34;
  sample.start = DataOffset(mode);
  std::uint64_t position = bank.fixed + 8;
  bool more = (mode & 1) != 0;
  while (more && position + 4 <= table) {
    const std::uint32_t chunk = Le32(headers, position);
    const std::uint64_t size = (chunk >> 1) & 0xFFFFFF;
    const std::uint32_t type = chunk >> 25;
    const std::uint64_t data = position + 4;
    // No chunk type uses more than eight bytes of its data, so a longer chunk need not lie wholly
    // in the buffer.
    const bool readable = data + std::min<std::uint64_t>(size, 8) <= headers.size();
    if (readable && type == 1 && size >= 1) {
      sample.track.channels = headers[data];
    } else if (readable && type == 2 && size >= 4) {
      sample.track.sample_rate = static_cast<std::int32_t>(Le32(headers, data));
    } else if (readable && type == 3 && size >= 8) {
      const std::uint64_t loop_end = Le32(headers, data + 4);
      if (loop_end != 0) {
        // loop_end is an inclusive index, hence the + 1: 100,000 samples with a loop end of 79,999
        // become 80,000.
        sample.track.samples = std::min(sample.track.samples, loop_end + 1);
      }
    }
    more = (chunk & 1) != 0;
    position = data + size;
  }
  sample.next_header = position;
  return sample;
}

std::uint32_t ChannelMask(std::int32_t channels) {
  return channels >= 0 && channels < static_cast<std::int32_t>(kChannelMasks.size())
             ? kChannelMasks[static_cast<std::size_t>(channels)]
             : 0;
}

// Writes the same field order and widths as AppendFormatBlock, so a decoder meets one layout. Call
// it after track.data is filled, because the last field comes from its size.
void BuildBankFormatBlock(XmaTrack& track) {
  std::vector<std::uint8_t>& block = track.format_block;
  PutLe16(block, static_cast<std::uint32_t>((track.channels + 1) / 2));
  PutLe32(block, ChannelMask(track.channels));
  PutLe32(block, static_cast<std::uint32_t>(track.samples));
  PutLe32(block, 0x8000);
  for (int field = 0; field < 4; ++field) {
    PutLe32(block, 0);
  }
  block.push_back(0);
  block.push_back(4);
  // The data length in units of 0x8000 bytes, rounded up: 32,769 bytes give 2.
  PutLe16(block, static_cast<std::uint32_t>((track.data.size() + 0x7FFF) >> 15));
}

// kNoMatch lets the scan try the next tag; kEndScan stops it, because the name was found but its
// data could not be read.
enum class BankResult { kTrack, kNoMatch, kEndScan };

BankResult TryBank(std::istream& in, std::uint64_t at, std::string_view name, XmaTrack& out) {
  const std::optional<BankHeader> bank = ReadBankHeader(in, at);
  if (!bank) {
    return BankResult::kNoMatch;
  }
  const std::uint64_t table = bank->fixed + bank->sample_headers;
  Bytes headers;
  if (!ReadExact(in, at, table + bank->names, headers) || !FirstNameIs(headers, *bank, name)) {
    return BankResult::kNoMatch;
  }
  std::optional<BankSample> sample = ParseFirstSample(headers, *bank);
  if (!sample) {
    return BankResult::kNoMatch;
  }
  std::uint32_t end = static_cast<std::uint32_t>(bank->data);
  // The first sample ends where the second starts. With one sample, or no room for a second mode
  // word, it ends with the bank's data.
  if (bank->samples >= 2 && sample->next_header + 8 <= table) {
    end = DataOffset(Le64(headers, sample->next_header));
  }
  if (end <= sample->start || !ReadExact(in, at + table + bank->names + sample->start,
                                         end - sample->start, sample->track.data)) {
    return BankResult::kEndScan;
  }
  BuildBankFormatBlock(sample->track);
  out = std::move(sample->track);
  return BankResult::kTrack;
}

}  // namespace

bool ReadExact(std::istream& in, std::uint64_t offset, std::uint64_t size, Bytes& out) {
  const std::uint64_t length = StreamLength(in);
  // Testing offset first keeps the subtraction from wrapping. Both tests come before the resize,
  // so a corrupt size cannot ask for more memory than the stream is long.
  if (offset > length || size > length - offset) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  return static_cast<std::uint64_t>(in.gcount()) == size;
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutLe16(out, value);
  PutLe16(out, value >> 16);
}

std::optional<XmaTrack> ReadPackageTrack(std::istream& package, std::string_view file_id) {
  const std::optional<std::uint64_t> id = ParseFileId(file_id);
  if (!id) {
    return std::nullopt;
  }
  const std::optional<PackageFile> file = FindPackageFile(package, *id);
  if (!file || file->size > kMaxPackageFile) {
    return std::nullopt;
  }
  Bytes bytes;
  if (!ReadExact(package, file->position, file->size, bytes) || bytes.size() < 12 ||
      !HasTag(bytes, 0, "RIFX")) {
    return std::nullopt;
  }
  return ReadRifxTrack(bytes);
}

std::optional<XmaTrack> ScanBanksForTrack(std::istream& container, std::string_view name) {
  Bytes window;
  for (std::uint64_t start = 0;; start += kScanStep) {
    ReadSome(container, start, kScanWindow, window);
    if (window.size() < 4) {
      return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(window.data()), window.size());
    // A hit at kScanStep or later is left to the next window, which starts there, so no tag is
    // tried twice.
    for (std::size_t hit = text.find("FSB5"); hit != std::string_view::npos && hit < kScanStep;
         hit = text.find("FSB5", hit + 1)) {
      XmaTrack track;
      switch (TryBank(container, start + hit, name, track)) {
        case BankResult::kTrack:
          return track;
        case BankResult::kEndScan:
          return std::nullopt;
        // The four letters can occur by chance in other data, or the bank's first sample has
        // another name; the search resumes one byte on.
        case BankResult::kNoMatch:
          break;
      }
    }
  }
}

std::optional<XmaTrack> FindXmaTrack(const std::filesystem::path& game_folder,
                                     const TitleMusicSource& source) {
  const std::filesystem::path path = game_folder / PathFromUtf8(source.package);
  // A pipe in the package's place would block the open below for good.
  if (!portal::IsRegularFile(path)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // The comparison is case-sensitive: any other extension, ".PCK" included, goes to the bank scan.
  if (path.extension() == ".pck") {
    return ReadPackageTrack(in, source.track);
  }
  return ScanBanksForTrack(in, source.track);
}

}  // namespace brightkins
