#include "portal/jpeg_tables.h"

#include <cstddef>
#include <string>

namespace brightkins::portal {
namespace {

constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kProgressiveFrame = 0xC2;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::size_t kCodeLengths = 16;
constexpr std::size_t kMaxCodes = 256;

using Bytes = std::span<const std::uint8_t>;

// Markers that stand alone, without a length: TEM and the restart markers.
bool StandsAlone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// One table: its class and number byte, 16 counts, then the symbols. The
// decoder reads a table whole even where its segment ends sooner, so a table
// that runs past its segment is refused too.
std::optional<std::string> TableProblem(Bytes table, std::size_t& size) {
  constexpr const char* kCutShort = "a Huffman table runs past its segment";
  if (table.size() < 1 + kCodeLengths) {
    return kCutShort;
  }
  std::size_t codes = 0;
  std::uint32_t next_code = 0;
  for (std::size_t length = 1; length <= kCodeLengths; ++length) {
    const std::uint8_t count = table[length];
    codes += count;
    next_code += count;
    if (next_code > (1U << length)) {
      return "a Huffman table has more codes of " + std::to_string(length) +
             " bits than there is room for";
    }
    next_code <<= 1;
  }
  if (codes > kMaxCodes) {
    return "a Huffman table holds " + std::to_string(codes) + " codes, more than 256";
  }
  size = 1 + kCodeLengths + codes;
  if (size > table.size()) {
    return kCutShort;
  }
  return std::nullopt;
}

// Bit 4 x class + number of each table defined so far (class 0 DC, 1 AC).
using DefinedTables = std::uint8_t;

std::uint8_t TableBit(unsigned table_class, unsigned number) {
  return static_cast<std::uint8_t>(1U << (table_class * 4 + number));
}

std::optional<std::string> TablesProblem(Bytes segment, DefinedTables& defined) {
  while (!segment.empty()) {
    std::size_t size = 0;
    if (std::optional<std::string> problem = TableProblem(segment, size)) {
      return problem;
    }
    const unsigned table_class = segment[0] >> 4;
    const unsigned number = segment[0] & 0x0F;
    if (table_class <= 1 && number <= 3) {
      defined |= TableBit(table_class, number);
    }
    segment = segment.subspan(size);
  }
  return std::nullopt;
}

// The decoder reads a table no segment defined as whatever its memory holds:
// a scan may use only tables defined before it.
std::optional<std::string> ScanProblem(Bytes segment, DefinedTables defined, bool progressive) {
  if (segment.empty()) {
    return std::nullopt;
  }
  const std::size_t components = segment[0];
  if (segment.size() < 1 + 2 * components + 3) {
    return std::nullopt;  // the decoder refuses the scan by itself
  }
  const std::uint8_t first = segment[1 + 2 * components];
  const std::uint8_t last = segment[2 + 2 * components];
  const std::uint8_t high_bit = segment[3 + 2 * components] >> 4;
  const bool needs_dc = !progressive || (first == 0 && high_bit == 0);
  const bool needs_ac = !progressive || last > 0;
  for (std::size_t i = 0; i < components; ++i) {
    const unsigned dc = segment[2 + 2 * i] >> 4;
    const unsigned ac = segment[2 + 2 * i] & 0x0F;
    if (dc > 3 || ac > 3) {
      return std::nullopt;  // refused by the decoder too
    }
    if ((needs_dc && (defined & TableBit(0, dc)) == 0) ||
        (needs_ac && (defined & TableBit(1, ac)) == 0)) {
      return "a scan uses a Huffman table the file does not define before it";
    }
  }
  return std::nullopt;
}

// The offset of the next marker after a scan's coded data: a 0xFF, with any
// further 0xFF fill bytes, that is neither a stuffed zero nor a restart marker.
// The decoder reads 0xFF 0xFF 0x00 as a stuffed byte too.
std::size_t SkipCodedData(Bytes bytes, std::size_t at) {
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) {
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    while (next < bytes.size() && bytes[next] == 0xFF) {
      ++next;
    }
    if (next >= bytes.size()) {
      return bytes.size();
    }
    if (bytes[next] != 0 && !StandsAlone(bytes[next])) {
      return at;
    }
    at = next + 1;
  }
  return bytes.size();
}

}  // namespace

std::optional<std::string> JpegHuffmanTableProblem(Bytes bytes) {
  // The decoder takes fill bytes before the start marker as well.
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0xFF) {
    ++at;
  }
  if (at == 0 || at >= bytes.size() || bytes[at] != kStartOfImage) {
    return std::nullopt;
  }
  ++at;
  DefinedTables defined = 0;
  bool progressive = false;
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) {
      ++at;  // the decoder, too, passes over bytes that are no marker
      continue;
    }
    while (at < bytes.size() && bytes[at] == 0xFF) {
      ++at;  // fill bytes
    }
    if (at >= bytes.size()) {
      break;
    }
    const std::uint8_t marker = bytes[at++];
    if (marker == kEndOfImage) {
      break;
    }
    if (StandsAlone(marker)) {
      continue;
    }
    if (at + 2 > bytes.size()) {
      break;
    }
    const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
    // The decoder reads a table segment cut off by the file's end on, as zeros.
    if (marker == kDefineHuffmanTables && at + length > bytes.size()) {
      return "a Huffman table segment runs past the end of the file";
    }
    if (length < 2 || at + length > bytes.size()) {
      break;
    }
    const Bytes segment = bytes.subspan(at + 2, length - 2);
    std::optional<std::string> problem;
    if (marker == kDefineHuffmanTables) {
      problem = TablesProblem(segment, defined);
    } else if (marker == kStartOfScan) {
      problem = ScanProblem(segment, defined, progressive);
    }
    if (problem) {
      return problem;
    }
    progressive = progressive || marker == kProgressiveFrame;
    at += length;
    if (marker == kStartOfScan) {
      at = SkipCodedData(bytes, at);
    }
  }
  return std::nullopt;
}

}  // namespace brightkins::portal
