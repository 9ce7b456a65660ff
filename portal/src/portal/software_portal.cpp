#include "portal/software_portal.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "portal/portal_audio_sink.h"
#include "rex/logging.h"

namespace brightkins::portal {
namespace {

constexpr int kArrivalReports = 8;
constexpr std::uint8_t kSlotReplyFlag = 0x10;
constexpr std::size_t kBlockDataOffset = 3;

unsigned SlotOf(const PortalReport& command) {
  return command[1] & 0x0F;
}

PortalReport ReplyOf(std::initializer_list<std::uint8_t> leading) {
  PortalReport reply{};
  std::copy(leading.begin(), leading.end(), reply.begin());
  return reply;
}

std::atomic<bool>& BlockOutOfRangeLogged() {
  static std::atomic<bool> logged{false};
  return logged;
}

// A block number past the figure comes from a confused or hostile game: it gets
// the failure reply a real portal gives, and one line in the log.
void NoteBlockOutOfRange(char letter, unsigned slot, unsigned block) {
  if (!BlockOutOfRangeLogged().exchange(true)) {
    REXLOG_WARN("core",
                "Portal: the game asked for block {} of slot {} ('{}'), past the figure's {} "
                "blocks; answered as failed (logged once)",
                block, slot, letter, kFigureBlockCount);
  }
}

}  // namespace

void ForgetBlockOutOfRangeNote() {
  BlockOutOfRangeLogged().store(false);
}

void SoftwarePortal::Write(const PortalReport& command) {
  // A block write carries a whole image out of the lock; the other commands,
  // the game's most frequent, stay clear of that frame.
  if (command[0] == 'W') {
    WriteBlockAndSave(command);
    return;
  }
  std::lock_guard lock(mutex_);
  switch (command[0]) {
    case 'A':
      Activate(command);
      break;
    case 'J':
      replies_.push_back(ReplyOf({'J'}));
      break;
    case 'M':
      replies_.push_back(ReplyOf(
          {'M', command[1], static_cast<std::uint8_t>(sink_.load() != nullptr ? 1 : 0), 0x19}));
      break;
    case 'Q':
      ReadBlock(command);
      break;
    case 'R':
      replies_.push_back(ReplyOf({'R', 0x02, 0x1B}));
      break;
    default:
      break;
  }
}

void SoftwarePortal::WriteBlockAndSave(const PortalReport& command) {
  std::optional<SaveRequest> save;
  WriteCallback callback;
  {
    std::lock_guard lock(mutex_);
    save = WriteBlock(command);
    if (save) {
      callback = write_callback_;
    }
  }
  if (save && callback) {
    callback(save->slot, save->image, *save->file);
  }
}

void SoftwarePortal::Activate(const PortalReport& command) {
  if (command[1] == 0) {
    for (Slot& slot : slots_) {
      slot.status = SlotStatus::kEmpty;
    }
    active_ = false;
  } else if (!active_) {
    for (Slot& slot : slots_) {
      if (slot.present) {
        slot.status = SlotStatus::kArrived;
        slot.arrival_count = kArrivalReports;
      }
    }
    active_ = true;
  }
  replies_.push_back(ReplyOf({'A', command[1], 0xFF, 0x77}));
}

FigureDump* SoftwarePortal::BlockTarget(unsigned slot, unsigned block) {
  if (block >= kFigureBlockCount || !slots_[slot].present) {
    return nullptr;
  }
  return &slots_[slot].image;
}

void SoftwarePortal::ReadBlock(const PortalReport& command) {
  const unsigned slot = SlotOf(command);
  const unsigned block = command[2];
  PortalReport reply = ReplyOf({'Q', static_cast<std::uint8_t>(slot), command[2]});
  if (block >= kFigureBlockCount) {
    NoteBlockOutOfRange('Q', slot, block);
  }
  if (FigureDump* image = BlockTarget(slot, block)) {
    const std::uint8_t* bytes = image->data() + block * kFigureBlockSize;
    std::memcpy(reply.data() + kBlockDataOffset, bytes, kFigureBlockSize);
    reply[1] |= kSlotReplyFlag;
    if (research_callback_) {
      research_callback_("read", static_cast<int>(slot), static_cast<int>(block), bytes,
                         kFigureBlockSize);
    }
  }
  replies_.push_back(reply);
}

std::optional<SoftwarePortal::SaveRequest> SoftwarePortal::WriteBlock(const PortalReport& command) {
  const unsigned slot = SlotOf(command);
  const unsigned block = command[2];
  PortalReport reply = ReplyOf({'W', static_cast<std::uint8_t>(slot), command[2]});
  if (block >= kFigureBlockCount) {
    NoteBlockOutOfRange('W', slot, block);
  }
  FigureDump* image = BlockTarget(slot, block);
  if (image == nullptr) {
    replies_.push_back(reply);
    return std::nullopt;
  }
  std::uint8_t* bytes = image->data() + block * kFigureBlockSize;
  std::memcpy(bytes, command.data() + kBlockDataOffset, kFigureBlockSize);
  if (research_callback_) {
    research_callback_("write", static_cast<int>(slot), static_cast<int>(block), bytes,
                       kFigureBlockSize);
  }
  SaveRequest save{static_cast<int>(slot), *image, slots_[slot].file};
  reply[1] |= kSlotReplyFlag;
  replies_.push_back(reply);
  return save;
}

PortalReport SoftwarePortal::Read() {
  std::lock_guard lock(mutex_);
  if (!replies_.empty()) {
    const PortalReport reply = replies_.front();
    replies_.pop_front();
    return reply;
  }
  const PortalReport report = BuildStatusReport();
  AdvanceSlotStates();
  return report;
}

PortalReport SoftwarePortal::BuildStatusReport() {
  std::uint32_t word = 0;
  if (active_) {
    for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
      word |= static_cast<std::uint32_t>(slots_[slot].status) << (2 * slot);
    }
  }
  PortalReport report{};
  report[0] = kStatusLetter;
  SetSlotStatusWord(report, word);
  report[5] = status_counter_++;
  report[kStatusActiveByte] = active_ ? 1 : 0;
  return report;
}

void SoftwarePortal::AdvanceSlotStates() {
  for (Slot& slot : slots_) {
    if (slot.status == SlotStatus::kDeparted) {
      slot.status = SlotStatus::kEmpty;
    } else if (slot.status == SlotStatus::kArrived) {
      if (slot.arrival_count-- <= 1) {
        slot.status = SlotStatus::kPresent;
      }
    }
  }
}

void SoftwarePortal::WriteAudio(std::span<const std::int16_t> samples) {
  if (PortalAudioSink* sink = sink_.load()) {
    sink->Submit(samples);
  }
}

bool SoftwarePortal::PlaceFigure(unsigned slot, const FigureDump& image,
                                 std::optional<std::filesystem::path> file) {
  if (slot >= kPortalSlotCount) {
    return false;
  }
  BeforeSlotChange();
  std::lock_guard lock(mutex_);
  Slot& target = slots_[slot];
  target.present = true;
  target.image = image;
  target.file = std::make_shared<const std::optional<std::filesystem::path>>(std::move(file));
  if (active_) {
    target.arrival_count = kArrivalReports;
    target.status = SlotStatus::kArrived;
  } else {
    target.status = SlotStatus::kEmpty;
  }
  return true;
}

bool SoftwarePortal::RemoveFigure(unsigned slot) {
  if (slot >= kPortalSlotCount) {
    return false;
  }
  BeforeSlotChange();
  std::lock_guard lock(mutex_);
  Slot& target = slots_[slot];
  if (!target.present) {
    return false;
  }
  target = Slot{};
  target.status = active_ ? SlotStatus::kDeparted : SlotStatus::kEmpty;
  return true;
}

bool SoftwarePortal::IsOccupied(unsigned slot) const {
  if (slot >= kPortalSlotCount) {
    return false;
  }
  std::lock_guard lock(mutex_);
  return slots_[slot].present;
}

std::optional<FigureDump> SoftwarePortal::GetFigureData(unsigned slot) const {
  if (slot >= kPortalSlotCount) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!slots_[slot].present) {
    return std::nullopt;
  }
  return slots_[slot].image;
}

std::optional<std::filesystem::path> SoftwarePortal::GetFigurePath(unsigned slot) const {
  if (slot >= kPortalSlotCount) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  return *slots_[slot].file;
}

std::shared_ptr<const std::optional<std::filesystem::path>> SoftwarePortal::NoFile() {
  static const auto none = std::make_shared<const std::optional<std::filesystem::path>>();
  return none;
}

void SoftwarePortal::SetWriteCallback(WriteCallback callback) {
  std::lock_guard lock(mutex_);
  write_callback_ = std::move(callback);
}

void SoftwarePortal::SetResearchCallback(ResearchCallback callback) {
  std::lock_guard lock(mutex_);
  research_callback_ = std::move(callback);
}

void SoftwarePortal::SetSlotChangeCallback(SlotChangeCallback callback) {
  std::lock_guard lock(mutex_);
  slot_change_callback_ = std::move(callback);
}

void SoftwarePortal::BeforeSlotChange() {
  SlotChangeCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = slot_change_callback_;
  }
  if (callback) {
    callback();
  }
}

void SoftwarePortal::SetAudioSink(PortalAudioSink* sink) {
  sink_.exchange(sink);
}

}  // namespace brightkins::portal
