#include "xma2_tone_writer.h"

#include <vector>

namespace dawn::demo {
namespace {

// A frame's length and a packet's bits for the previous frame are 15-bit
// fields: log2 of the 2,048-byte packet plus 4.
constexpr int kLengthBits = 15;
// The scale-factor bands of a 512-sample subframe at 44.1 kHz and 48 kHz.
constexpr int kScaleFactorBands = 23;
// The quantisation step's offset from its base of 90 dB: the line's level.
constexpr int kQuantStepOffset = 12;
// Variable-length codes of the coefficient and scale-factor tables.
struct Code {
  std::uint32_t bits;
  int length;
};
constexpr Code kScaleFactorUnchanged{0x1, 1};
constexpr Code kRunOfTenLevelOne{0x2F, 6};  // ten zero lines, then a line of level 1
constexpr Code kEndOfBlock{0x2B, 7};
static_assert(kXma2ToneLine == 10, "kRunOfTenLevelOne places the line");

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int shift = bits - 1; shift >= 0; --shift) {
      bits_.push_back(((value >> shift) & 1) != 0);
    }
  }
  void Put(Code code) { Put(code.bits, code.length); }
  void Append(const BitWriter& other) {
    bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
  }
  std::size_t size() const { return bits_.size(); }

  // The bits, most significant first, zero-padded to `bytes`.
  std::string Bytes(std::size_t bytes) const {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bits_.size() && i / 8 < bytes; ++i) {
      if (bits_[i]) {
        out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
      }
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// One channel's coefficients: its one line, then the end of the block.
void PutChannel(BitWriter& bits, bool positive) {
  bits.Put(0, 1);  // the first coefficient table
  bits.Put(kRunOfTenLevelOne);
  bits.Put(positive ? 1 : 0, 1);
  bits.Put(kEndOfBlock);
}

// One channel's scale factors, every band at the start value.
void PutScaleFactors(BitWriter& bits) {
  bits.Put(0, 2);  // step 1
  for (int band = 0; band < kScaleFactorBands; ++band) {
    bits.Put(kScaleFactorUnchanged);
  }
}

// One subframe over the whole frame and both channels.
void PutSubframe(BitWriter& bits, bool positive) {
  bits.Put(0, 1);     // no extended header
  bits.Put(0, 1);     // reserved
  bits.Put(0, 1);     // reserved in the channel transform
  bits.Put(0b10, 2);  // the pair is coded as it is, not as mid and side
  bits.Put(0b11, 2);  // both channels transmit coefficients
  bits.Put(1, 1);     // each channel's count of vector-coded coefficients follows:
  bits.Put(0, 8);     // none, all are run-level coded
  bits.Put(0, 8);
  bits.Put(kQuantStepOffset, 6);
  bits.Put(0, 3);  // the modifiers' width, then no modifier for either channel
  bits.Put(0, 2);
  PutScaleFactors(bits);
  PutScaleFactors(bits);
  PutChannel(bits, positive);
  PutChannel(bits, positive);
}

// A whole frame: its length, the tiling, its headers, the subframe, the end bits.
BitWriter Frame(bool positive, bool more_frames) {
  BitWriter body;
  body.Put(1, 1);  // every channel tiled alike
  body.Put(0, 1);  // one subframe of the full 512 samples
  body.Put(0, 1);  // no post-processing transform
  body.Put(0, 8);  // dynamic range gain
  body.Put(0, 1);  // no trimming
  PutSubframe(body, positive);
  body.Put(0, 1);  // the bit a decoder skips before the last
  body.Put(more_frames ? 1 : 0, 1);
  BitWriter frame;
  frame.Put(static_cast<std::uint32_t>(kLengthBits + body.size()), kLengthBits);
  frame.Append(body);
  return frame;
}

// The line's sign follows +, -, -, + from frame to frame: a sine on the
// line's centre turns by a quarter period and a half-line's worth each frame.
bool PositiveAt(std::uint32_t frame) {
  const std::uint32_t phase = frame % 4;
  return phase == 0 || phase == 3;
}

}  // namespace

std::string Xma2ToneStream(std::uint32_t frames) {
  const std::uint32_t packets = (frames + kXma2FramesPerPacket - 1) / kXma2FramesPerPacket;
  std::string out;
  std::uint32_t frame = 0;
  for (std::uint32_t packet = 0; packet < packets; ++packet) {
    BitWriter bits;
    bits.Put(kXma2FramesPerPacket, 6);
    bits.Put(0, kLengthBits);  // no bits of a frame begun in the packet before
    bits.Put(0, 3);
    bits.Put(0, 8);  // the next packet is this stream's own
    for (std::uint32_t i = 0; i < kXma2FramesPerPacket; ++i, ++frame) {
      bits.Append(Frame(PositiveAt(frame), i + 1 < kXma2FramesPerPacket));
    }
    out += bits.Bytes(kXma2PacketSize);
  }
  return out;
}

}  // namespace dawn::demo
