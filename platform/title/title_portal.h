#pragma once

// The title's side of the portal, spoken through XAM's raw reads and writes as
// the game does: ready 'R', activate 'A' 01, status polling, the 64 block
// queries 'Q' of each arriving figure, block writes 'W' when it saves a
// figure's progress, colour 'C' commands, speaker on 'M' and speaker packets,
// and 'A' 00 at the end. Without a portal (0x8007048F) or with empty reads it
// carries on and tries again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "rex/memory.h"

namespace dawn::title {

inline constexpr int kPortalSlots = 16;
inline constexpr std::size_t kFigureSize = 1024;
inline constexpr std::uint32_t kSavedProgressBlock = 8;  // a data block, not 0, 1 or a trailer

struct PortalFigure {
  bool reading = false;
  bool read = false;  // all 64 blocks are in image
  int blocks_read = 0;
  std::array<std::uint8_t, kFigureSize> image{};
  std::uint16_t toy_id() const { return static_cast<std::uint16_t>(image[16] | image[17] << 8); }
  std::uint16_t variant() const { return static_cast<std::uint16_t>(image[28] | image[29] << 8); }
};

class TitlePortal {
 public:
  struct Options {
    bool speaker = true;       // 'M' 01 and speaker packets
    bool odd_packets = false;  // also a 2-byte packet and a short 'J' command
  };

  // Takes its packet buffers from the 0xE0000000 heap.
  TitlePortal(rex::memory::Memory& memory, Options options);

  // One frame's portal work.
  void Step(std::uint64_t frame);
  // Queues a block write of the figure's saved-progress block (a counter in its
  // first byte goes up); false when the slot holds no figure that was read.
  bool SaveProgress(int slot);
  // 'A' 00, when the title ends.
  void Deactivate();

  const std::array<PortalFigure, kPortalSlots>& figures() const { return figures_; }
  int figures_read() const { return figures_read_; }
  // Figures standing on the portal, read whole or still being read.
  int figures_present() const;
  // Whether a status report has told the title what stands on the portal; it
  // knows nothing before the first one, nor after the portal stops answering.
  bool contents_known() const { return contents_known_; }
  int saves_acknowledged() const { return saves_acknowledged_; }
  bool active() const { return stage_ == Stage::kRunning; }

 private:
  enum class Stage { kReady, kActivating, kRunning };

  struct Command {
    std::array<std::uint8_t, 32> packet{};
    std::size_t size = 32;
    char awaited = 0;  // the reply letter, 0 when none comes
    int slot = -1;
    int block = -1;
  };

  static Command MakeCommand(std::initializer_list<std::uint8_t> report, char awaited);
  bool Send(const Command& command);
  bool Exchange();
  void HandleReport(const std::uint8_t* report);
  void HandleStatus(const std::uint8_t* report);
  void HandleBlock(const std::uint8_t* report);
  void StartFigureRead(int slot);
  void LoseConnection();
  void SendColour(std::uint64_t frame);
  void SendSpeakerPacket(std::uint64_t frame);

  rex::memory::Memory& memory_;
  Options options_;
  std::uint32_t write_buffer_ = 0;
  std::uint32_t read_buffer_ = 0;
  std::uint32_t count_address_ = 0;
  std::uint32_t delivered_address_ = 0;

  Stage stage_ = Stage::kReady;
  std::uint64_t retry_frame_ = 0;
  bool warned_not_connected_ = false;
  std::deque<Command> pending_;
  bool awaiting_ = false;
  Command awaited_;
  int reads_waited_ = 0;
  bool speaker_on_ = false;

  std::array<PortalFigure, kPortalSlots> figures_{};
  std::array<std::uint8_t, kPortalSlots> last_status_{};
  bool contents_known_ = false;
  int figures_read_ = 0;
  int saves_acknowledged_ = 0;
};

}  // namespace dawn::title
