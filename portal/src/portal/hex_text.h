#pragma once

// Bytes as pairs of lower-case hexadecimal digits separated by single blanks,
// the form the figure-research log lines use.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brightkins::portal {

inline std::string HexText(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace brightkins::portal
