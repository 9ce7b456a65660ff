/*
 * Wraps libavcodec's G.726 decoder and encoder for mono 16-bit samples, both opened with the same
 * settings by OpenContext. The decoder object keeps one context for its lifetime, so its state
 * runs on from packet to packet, while each FfmpegG726Encode call opens a new encoder and starts
 * afresh.
 */
#include "g726_peer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <stdexcept>

namespace dawn::test {
namespace {

AVCodecContext* OpenContext(const AVCodec* codec) {
  if (codec == nullptr) {
    throw std::runtime_error("FFmpeg has no G.726 codec");
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = 8000;
  context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  // 4 bits a code at 8,000 samples a second make the 32,000 bit/s set below, so the two values
  // have to change together.
  context->bits_per_coded_sample = 4;
  context->bit_rate = 32000;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    // Freed here because a throw from the decoder's constructor means its destructor never runs.
    avcodec_free_context(&context);
    throw std::runtime_error("FFmpeg's G.726 codec does not open");
  }
  return context;
}

}  // namespace

FfmpegG726Decoder::FfmpegG726Decoder()
    : context_(OpenContext(avcodec_find_decoder(AV_CODEC_ID_ADPCM_G726LE))),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {}

FfmpegG726Decoder::~FfmpegG726Decoder() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

void FfmpegG726Decoder::Decode(std::span<const std::uint8_t> codes,
                               std::vector<std::int16_t>& samples) {
  // Empty input adds no samples and leaves the decoder's state as it was.
  if (codes.empty() || av_new_packet(packet_, static_cast<int>(codes.size())) < 0) {
    return;
  }
  // The codes are copied because FFmpeg needs padding after a packet's data, which av_new_packet
  // allocates and a caller's span need not have.
  std::memcpy(packet_->data, codes.data(), codes.size());
  avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  // Takes out all frames that are ready, so the decoder can accept the next packet. Each byte of
  // codes holds two samples.
  while (avcodec_receive_frame(context_, frame_) == 0) {
    const auto* decoded = reinterpret_cast<const std::int16_t*>(frame_->data[0]);
    samples.insert(samples.end(), decoded, decoded + frame_->nb_samples);
  }
}

std::vector<std::uint8_t> FfmpegG726Encode(std::span<const std::int16_t> samples) {
  AVCodecContext* context = OpenContext(avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726LE));
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const auto frame_size = static_cast<std::size_t>(context->frame_size);
  std::vector<std::uint8_t> codes;
  // Only whole frames are encoded: if the frame size were 2,048, 5,000 samples would give two
  // frames and the last 904 would be dropped.
  for (std::size_t start = 0; start + frame_size <= samples.size(); start += frame_size) {
    // The unref below resets these fields, and av_frame_get_buffer needs them to size the buffer,
    // so they are set anew for each frame.
    frame->nb_samples = context->frame_size;
    frame->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame, 0);
    std::memcpy(frame->data[0], samples.data() + start, frame_size * sizeof(std::int16_t));
    avcodec_send_frame(context, frame);
    av_frame_unref(frame);
    while (avcodec_receive_packet(context, packet) == 0) {
      codes.insert(codes.end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return codes;
}

}  // namespace dawn::test
