#pragma once

// The portal speaker's 32 kbit/s ADPCM decoder (G.721): turns the game's 4-bit
// codes into signed 16-bit samples at 8,000 Hz. The state is a plain value, so a
// decoder can be copied to try a stream from a known point.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brightkins::portal {

class G721Decoder {
 public:
  G721Decoder() { Reset(); }

  // Back to the initial state of the recommendation's reset.
  void Reset();

  // Appends two samples per byte: first that of its low four bits, then that of
  // its high four bits.
  void DecodeBytes(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& samples);

  // One 4-bit code (the low four bits of `code`) to one sample.
  std::int16_t DecodeCode(std::uint8_t code);

 private:
  // The recommendation's floating form of a delayed value: sign, 4-bit exponent,
  // 6-bit mantissa. {0, 0, 32} is zero.
  struct Float11 {
    std::uint8_t sign = 0;
    std::uint8_t exponent = 0;
    std::uint8_t mantissa = 32;
  };

  static Float11 ToFloatSignMagnitude(int sign, int magnitude);
  static Float11 ToFloatTwosComplement(int value);
  static int FloatMultiply(int coefficient, Float11 delayed);

  int ScaleFactor() const;
  // Updates the predictor, the scale factors and the speed control after one code.
  void Adapt(int magnitude, int sign, int dq_magnitude, int partial_sign, bool partial_zero,
             int scale, bool transition);

  int yl_ = 0;  // slow scale factor, 19 bits
  int yu_ = 0;  // fast scale factor, 13 bits
  int dms_ = 0;
  int dml_ = 0;
  int ap_ = 0;                   // speed control, 10 bits
  std::array<int, 2> a_{};       // pole coefficients, 16-bit two's complement
  std::array<int, 6> b_{};       // zero coefficients, 16-bit two's complement
  std::array<int, 2> pk_{};      // signs of the last two partial signals (1 negative)
  std::array<Float11, 6> dq_{};  // last six quantized differences
  std::array<Float11, 2> sr_{};  // last two reconstructed signals
  bool td_ = false;              // tone detected
};

}  // namespace brightkins::portal
