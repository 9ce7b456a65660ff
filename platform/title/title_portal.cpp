/*
 * Drives the portal as a state machine advanced by Step once per frame: ready, activating, then
 * running. Commands that want an answer wait in pending_ and go out one at a time, since awaited_
 * can describe just one outstanding command; colour and speaker packets bypass the queue because
 * they expect no reply. Each read goes through Exchange to HandleReport, which matches replies to
 * the awaited command and passes status reports on, and those start or drop figure reads. A failed
 * raw read or write ends in LoseConnection, which returns to the ready stage.
 */
#include "title_portal.h"

#include <algorithm>

#include "rex/kernel/xam/non_controller.h"
#include "rex/logging.h"

namespace dawn::title {
namespace {

constexpr std::uint8_t kFrameByte = 0x0B;
constexpr std::uint8_t kCommandByte = 0x14;
constexpr std::uint8_t kSpeakerByte = 0x17;
constexpr std::size_t kPacketSize = 32;
constexpr std::size_t kReportOffset = 2;  // report bytes follow the two framing bytes
constexpr int kReadsPerFrame = 16;
constexpr int kReadsBeforeGivingUp = 24;
constexpr std::uint64_t kRetryFrames = 60;
constexpr int kBlocks = 64;
constexpr int kBlockSize = 16;
constexpr std::uint8_t kSlotSelect = 0x20;  // the game sets this bit above the slot
constexpr std::uint8_t kReplyOk = 0x10;
constexpr std::uint8_t kStatusArrived = 3;
constexpr std::uint8_t kStatusDeparted = 2;
constexpr std::uint8_t kStatusEmpty = 0;
constexpr std::uint64_t kSpeakerEveryFrames = 30;
constexpr std::size_t kSpeakerCodes = 24;

}  // namespace

TitlePortal::TitlePortal(rex::memory::Memory& memory, Options options)
    : memory_(memory), options_(options) {
  rex::memory::BaseHeap* heap = memory.LookupHeap(0xE0000000);
  const std::uint32_t block =
      heap->Alloc(0x100, 0, rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite);
  // One allocation is cut into four parts; the 0x40 spacing leaves room for the 32-byte packets.
  write_buffer_ = block;
  read_buffer_ = block + 0x40;
  count_address_ = block + 0x80;
  delivered_address_ = block + 0x84;
}

// Bytes after the report stay zero and the size stays at the full 32 unless the caller shortens
// it. An awaited letter of 0 means no reply is expected.
TitlePortal::Command TitlePortal::MakeCommand(std::initializer_list<std::uint8_t> report,
                                              char awaited) {
  Command command;
  command.packet[0] = kFrameByte;
  command.packet[1] = kCommandByte;
  std::copy(report.begin(), report.end(), command.packet.begin() + kReportOffset);
  command.awaited = awaited;
  return command;
}

bool TitlePortal::Send(const Command& command) {
  std::uint8_t* host = memory_.TranslateVirtual(write_buffer_);
  std::copy(command.packet.begin(), command.packet.begin() + command.size, host);
  const std::uint32_t result = rex::kernel::xam::XamInputNonControllerSetRaw(
      0, write_buffer_, static_cast<std::uint32_t>(command.size));
  if (result != 0) {
    LoseConnection();
    return false;
  }
  return true;
}

// Queued commands are dropped, since they belong to the lost session and the next one must begin
// with 'R'. Figures already read keep their image, while contents_known_ tells callers that the
// portal's contents are no longer confirmed.
void TitlePortal::LoseConnection() {
  if (!warned_not_connected_) {
    REXLOG_INFO("core", "Title portal: no portal answers; trying again every second");
    warned_not_connected_ = true;
  }
  stage_ = Stage::kReady;
  contents_known_ = false;
  pending_.clear();
  awaiting_ = false;
  for (PortalFigure& figure : figures_) {
    figure.reading = false;
  }
}

void TitlePortal::Step(std::uint64_t frame) {
  if (stage_ == Stage::kReady && !awaiting_) {
    if (frame < retry_frame_) {
      return;
    }
    // Spaces out the attempts: an 'R' queued at frame 100 is not followed by another before frame
    // 160.
    retry_frame_ = frame + kRetryFrames;
    pending_.push_back(MakeCommand({'R'}, 'R'));
  }
  if (stage_ == Stage::kRunning) {
    SendColour(frame);
    SendSpeakerPacket(frame);
  }
  // Bounds the work of a frame to 16 reads. When a reply arrives, the next turn can send the next
  // command, so several block queries may finish within one frame.
  for (int i = 0; i < kReadsPerFrame; ++i) {
    if (!awaiting_ && !pending_.empty()) {
      awaited_ = pending_.front();
      pending_.pop_front();
      if (!Send(awaited_)) {
        return;
      }
      awaiting_ = awaited_.awaited != 0;
      reads_waited_ = 0;
    }
    if (!Exchange()) {
      return;
    }
  }
}

bool TitlePortal::Exchange() {
  // Clearing both results first keeps values from the previous read from passing for a new packet.
  memory_.Store<std::uint32_t>(count_address_, 0);
  memory_.Store<std::uint16_t>(delivered_address_, 0);
  const std::uint32_t result = rex::kernel::xam::XamInputNonControllerGetRaw(
      0, read_buffer_, kPacketSize, count_address_, delivered_address_);
  if (result != 0) {
    LoseConnection();
    return false;
  }
  const std::uint32_t count = memory_.Load<std::uint32_t>(count_address_);
  const std::uint8_t* packet = memory_.TranslateVirtual(read_buffer_);
  if (memory_.Load<std::uint16_t>(delivered_address_) != 0 && count == kPacketSize &&
      packet[0] == kFrameByte && packet[1] == kCommandByte) {
    HandleReport(packet + kReportOffset);
  }
  // An empty read is not an error but counts towards the limit. The 25th read without the reply
  // gives up, which at 16 reads a frame falls in the second frame. Before the portal runs, this
  // returns to the ready stage so that Step asks again.
  if (awaiting_ && ++reads_waited_ > kReadsBeforeGivingUp) {
    REXLOG_WARN("core", "Title portal: no reply to '{}'; going on", awaited_.awaited);
    awaiting_ = false;
    if (stage_ != Stage::kRunning) {
      stage_ = Stage::kReady;
    }
  }
  return true;
}

void TitlePortal::HandleReport(const std::uint8_t* report) {
  const char letter = static_cast<char>(report[0]);
  // Status reports come unasked, so they are taken at any time and leave the awaited command
  // alone.
  if (letter == 'S') {
    HandleStatus(report);
    return;
  }
  if (!awaiting_ || letter != awaited_.awaited) {
    return;
  }
  // A late reply to an earlier query must not be stored as the block now awaited.
  if (letter == 'Q' && report[2] != awaited_.block) {
    return;
  }
  awaiting_ = false;
  switch (letter) {
    case 'R':
      stage_ = Stage::kActivating;
      // Goes to the front so that activation precedes anything else in the queue.
      pending_.push_front(MakeCommand({'A', 0x01}, 'A'));
      break;
    case 'A':
      stage_ = Stage::kRunning;
      // Lets a later loss of the portal be logged again.
      warned_not_connected_ = false;
      REXLOG_INFO("core", "Title portal: portal active");
      if (options_.odd_packets) {
        Command two_bytes = MakeCommand({}, 0);
        two_bytes.packet[1] = kSpeakerByte;
        two_bytes.size = 2;
        // Three bytes are the two framing bytes and the letter.
        Command short_jump = MakeCommand({'J'}, 'J');
        short_jump.size = 3;
        pending_.push_back(two_bytes);
        pending_.push_back(short_jump);
      }
      pending_.push_back(MakeCommand({'J'}, 'J'));
      if (options_.speaker) {
        pending_.push_back(MakeCommand({'M', 0x01}, 'M'));
      }
      break;
    case 'M':
      speaker_on_ = true;
      break;
    case 'Q':
      HandleBlock(report);
      break;
    case 'W':
      if (report[1] & kReplyOk) {
        ++saves_acknowledged_;
      }
      break;
    default:
      break;
  }
}

void TitlePortal::HandleStatus(const std::uint8_t* report) {
  if (stage_ != Stage::kRunning || report[6] == 0) {
    return;
  }
  contents_known_ = true;
  // Two bits per slot, slot 0 lowest: a first byte of 0x0C puts 3, arrived, in slot 1. A value of
  // 1 neither starts nor drops a read.
  const std::uint32_t bits = static_cast<std::uint32_t>(report[1]) | report[2] << 8 |
                             report[3] << 16 | static_cast<std::uint32_t>(report[4]) << 24;
  for (int slot = 0; slot < kPortalSlots; ++slot) {
    const std::uint8_t status = (bits >> (2 * slot)) & 3;
    PortalFigure& figure = figures_[slot];
    const bool newly_arrived = status == kStatusArrived && last_status_[slot] != kStatusArrived;
    last_status_[slot] = status;
    if (newly_arrived) {
      StartFigureRead(slot);
    } else if ((status == kStatusDeparted || status == kStatusEmpty) &&
               (figure.read || figure.reading)) {
      REXLOG_INFO("core", "Title portal: figure left slot {}", slot);
      figure = {};
      std::erase_if(pending_, [slot](const Command& command) { return command.slot == slot; });
    }
  }
}

void TitlePortal::StartFigureRead(int slot) {
  // Queries left over from an earlier figure in this slot would otherwise be counted towards the
  // new one. Commands that belong to no slot have -1 and stay.
  std::erase_if(pending_, [slot](const Command& command) { return command.slot == slot; });
  figures_[slot] = {};
  figures_[slot].reading = true;
  for (int block = 0; block < kBlocks; ++block) {
    Command query = MakeCommand(
        {'Q', static_cast<std::uint8_t>(kSlotSelect + slot), static_cast<std::uint8_t>(block)},
        'Q');
    query.slot = slot;
    query.block = block;
    pending_.push_back(query);
  }
}

void TitlePortal::HandleBlock(const std::uint8_t* report) {
  const int slot = awaited_.slot;
  PortalFigure& figure = figures_[slot];
  if (!figure.reading) {
    return;  // the figure left while its block was on the way
  }
  if (!(report[1] & kReplyOk)) {
    REXLOG_WARN("core", "Title portal: slot {} refused block {}; figure dropped", slot,
                awaited_.block);
    figure = {};
    std::erase_if(pending_, [slot](const Command& command) { return command.slot == slot; });
    return;
  }
  // The data follows the letter, the slot byte and the block number. Block 1 lands at image bytes
  // 16 to 31, which hold the toy id and variant.
  std::copy(report + 3, report + 3 + kBlockSize,
            figure.image.begin() + awaited_.block * kBlockSize);
  if (++figure.blocks_read == kBlocks) {
    figure.reading = false;
    figure.read = true;
    ++figures_read_;
    REXLOG_INFO("core", "Title portal: read the figure in slot {} (toy {}, variant {})", slot,
                figure.toy_id(), figure.variant());
  }
}

// Changes the local image at once and only queues the write, so true does not mean the portal has
// stored it; saves_acknowledged_ counts the accepted replies. The counter byte wraps from 255 to
// 0.
bool TitlePortal::SaveProgress(int slot) {
  if (slot < 0 || slot >= kPortalSlots || !figures_[slot].read) {
    return false;
  }
  PortalFigure& figure = figures_[slot];
  std::uint8_t* block = figure.image.data() + kSavedProgressBlock * kBlockSize;
  ++block[0];
  Command write = MakeCommand({'W', static_cast<std::uint8_t>(kSlotSelect + slot),
                               static_cast<std::uint8_t>(kSavedProgressBlock)},
                              'W');
  std::copy(block, block + kBlockSize, write.packet.begin() + kReportOffset + 3);
  // Ties the write to its slot, so it leaves the queue if the figure departs first.
  write.slot = slot;
  write.block = static_cast<int>(kSavedProgressBlock);
  pending_.push_back(write);
  return true;
}

void TitlePortal::SendColour(std::uint64_t frame) {
  // The cast wraps, so the shade repeats every 64 frames: frame 10 gives 40 and 215, frame 64
  // gives 0 and 255.
  const auto shade = static_cast<std::uint8_t>(frame * 4);
  Send(MakeCommand({'C', shade, static_cast<std::uint8_t>(255 - shade), 0x40}, 0));
}

void TitlePortal::SendSpeakerPacket(std::uint64_t frame) {
  if (!speaker_on_ || frame % kSpeakerEveryFrames != 0) {
    return;
  }
  Command packet;
  packet.packet[0] = kFrameByte;
  packet.packet[1] = kSpeakerByte;
  for (std::size_t i = 0; i < kSpeakerCodes; ++i) {
    // A rising and falling pattern of 4-bit codes, two per byte, low nibble first.
    const auto code = static_cast<std::uint8_t>((i % 8) < 4 ? 0x3 : 0xB);
    packet.packet[kReportOffset + i] = static_cast<std::uint8_t>(code | code << 4);
  }
  packet.size = kReportOffset + kSpeakerCodes;
  Send(packet);
}

// Meant as the last call: with the stage back at ready, a further Step would work towards a new
// 'R'.
void TitlePortal::Deactivate() {
  if (stage_ == Stage::kRunning) {
    Send(MakeCommand({'A', 0x00}, 0));
    stage_ = Stage::kReady;
  }
}

int TitlePortal::figures_present() const {
  int present = 0;
  for (const PortalFigure& figure : figures_) {
    present += figure.read || figure.reading ? 1 : 0;
  }
  return present;
}

}  // namespace dawn::title
