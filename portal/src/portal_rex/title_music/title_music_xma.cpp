/*
 * Feeds a track's XMA2 data to FFmpeg packet by packet and gathers the output as interleaved
 * stereo floats. DecodeXma owns the loop: a Decoder holds the FFmpeg objects for one track, Send
 * hands over a packet, and DrainFrames empties the decoder through FoldToStereo after each one. A
 * final flush gets the last frames out before the result is trimmed. The log callback is installed
 * once for the process and is shared by all FFmpeg use.
 */
#include "portal_rex/title_music/title_music_xma.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "portal_rex/title_music/title_music_mix.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

constexpr std::size_t kPacketSize = 2048;
constexpr std::size_t kFormatBlockSize = 34;
constexpr int kSendAttempts = 64;
constexpr std::size_t kLeadInValues = 1152;

spdlog::level::level_enum LevelOf(int av_level) {
  // FFmpeg's levels grow with verbosity, so the tests run from most to least severe and the first
  // match wins.
  if (av_level <= AV_LOG_ERROR) {
    return spdlog::level::err;
  }
  if (av_level <= AV_LOG_WARNING) {
    return spdlog::level::warn;
  }
  if (av_level <= AV_LOG_INFO) {
    return spdlog::level::info;
  }
  return av_level <= AV_LOG_DEBUG ? spdlog::level::debug : spdlog::level::trace;
}

// FFmpeg's lines go to the program's log instead of stderr. A line may come
// in pieces; each thread gathers its own up to the newline.
void ForwardFfmpegLog(void* context, int av_level, const char* format, va_list args) {
  // A custom callback receives messages of every level; FFmpeg's threshold is applied only in its
  // default one.
  if (av_level > av_log_get_level()) {
    return;
  }
  // Plain arrays: a thread_local with a destructor corrupts the heap at the
  // thread's end with the Windows toolchain.
  thread_local int print_prefix = 1;
  thread_local std::array<char, 1024> pending{};
  thread_local std::size_t pending_size = 0;
  av_log_format_line2(context, av_level, format, args, pending.data() + pending_size,
                      static_cast<int>(pending.size() - pending_size), &print_prefix);
  pending_size += std::strlen(pending.data() + pending_size);
  const bool line_ended = pending_size > 0 && pending[pending_size - 1] == '\n';
  // A piece without a newline waits for the next call, unless the buffer is full: at 1023
  // characters plus the terminator the text is logged as it stands, which also keeps room for the
  // next piece.
  if (!line_ended && pending_size + 1 < pending.size()) {
    return;
  }
  const std::string_view line(pending.data(), pending_size - (line_ended ? 1 : 0));
  REXLOG_AT("core", LevelOf(av_level), "FFmpeg: {}", line);
  pending_size = 0;
}

// Receives every frame the decoder has ready; planar float frames are
// appended as stereo, others are dropped.
void DrainFrames(AVCodecContext* context, AVFrame* frame, std::vector<float>& out) {
  // Any non-zero result ends the loop, whether the decoder wants more input, has reached its end
  // or failed.
  while (avcodec_receive_frame(context, frame) == 0) {
    if (frame->format == AV_SAMPLE_FMT_FLTP && frame->nb_samples > 0) {
      FoldToStereo(reinterpret_cast<const float* const*>(frame->extended_data),
                   frame->ch_layout.nb_channels, frame->nb_samples, out);
    }
    av_frame_unref(frame);
  }
}

struct Decoder {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool open = false;

  explicit Decoder(const XmaTrack& track) {
    static std::once_flag log_forwarded;
    std::call_once(log_forwarded, [] { av_log_set_callback(ForwardFfmpegLog); });
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_XMA2);
    if (codec == nullptr) {
      return;
    }
    context = avcodec_alloc_context3(codec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (context == nullptr || packet == nullptr || frame == nullptr ||
        track.format_block.size() != kFormatBlockSize) {
      return;
    }
    // The context takes ownership and releases this block with av_free, so it must come from
    // FFmpeg's allocator. The zeroed padding is there because FFmpeg's readers may run past the
    // end of the data.
    auto* extra =
        static_cast<std::uint8_t*>(av_mallocz(kFormatBlockSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (extra == nullptr) {
      return;
    }
    std::memcpy(extra, track.format_block.data(), kFormatBlockSize);
    context->extradata = extra;
    context->extradata_size = static_cast<int>(kFormatBlockSize);
    context->sample_rate = track.sample_rate;
    av_channel_layout_default(&context->ch_layout, track.channels);
    context->block_align = static_cast<int>(kPacketSize);
    open = avcodec_open2(context, codec, nullptr) >= 0;
  }
  ~Decoder() {
    // These accept null pointers, so a constructor that returned early is cleaned up the same way.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // False when the decoder refused the packet.
  bool Send(std::vector<float>& out) {
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
      const int result = avcodec_send_packet(context, packet);
      if (result != AVERROR(EAGAIN)) {
        return result >= 0;
      }
      // EAGAIN means output is waiting and the packet was not taken, so the frames must be drained
      // before the same packet is offered again. The attempt limit keeps this from looping
      // forever.
      DrainFrames(context, frame, out);
    }
    return true;
  }
};

}  // namespace

std::vector<float> DecodeXma(const XmaTrack& track) {
  std::vector<float> out;
  int refused = 0;
  {
    Decoder decoder(track);
    if (!decoder.open) {
      return {};
    }
    std::array<std::uint8_t, kPacketSize + AV_INPUT_BUFFER_PADDING_SIZE> buffer{};
    // Only whole packets are sent: 5000 bytes give two, and the remaining 904 are left out.
    for (std::size_t at = 0; at + kPacketSize <= track.data.size(); at += kPacketSize) {
      std::memcpy(buffer.data(), track.data.data() + at, kPacketSize);
      decoder.packet->data = buffer.data();
      decoder.packet->size = static_cast<int>(kPacketSize);
      if (!decoder.Send(out)) {
        ++refused;
      }
      DrainFrames(decoder.context, decoder.frame, out);
    }
    // A null packet starts draining; without it, frames the decoder still holds back would be
    // lost.
    avcodec_send_packet(decoder.context, nullptr);
    DrainFrames(decoder.context, decoder.frame, out);
  }
  // The lead-in goes first, as the sample count applies to what follows it. Cutting to length
  // beforehand would cost 576 frames at the end.
  out.erase(out.begin(),
            out.begin() + static_cast<std::ptrdiff_t>(std::min(kLeadInValues, out.size())));
  // A count of 0 leaves the length alone; 48000 samples allow 96000 values.
  if (track.samples != 0 && out.size() > 2 * track.samples) {
    out.resize(static_cast<std::size_t>(2 * track.samples));
  }
  if (refused > 0) {
    REXLOG_INFO("core", "Title music: {} XMA packets the decoder refused", refused);
  }
  return out;
}

}  // namespace brightkins
