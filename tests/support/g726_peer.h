#pragma once

// FFmpeg's G.726 codec at 32 kbit/s with codes packed low nibble first, the
// peer the portal speaker's decoder is checked and measured against.

#include <cstdint>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dawn::test {

class FfmpegG726Decoder {
 public:
  FfmpegG726Decoder();
  ~FfmpegG726Decoder();
  FfmpegG726Decoder(const FfmpegG726Decoder&) = delete;
  FfmpegG726Decoder& operator=(const FfmpegG726Decoder&) = delete;

  // Decodes one packet of codes, keeping the state from earlier calls, and
  // appends its samples.
  void Decode(std::span<const std::uint8_t> codes, std::vector<std::int16_t>& samples);

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

// Encodes 8,000 Hz samples; the sample count is cut to whole encoder frames.
std::vector<std::uint8_t> FfmpegG726Encode(std::span<const std::int16_t> samples);

}  // namespace dawn::test
