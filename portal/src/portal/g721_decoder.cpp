/*
 * Rebuilds samples by adding a dequantized difference to a prediction, then adapts both the
 * predictor and the step size to the result. DecodeBytes feeds codes in stream order to
 * DecodeCode, which takes the step size from ScaleFactor, predicts from delayed values and hands
 * the outcome to Adapt. The state left by one code shapes the next, so codes cannot be skipped or
 * reordered, and an unrelated stream needs Reset first. The shifts and truncations are part of the
 * decoded result; rewriting them as rounded arithmetic would make it drift from the encoder's.
 */
#include "portal/g721_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace brightkins::portal {
namespace {

// Tables indexed by the code's magnitude (0 to 7): the inverse quantizer's log
// magnitudes (in 1/128 of log2), the scale-factor multipliers and the
// speed-control function.
constexpr std::array<int, 8> kLogMagnitude = {-2048, 4, 135, 213, 273, 323, 373, 425};
constexpr std::array<int, 8> kScaleMultiplier = {-12, 18, 41, 64, 112, 198, 355, 1122};
constexpr std::array<int, 8> kSpeedFunction = {0, 0, 0, 1, 1, 1, 3, 7};

// The slow scale carries six more fraction bits than the fast one: 34816 is 544 << 6, so both
// start equal.
constexpr int kInitialSlowScale = 34816;
constexpr int kInitialFastScale = 544;

// The value of the low 16 bits as a two's complement number: the
// recommendation's 16-bit sums wrap.
int Wrap16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

int BitLength(int magnitude) {
  return std::bit_width(static_cast<unsigned>(magnitude));
}

}  // namespace

void G721Decoder::Reset() {
  yl_ = kInitialSlowScale;
  yu_ = kInitialFastScale;
  dms_ = 0;
  dml_ = 0;
  ap_ = 0;
  a_.fill(0);
  b_.fill(0);
  pk_.fill(0);
  dq_.fill(Float11{});
  sr_.fill(Float11{});
  td_ = false;
}

void G721Decoder::DecodeBytes(std::span<const std::uint8_t> codes,
                              std::vector<std::int16_t>& samples) {
  const std::size_t needed = samples.size() + 2 * codes.size();
  if (needed > samples.capacity()) {
    // Geometric growth, so a caller that keeps appending stays linear.
    samples.reserve(std::max(needed, 2 * samples.capacity()));
  }
  for (const std::uint8_t byte : codes) {
    samples.push_back(DecodeCode(byte & 0x0F));
    samples.push_back(DecodeCode(byte >> 4));
  }
}

std::int16_t G721Decoder::DecodeCode(std::uint8_t code) {
  code &= 0x0F;
  const int sign = code >> 3;
  // Code 15 gives sign 1 and magnitude 0; code 8 gives sign 1 and magnitude 7.
  const int magnitude = sign ? 15 - code : code;  // one's complement codes
  const int scale = ScaleFactor();

  // Signal estimate from the six zeros and the two poles.
  int zero_sum = 0;
  for (std::size_t i = 0; i < b_.size(); ++i) {
    zero_sum = Wrap16(zero_sum + FloatMultiply(b_[i], dq_[i]));
  }
  // Both sums hold twice the estimate, hence the halving below.
  const int pole_sum =
      Wrap16(zero_sum + FloatMultiply(a_[0], sr_[0]) + FloatMultiply(a_[1], sr_[1]));
  const int zero_estimate = zero_sum >> 1;
  const int estimate = pole_sum >> 1;

  // Inverse quantizer: log magnitude plus scale, back to linear.
  const int log_dq = kLogMagnitude[magnitude] + (scale >> 2);
  int dq_magnitude = 0;
  if (log_dq >= 0) {
    const int exponent = (log_dq >> 7) & 15;
    const int mantissa = 128 + (log_dq & 127);
    // After a reset, code 7 gives 425 + (544 >> 2) = 561: exponent 4, mantissa 177, difference 22.
    // Scale stays within 544 to 5120, so the exponent is at most 13 and the shift count stays
    // positive.
    dq_magnitude = (mantissa << 7) >> (14 - exponent);
  }
  const int dq = sign ? -dq_magnitude : dq_magnitude;
  const int reconstructed = Wrap16(estimate + dq);
  const int partial = Wrap16(zero_estimate + dq);

  // Transition detector: a large difference while a tone was detected.
  const int yl_integer = yl_ >> 15;
  const int yl_fraction = (yl_ >> 10) & 31;
  const int threshold = yl_integer > 9 ? 31 << 10 : (32 + yl_fraction) << yl_integer;
  const bool transition = td_ && dq_magnitude > ((threshold + (threshold >> 1)) >> 1);

  // The transition test must precede this call, which overwrites td_ and yl_.
  Adapt(magnitude, sign, dq_magnitude, partial < 0 ? 1 : 0, partial == 0, scale, transition);
  sr_[1] = sr_[0];
  sr_[0] = ToFloatTwosComplement(reconstructed);

  // The signal is kept at a quarter of the output range: 22 becomes 88, and 9000 saturates at
  // 32767.
  return static_cast<std::int16_t>(std::clamp(reconstructed * 4, -32768, 32767));
}

int G721Decoder::ScaleFactor() const {
  // Weight of the fast scale in 64ths: ap_ of 128 blends the two equally, 256 or more uses the
  // fast one alone.
  const int speed = ap_ >= 256 ? 64 : ap_ >> 2;
  const int slow = yl_ >> 6;
  const int difference = yu_ - slow;
  // The product is formed on the magnitude, so it rounds toward zero.
  const int product = (std::abs(difference) * speed) >> 6;
  return slow + (difference < 0 ? -product : product);
}

void G721Decoder::Adapt(int magnitude, int sign, int dq_magnitude, int partial_sign,
                        bool partial_zero, int scale, bool transition) {
  // Pole coefficients.
  const int differs_from_last = partial_sign ^ pk_[0];
  const int differs_from_second = partial_sign ^ pk_[1];
  int a2 = a_[1] - (a_[1] >> 7);
  int a1 = a_[0] - (a_[0] >> 8);
  if (!partial_zero) {
    const int limited_a1 = 4 * std::clamp(a_[0], -8191, 8191);
    const int a1_term = differs_from_last ? limited_a1 : -limited_a1;
    a2 += ((differs_from_second ? -16384 : 16384) + a1_term) >> 7;
    a1 += differs_from_last ? -192 : 192;
  }
  // a2 is settled first because the limit on a1 depends on it; together the limits keep the pole
  // filter stable.
  a2 = std::clamp(Wrap16(a2), -12288, 12288);
  const int a1_limit = 15360 - a2;
  a1 = std::clamp(Wrap16(a1), -a1_limit, a1_limit);

  // Zero coefficients.
  std::array<int, 6> b{};
  for (std::size_t i = 0; i < b.size(); ++i) {
    int gain = 0;
    // A zero difference has no useful sign, so the coefficient just decays.
    if (dq_magnitude != 0) {
      gain = (sign ^ dq_[i].sign) ? -128 : 128;
    }
    b[i] = Wrap16(b_[i] + gain - (b_[i] >> 8));
  }

  // Taken before a transition clears a2.
  const bool tone = a2 < -11776;
  if (transition) {
    a1 = 0;
    a2 = 0;
    b.fill(0);
  }
  a_ = {a1, a2};
  b_ = b;
  td_ = transition ? false : tone;
  pk_[1] = pk_[0];
  pk_[0] = partial_sign;
  // Runs from the oldest entry down, or the newest value would fill the whole history. The gains
  // above need the unshifted history.
  for (std::size_t i = dq_.size() - 1; i > 0; --i) {
    dq_[i] = dq_[i - 1];
  }
  dq_[0] = ToFloatSignMagnitude(sign, dq_magnitude);

  // Scale factors.
  const int fast = std::clamp(scale + kScaleMultiplier[magnitude] + ((-scale) >> 5), 544, 5120);
  yu_ = fast;
  // Moves about 1/64 of the way to the fast scale: after a reset, code 7 makes fast 1649 and yl_
  // 35921.
  yl_ = (yl_ + fast + ((-yl_) >> 6)) & 0x7FFFF;

  // Speed control: short- and long-term averages of the code's speed function.
  const int speed = kSpeedFunction[magnitude];
  dms_ += ((speed << 9) - dms_) >> 5;
  dml_ += ((speed << 11) - dml_) >> 7;
  const int threshold = dml_ >> 3;
  const bool steady = scale >= 1536 && std::abs((dms_ << 2) - dml_) < threshold && !tone;
  // Drifts toward 0 for a steady signal and toward 512 otherwise, stopping at 497 because the
  // shift truncates.
  ap_ += (((steady ? 0 : 1) << 9) - ap_) >> 4;
  if (transition) {
    ap_ = 256;
  }
}

G721Decoder::Float11 G721Decoder::ToFloatSignMagnitude(int sign, int magnitude) {
  const int exponent = BitLength(magnitude);
  // Puts the leading bit at 32: 22 becomes exponent 5, mantissa 44.
  const int mantissa = magnitude ? (magnitude << 6) >> exponent : 32;
  return Float11{static_cast<std::uint8_t>(sign), static_cast<std::uint8_t>(exponent),
                 static_cast<std::uint8_t>(mantissa)};
}

G721Decoder::Float11 G721Decoder::ToFloatTwosComplement(int value) {
  const int sign = value < 0 ? 1 : 0;
  return ToFloatSignMagnitude(sign, sign ? (-value) & 0x7FFF : value);
}

int G721Decoder::FloatMultiply(int coefficient, Float11 delayed) {
  const int coefficient_sign = coefficient < 0 ? 1 : 0;
  const int coefficient_magnitude =
      coefficient_sign ? (-(coefficient >> 2)) & 8191 : coefficient >> 2;
  const int coefficient_exponent = BitLength(coefficient_magnitude);
  const int coefficient_mantissa =
      coefficient_magnitude ? (coefficient_magnitude << 6) >> coefficient_exponent : 32;

  // Coefficient 8192 times delayed 100: exponents 12 + 7 = 19, mantissa (50 * 32 + 48) >> 4 = 103,
  // product 103. That is about twice 100 * 0.5, as 16384 stands for one.
  const int exponent = delayed.exponent + coefficient_exponent;
  const int mantissa = (delayed.mantissa * coefficient_mantissa + 48) >> 4;
  const int product = exponent <= 26 ? (mantissa << 7) >> (26 - exponent)
                                     : ((mantissa << 7) << (exponent - 26)) & 32767;
  return (delayed.sign ^ coefficient_sign) ? -product : product;
}

}  // namespace brightkins::portal
