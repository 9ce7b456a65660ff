#include "portal/usb/usb_portal.h"

#include <algorithm>
#include <deque>

#include "portal/hex_text.h"
#include "rex/logging.h"

namespace brightkins::portal {
namespace {

constexpr int kReadTimeoutMs = 1;
constexpr int kMaxReportsPerRead = 64;
constexpr std::int64_t kDumpBlockDeadlineNs = 200'000'000;
constexpr std::uint8_t kBlockDoneBit = 0x10;
// Replies wait here until the caller reads them, one per Read; a portal that
// answers far more than it is asked must not grow it without end, so past
// this many the oldest is dropped.
constexpr std::size_t kReplyQueueLimit = 256;

// Shared by every portal object: replies and status reports read but not yet
// handed out survive a reconnection to a new object.
struct SharedReadState {
  std::mutex mutex;
  std::deque<PortalReport> replies;
  PortalReport last_status{};
  bool status_valid = false;
  std::uint16_t arrivals = 0;
};

SharedReadState& ReadState() {
  // Never freed: a bridge thread may still read while the process ends.
  static auto* state = new SharedReadState();
  return *state;
}

// Under the read-state lock.
void QueueReply(SharedReadState& state, const PortalReport& report) {
  if (state.replies.size() >= kReplyQueueLimit) {
    state.replies.pop_front();
  }
  state.replies.push_back(report);
}

std::atomic<bool> g_old_portal_logged{false};

bool IsBlockReply(const PortalReport& report) {
  return report[0] == 'Q' && (report[1] & kBlockDoneBit) != 0;
}

}  // namespace

void ForgetOldPortalNote() {
  g_old_portal_logged.store(false);
}

UsbPortal::UsbPortal() : UsbPortal(CurrentHidTransport(), SteadyNowNs) {}

UsbPortal::UsbPortal(HidTransport& transport, SteadyClock clock)
    : clock_(std::move(clock)), speaker_([this](std::span<const std::uint8_t> report) {
        return WriteSpeakerReport(report);
      }) {
  Open(transport);
}

UsbPortal::~UsbPortal() {
  speaker_.Stop();
  device_.reset();
}

void UsbPortal::Open(HidTransport& transport) {
  if (!transport.Init()) {
    return;
  }
  for (const std::uint16_t product_id : kUsbPortalProductIds) {
    device_ = transport.Open(kUsbPortalVendorId, product_id);
    if (device_) {
      return;
    }
  }
}

bool UsbPortal::IsOpen() const {
  return device_ != nullptr;
}

int UsbPortal::ErrorCount() const {
  return error_count_.load();
}

bool UsbPortal::HasSeenTransferError() const {
  return send_failure_seen_.load() || read_failure_seen_.load();
}

void UsbPortal::RecordFailure(std::atomic<bool>& seen, const char* what) {
  ++error_count_;
  if (seen.exchange(true)) {
    return;
  }
  std::string text = device_->LastError();
  if (text.empty()) {
    text = "(no error message)";
  }
  REXLOG_WARN("core", "Portal (usb): {} failed: {}", what, text);
}

void UsbPortal::SendRaw(const PortalReport& command) {
  if (!device_) {
    return;
  }
  std::array<std::uint8_t, kPortalReportSize + 1> report{};
  std::copy(command.begin(), command.end(), report.begin() + 1);
  if (device_->SendOutputReport(report) < 0) {
    RecordFailure(send_failure_seen_, "hid_send_output_report");
  } else {
    error_count_ = 0;
  }
}

PortalReport UsbPortal::ReceiveRaw() {
  PortalReport report{};
  if (!device_) {
    return report;
  }
  const int count = device_->ReadTimeout(report, kReadTimeoutMs);
  if (count < 0) {
    RecordFailure(read_failure_seen_, "hid_read");
    return PortalReport{};
  }
  error_count_ = 0;
  if (count == 0) {
    return PortalReport{};
  }
  // An older portal's ready reply is reported as the newer one's, which is
  // what the game knows.
  if (report[0] == 'R' && report[1] == 0x01) {
    if (!g_old_portal_logged.exchange(true)) {
      REXLOG_INFO("core", "Portal (usb): old portal (ready reply 52 01 {:02X}), reporting 52 02 1B",
                  report[2]);
    }
    report[1] = 0x02;
    report[2] = 0x1B;
  }
  return report;
}

void UsbPortal::Write(const PortalReport& command) {
  // The game's commands wait for no dump; the bridge's wait for one transfer.
  const auto dropped = [this] {
    return dump_slot_.load() >= 0 && !dumps_kept_out_of_reads_.load();
  };
  if (dropped()) {
    return;
  }
  std::lock_guard lock(device_lock_);
  if (dropped()) {
    return;
  }
  if (command[0] == 'W' && rex::ShouldLog("core", spdlog::level::trace)) {
    REXLOG_TRACE("core", "Portal figure research: usb slot {} block {} write -> {}",
                 command[1] & 0x0F, command[2], HexText(command.data() + 3, kFigureBlockSize));
  }
  SendRaw(command);
}

PortalReport UsbPortal::SynthesizedStatus(int dumped_slot) {
  PortalReport report{};
  report[0] = kStatusLetter;
  std::uint32_t word = 0;
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    if (static_cast<int>(slot) != dumped_slot && present_[slot].load()) {
      word |= static_cast<std::uint32_t>(SlotStatus::kPresent) << (2 * slot);
    }
  }
  SetSlotStatusWord(report, word);
  report[5] = synthesized_counter_.fetch_add(1);
  report[kStatusActiveByte] = active_.load() ? 1 : 0;
  return report;
}

PortalReport UsbPortal::ReadFromDevice() {
  SharedReadState& state = ReadState();
  std::lock_guard lock(state.mutex);
  for (int i = 0; i < kMaxReportsPerRead; ++i) {
    const PortalReport report = ReceiveRaw();
    if (report[0] == 0) {
      break;
    }
    if (report[0] == kStatusLetter) {
      const std::uint32_t word = SlotStatusWord(report);
      for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
        if (StatusOfSlot(word, slot) == SlotStatus::kArrived) {
          state.arrivals |= static_cast<std::uint16_t>(1U << slot);
        }
      }
      state.last_status = report;
      state.status_valid = true;
      continue;
    }
    QueueReply(state, report);
  }
  if (!state.replies.empty()) {
    const PortalReport reply = state.replies.front();
    state.replies.pop_front();
    return reply;
  }
  if (!state.status_valid) {
    return PortalReport{};
  }
  PortalReport status = state.last_status;
  std::uint32_t word = SlotStatusWord(status);
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    if ((state.arrivals >> slot & 1U) != 0 && StatusOfSlot(word, slot) == SlotStatus::kPresent) {
      word |= static_cast<std::uint32_t>(SlotStatus::kArrived) << (2 * slot);
    }
  }
  SetSlotStatusWord(status, word);
  state.status_valid = false;
  state.arrivals = 0;
  return status;
}

void UsbPortal::KeepDumpsOutOfReads() {
  dumps_kept_out_of_reads_ = true;
}

// The dump has the device; the reader gets what needs no transfer.
PortalReport UsbPortal::ReadDuringDump(int dumped_slot) {
  if (!dumps_kept_out_of_reads_.load()) {
    return SynthesizedStatus(dumped_slot);
  }
  SharedReadState& state = ReadState();
  std::lock_guard lock(state.mutex);
  if (state.replies.empty()) {
    return PortalReport{};
  }
  const PortalReport reply = state.replies.front();
  state.replies.pop_front();
  return reply;
}

PortalReport UsbPortal::Read() {
  // Checked again under the device lock: a dump may begin while this read
  // waits for it.
  int dumped_slot = dump_slot_.load();
  PortalReport report{};
  if (dumped_slot >= 0) {
    report = ReadDuringDump(dumped_slot);
  } else {
    std::lock_guard lock(device_lock_);
    dumped_slot = dump_slot_.load();
    report = dumped_slot >= 0 ? ReadDuringDump(dumped_slot) : ReadFromDevice();
  }
  if (report[0] != 0) {
    ObserveReply(report);
  }
  return report;
}

void UsbPortal::ObserveReply(const PortalReport& report) {
  if (report[0] == kStatusLetter) {
    ObserveStatus(report);
  } else if (IsBlockReply(report)) {
    ObserveBlock(report);
  }
}

void UsbPortal::ObserveStatus(const PortalReport& report) {
  active_ = report[kStatusActiveByte] != 0;
  const std::uint32_t word = SlotStatusWord(report);
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    const bool present = StatusOfSlot(word, slot) != SlotStatus::kEmpty;
    present_[slot] = present;
    if (present) {
      continue;
    }
    {
      std::lock_guard lock(toy_mutex_);
      toys_[slot].known = false;
    }
    std::lock_guard lock(cache_mutex_);
    cache_[slot] = CachedImage{};
  }
}

void UsbPortal::ObserveBlock(const PortalReport& report) {
  const unsigned slot = report[1] & 0x0F;
  const unsigned block = report[2];
  const std::uint8_t* bytes = report.data() + 3;
  if (rex::ShouldLog("core", spdlog::level::trace)) {
    REXLOG_TRACE("core", "Portal figure research: usb slot {} block {} read -> {}", slot, block,
                 HexText(bytes, kFigureBlockSize));
  }
  if (block < kFigureBlockCount) {
    std::lock_guard lock(cache_mutex_);
    std::copy_n(bytes, kFigureBlockSize, cache_[slot].image.begin() + block * kFigureBlockSize);
    cache_[slot].known[block] = true;
  }
  if (block == 1) {
    std::lock_guard lock(toy_mutex_);
    toys_[slot].toy_id = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    toys_[slot].variant = static_cast<std::uint16_t>(bytes[12] | (bytes[13] << 8));
    toys_[slot].known = true;
  }
}

void UsbPortal::WriteAudio(std::span<const std::int16_t> samples) {
  if (!IsOpen()) {
    return;
  }
  speaker_.WriteAudio(samples);
}

int UsbPortal::WriteSpeakerReport(std::span<const std::uint8_t> report) {
  std::lock_guard lock(device_lock_);
  return device_ ? device_->Write(report) : -1;
}

std::vector<int> UsbPortal::PresentSlots() const {
  std::vector<int> slots;
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    if (present_[slot].load()) {
      slots.push_back(static_cast<int>(slot));
    }
  }
  return slots;
}

bool UsbPortal::AnyFigurePresent() const {
  return std::any_of(present_.begin(), present_.end(),
                     [](const std::atomic<bool>& present) { return present.load(); });
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> UsbPortal::SlotToyId(unsigned slot) const {
  if (slot >= kPortalSlotCount) {
    return std::nullopt;
  }
  std::lock_guard lock(toy_mutex_);
  if (!toys_[slot].known) {
    return std::nullopt;
  }
  return std::pair{toys_[slot].toy_id, toys_[slot].variant};
}

std::optional<FigureDump> UsbPortal::GetCachedFigure(unsigned slot) const {
  if (slot >= kPortalSlotCount) {
    return std::nullopt;
  }
  std::lock_guard lock(cache_mutex_);
  const CachedImage& cached = cache_[slot];
  for (const unsigned block : {0U, 1U, 8U, 10U, 12U}) {
    if (!cached.known[block]) {
      return std::nullopt;
    }
  }
  return cached.image;
}

// One query and the wait for its answer, each transfer under the device lock
// alone. Only the answer for this slot and block counts: a late reply to
// another query never lands in the image. With dumps kept out of reads, every
// reply that does not answer the dump waits in the reply queue for a Read (the
// bridge's own requests go on during a dump); otherwise the dump uses it up.
bool UsbPortal::DumpBlock(unsigned slot, unsigned block, FigureDump& image) {
  const PortalReport query = PortalCommand('Q', static_cast<int>(slot), static_cast<int>(block));
  {
    std::lock_guard lock(device_lock_);
    SendRaw(query);
  }
  const std::int64_t deadline = clock_() + kDumpBlockDeadlineNs;
  while (clock_() < deadline) {
    PortalReport report;
    {
      std::lock_guard lock(device_lock_);
      report = ReceiveRaw();
    }
    if (IsBlockReply(report) && (report[1] & 0x0F) == slot && report[2] == block) {
      std::copy_n(report.begin() + 3, kFigureBlockSize, image.begin() + block * kFigureBlockSize);
      return true;
    }
    if (report[0] == kStatusLetter) {
      if ((static_cast<unsigned>(StatusOfSlot(SlotStatusWord(report), slot)) & 1U) == 0) {
        return false;
      }
    } else if (report[0] != 0 && dumps_kept_out_of_reads_.load()) {
      SharedReadState& state = ReadState();
      std::lock_guard lock(state.mutex);
      QueueReply(state, report);
    }
  }
  return false;
}

std::optional<FigureDump> UsbPortal::DumpFigure(unsigned slot, std::string* error) {
  const auto fail = [error](const char* text) {
    if (error != nullptr) {
      *error = text;
    }
    return std::nullopt;
  };
  if (slot >= kPortalSlotCount) {
    return fail("invalid slot");
  }
  if (!IsOpen()) {
    return fail("no USB portal open");
  }
  if (!present_[slot].load()) {
    return fail("no figure in that slot");
  }
  std::lock_guard dump_lock(dump_mutex_);
  dump_slot_ = static_cast<int>(slot);
  FigureDump image{};
  bool complete = true;
  for (unsigned block = 0; block < kFigureBlockCount && complete; ++block) {
    complete = DumpBlock(slot, block, image);
  }
  dump_slot_ = -1;
  if (!complete) {
    return fail("the figure was removed or stopped responding during the dump");
  }
  return image;
}

}  // namespace brightkins::portal
