/*
 * Writes archive files from textures: TexturePackage lays out one texture with its header,
 * ArchiveContents strings packages together, ZlibStream compresses the result and StrmArchive adds
 * the file head. The compressor is a small greedy one that emits a single fixed-code deflate block
 * through BitWriter. Offsets and sizes in a package are computed from the bytes laid down before
 * them, so the order of the appends is part of the format.
 */
#include "strm_archive_writer.h"

#include <array>

namespace dawn::demo {
namespace {

// The furthest back a deflate distance can reach; an older match could not be expressed by the
// distance table below.
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::uint32_t kHashBits = 15;

// Smallest length for each length code, with the count of extra bits in the table after it. Both
// tables share one index, and ascending order is what the search in BackReference relies on.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Packs bits into bytes from the lowest bit up. Finish pads the last byte with zero bits and moves
// the buffer out, so it is the last call on a writer.
class BitWriter {
 public:
  // Plain fields go in lowest bit first.
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Bit((value >> i) & 1);
    }
  }
  // Huffman codes go in highest bit first.
  void Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) {
      Bit((code >> i) & 1);
    }
  }
  std::string Finish() {
    if (used_ > 0) {
      out_.push_back(static_cast<char>(pending_));
    }
    return std::move(out_);
  }

 private:
  void Bit(std::uint32_t bit) {
    pending_ |= bit << used_;
    if (++used_ == 8) {
      out_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint32_t pending_ = 0;
  int used_ = 0;
};

// Maps a symbol to its fixed code, whose length depends on the range. The letter A, 65, becomes
// 0x71 in 8 bits, while the end mark 256 is seven zero bits.
void FixedSymbol(BitWriter& writer, std::uint32_t symbol) {
  if (symbol < 144) {
    writer.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    writer.Code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    writer.Code(symbol - 256, 7);
  } else {
    writer.Code(0xC0 + symbol - 280, 8);
  }
}

// Picks the largest base that does not exceed the value and sends the rest as extra bits. Length
// 20 gives base 19, symbol 269 and a 1 in two bits; distance 100 gives base 97, code 13 and a 3 in
// five bits. The searches have no lower stop, so length must be at least 3 and distance at least
// 1.
void BackReference(BitWriter& writer, std::size_t length, std::size_t distance) {
  std::size_t code = kLengthBase.size() - 1;
  while (kLengthBase[code] > length) {
    --code;
  }
  FixedSymbol(writer, static_cast<std::uint32_t>(257 + code));
  writer.Bits(static_cast<std::uint32_t>(length - kLengthBase[code]), kLengthExtra[code]);
  std::size_t distance_code = kDistanceBase.size() - 1;
  while (kDistanceBase[distance_code] > distance) {
    --distance_code;
  }
  writer.Code(static_cast<std::uint32_t>(distance_code), 5);
  writer.Bits(static_cast<std::uint32_t>(distance - kDistanceBase[distance_code]),
              kDistanceExtra[distance_code]);
}

// Reads three bytes, which the caller must have available, and keeps the top 15 bits of the
// product as a table slot. Different bytes can share a slot, so a hit is a candidate until the
// bytes are compared.
std::uint32_t Hash3(const unsigned char* bytes) {
  const std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
  return (value * 2654435761u) >> (32 - kHashBits);
}

// Both sums are reduced at each byte, so they stay far from overflow. A single byte 97 gives 98
// for both, hence 0x00620062; empty input gives 1.
std::uint32_t Adler32(std::string_view bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : bytes) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::string ZlibStream(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  // The latest position seen for each hash, or -1 for none. Only positions where a literal or
  // match starts are entered, not those a match skips over.
  std::vector<std::int64_t> recent(std::size_t{1} << kHashBits, -1);
  BitWriter writer;
  writer.Bits(1, 1);  // the last block
  writer.Bits(1, 2);  // with the fixed codes
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = 0;
    std::size_t distance = 0;
    if (at + kMinMatch <= size) {
      const std::uint32_t hash = Hash3(data + at);
      // The old entry must be read before the current position replaces it, or the search would
      // match the position with itself.
      const std::int64_t earlier = recent[hash];
      recent[hash] = static_cast<std::int64_t>(at);
      if (earlier >= 0 && at - static_cast<std::size_t>(earlier) <= kWindow) {
        const std::size_t from = static_cast<std::size_t>(earlier);
        // The source may run into the bytes being matched, which deflate allows. For "aaaaa" the
        // first byte goes out as a literal, then one reference of length 4 at distance 1 covers
        // the rest.
        while (length < kMaxMatch && at + length < size &&
               data[from + length] == data[at + length]) {
          ++length;
        }
        distance = at - from;
      }
    }
    // A hash collision or an entry outside the window leaves length below three, and the byte goes
    // out as a literal.
    if (length >= kMinMatch) {
      BackReference(writer, length, distance);
      at += length;
    } else {
      FixedSymbol(writer, data[at]);
      ++at;
    }
  }
  // The end mark is needed even for empty input, as a reader stops the block on it. The checksum
  // then follows on a byte boundary and covers the uncompressed bytes.
  FixedSymbol(writer, 256);
  std::string stream = "\x78\x01";
  stream += writer.Finish();
  AppendBigEndian32(stream, Adler32(bytes));
  return stream;
}

std::string TexturePackage(const TexturePackageSpec& spec) {
  std::string body = "APKF";
  body.append(8, '\0');  // version and flags, not read by the program
  body.push_back('\0');
  body += spec.name;
  body.append(3, '\0');
  body += "GMI";
  body.append(5, '\0');
  // Offsets count from "APKF", not from the size field added at the end. The tag and its four
  // numbers take 20 bytes and the texture header 32, so with a five-letter name the tag sits at 29
  // and the data at 81.
  const std::size_t data_tag = body.size();
  const std::size_t header = data_tag + 20;
  const std::size_t data_offset = header + 32;
  body += "SYHP";
  AppendBigEndian32(body, 0);
  AppendBigEndian32(body, static_cast<std::uint32_t>(data_offset));
  AppendBigEndian32(body, 0);
  AppendBigEndian32(body, static_cast<std::uint32_t>(spec.data.size()));
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion would stop.
  body += std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8);
  // The fetch constant: dword 0 carries the tiled bit, the low byte of dword 1
  // the format, dword 2 the size.
  AppendBigEndian32(body, spec.tiled ? 0x80000002u : 0x00000002u);
  AppendBigEndian32(body, 0x00000040u | static_cast<std::uint32_t>(18 + spec.format));
  // Width and height are stored less one in 13 bits each, so 250 by 218 is kept as 249 and 217,
  // and 8192 is the largest side that fits.
  AppendBigEndian32(body, static_cast<std::uint32_t>((spec.width - 1) & 0x1FFF) |
                              (static_cast<std::uint32_t>((spec.height - 1) & 0x1FFF) << 13));
  AppendBigEndian32(body, 0);
  AppendBigEndian32(body, 0);
  AppendBigEndian32(body, 0);
  body.append(spec.data.begin(), spec.data.end());
  std::string package;
  AppendBigEndian32(package, static_cast<std::uint32_t>(body.size()));
  return package + body;
}

// Puts 16 bytes ahead of the packages and 12 zero bytes behind each, so packages do not touch one
// another.
std::string ArchiveContents(const std::vector<std::string>& packages) {
  std::string contents = "demo archive";
  contents.append(4, '\0');
  for (const std::string& package : packages) {
    contents += package;
    contents.append(12, '\0');
  }
  return contents;
}

std::string StrmArchive(std::string_view zlib_stream) {
  std::string file = "strm";
  AppendBigEndian32(file, 1);
  AppendBigEndian32(file, 0);
  AppendBigEndian32(file, 0);
  AppendBigEndian32(file, 0);
  file += zlib_stream;
  return file;
}

}  // namespace dawn::demo
