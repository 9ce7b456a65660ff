// The demo default.xex, whose SHA-256 the build pins by default.
#include <cstdint>

#include "demo_game.h"

namespace dawn::demo {
namespace {

constexpr std::size_t kDemoXexSize = 8192;

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::string DemoXexBytes() {
  // A XEX2-shaped header naming the demo title, then filler from a fixed
  // linear congruential sequence so the file has the bulk of a real image.
  std::string bytes = "XEX2";
  AppendBigEndian32(bytes, 0x00000001);  // module flags: title
  AppendBigEndian32(bytes, 0x00001000);  // image data offset
  AppendBigEndian32(bytes, 0x00000000);  // reserved
  bytes += "Brightkins: Dawnrise demo title for dawnrecomp";
  std::uint32_t seed = 0x0DA3E5u;
  while (bytes.size() < kDemoXexSize) {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

}  // namespace dawn::demo
