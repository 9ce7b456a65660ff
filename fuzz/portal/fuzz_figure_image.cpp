// A figure file's 1024 bytes are outside input: every reader of the image must
// cope with any content, and what it hands on must stay well formed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portal/brightkin_catalog.h"
#include "portal/figure_dump.h"
#include "portal/figure_stats.h"
#include "portal/trap_contents.h"

namespace {

bool IsValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    // 0x80 to 0xBF cannot lead a character and 0xC0 or 0xC1 would be overlong; the length test
    // keeps text[i + k] in bounds below.
    if ((byte >= 0x80 && byte < 0xC2) || byte > 0xF4 || i + length > text.size()) {
      return false;
    }
    // Keeps the lead byte's payload bits: for 0xE2, length 3, the mask is 0x0F and leaves 2.
    char32_t code_point = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Surrogates are refused, and a lead of 0xF4 can still go too high: F4 90 80 80 gives
    // 0x110000.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brightkins::portal;
  FigureDump dump{};
  // A short input leaves zeros at the end of the dump; bytes beyond its size are ignored.
  std::memcpy(dump.data(), data, size < dump.size() ? size : dump.size());

  if (const auto stats = ReadFigureStats(dump)) {
    // A zero xp_next_level lifts the upper bound; otherwise xp must stay below it.
    if (!IsValidUtf8(stats->nickname) || stats->level < 1 || stats->level > 20 ||
        stats->xp < stats->xp_level_start ||
        (stats->xp_next_level != 0 && stats->xp >= stats->xp_next_level)) {
      std::abort();
    }
  }
  // A villain_id of 0 must come without a variant.
  if (const auto hold = TrapContents(dump); hold && hold->villain_id == 0 && hold->variant) {
    std::abort();
  }
  const std::string name = FigureDisplayName(dump);
  if (!IsValidUtf8(name)) {
    std::abort();
  }
  return 0;
}
