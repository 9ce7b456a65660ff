// One game text, read as a hat's text and made plain as an upgrade's, in both
// menu languages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/hat_data.h"
#include "game/upgrade_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dawnrecomp::ParseHatText(text);
  dawnrecomp::PlainText(text, false);
  dawnrecomp::PlainText(text, true);
  return 0;
}
