#pragma once

// An XMA2 stream of one steady tone, written bit by bit as XMA2 decoders read
// it: 2,048-byte packets, each a 32-bit header and whole frames of 512 stereo
// samples. Every frame has one subframe over both channels that codes a single
// spectral line, so the stream sounds as a quiet sine-like tone. No frame
// crosses a packet; the rest of a packet is zero bits.

#include <cstdint>
#include <string>

namespace dawn::demo {

inline constexpr std::size_t kXma2PacketSize = 2048;
inline constexpr std::uint32_t kXma2FrameSamples = 512;
// Frames in each packet (the header's frame count has 6 bits).
inline constexpr std::uint32_t kXma2FramesPerPacket = 32;
// The spectral line the tone sits on: at 44,100 Hz its centre is
// (10 + 0.5) * 44100 / 1024, about 452 Hz.
inline constexpr std::uint32_t kXma2ToneLine = 10;

// Whole packets holding at least `frames` frames, every one of the tone.
std::string Xma2ToneStream(std::uint32_t frames);

}  // namespace dawn::demo
