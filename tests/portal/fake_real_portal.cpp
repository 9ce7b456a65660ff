/*
 * Plays a USB portal in memory: a device handed out by Open keeps the connection number of that
 * moment, and its transfers fail once Plug, Unplug or Reset has moved the portal's own number on.
 * Commands pass through Send to Answer, which queues replies that later reads take from the front;
 * with nothing queued, reads alternate between a status report and nothing. One mutex guards the
 * portal's state, and hooks run with it released so that they can call back into the portal.
 */
#include "fake_real_portal.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "portal/brightkin_catalog.h"

namespace dawn::test {
namespace {

using brightkins::portal::HidDevice;
using brightkins::portal::kPortalSlotCount;

// Holds no state of its own beyond the connection number, and a plain reference to the portal,
// which must therefore outlive it.
class FakeHidDevice : public HidDevice {
 public:
  FakeHidDevice(FakeRealPortal& portal, int connection)
      : portal_(portal), connection_(connection) {}

  int SendOutputReport(std::span<const std::uint8_t> report) override {
    // One report id byte of 0, then the 32 bytes of the command. A report of another shape never
    // reaches the portal, so it is not recorded and uses up none of the failures set by FailNext.
    if (report.size() != 33 || report[0] != 0) {
      return -1;
    }
    PortalReport command{};
    std::copy(report.begin() + 1, report.end(), command.begin());
    return portal_.Send(connection_, command);
  }
  int ReadTimeout(std::span<std::uint8_t> buffer, int timeout_ms) override {
    if (buffer.size() != 32 || timeout_ms != 1) {
      return -1;
    }
    PortalReport report{};
    const int count = portal_.Receive(connection_, report);
    // Receive leaves the report zeroed when it has nothing or fails, so the buffer is then
    // overwritten with zeros too.
    std::copy(report.begin(), report.end(), buffer.begin());
    return count;
  }
  int Write(std::span<const std::uint8_t> report) override {
    return report.size() == 65 && report[0] == 0 ? portal_.SpeakerWrite(connection_) : -1;
  }
  std::string LastError() override { return "the fake portal is unplugged"; }

 private:
  FakeRealPortal& portal_;
  int connection_;
};

PortalReport Reply(std::uint8_t letter, int byte1, int byte2) {
  PortalReport reply{};
  reply[0] = letter;
  reply[1] = static_cast<std::uint8_t>(byte1);
  reply[2] = static_cast<std::uint8_t>(byte2);
  return reply;
}

}  // namespace

// The index is not checked and must lie within the catalogue.
FigureDump CataloguedFigure(std::size_t index, std::uint32_t uid) {
  const auto& record = brightkins::portal::BrightkinCatalog()[index];
  FigureDump image = brightkins::portal::MakeBlankFigure(record.toy_id, record.variant, uid);
  for (std::size_t i = 32; i < image.size(); ++i) {
    // Neighbours differ by 13 modulo 256: byte 32 is 417 - 256 = 161, byte 33 is 174. The pattern
    // repeats after 256 bytes, so blocks 16 apart hold the same data.
    image[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  return image;
}

FakeRealPortal::FakeRealPortal() : slots_(kPortalSlotCount) {}

// The count of waiting reads is deliberately not cleared: a read still blocked in Receive takes
// itself off it when it wakes.
void FakeRealPortal::Reset() {
  {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    product_id_ = 0;
    // Counted on rather than set back to 0, or a device from before the reset could match again.
    ++connection_;
    slots_.assign(kPortalSlotCount, Slot{});
    replies_.clear();
    status_due_ = true;
    active_ = false;
    counter_ = 0;
    ready1_ = 0x02;
    ready2_ = 0x1B;
    answering_ = true;
    status_reports_ = true;
    query_hook_ = nullptr;
    open_hook_ = nullptr;
    commands_.clear();
    opened_.clear();
    speaker_writes_ = 0;
    failures_due_ = 0;
    hold_reads_ = false;
    reads_let_through_ = 0;
  }
  reads_changed_.notify_all();
}

std::unique_ptr<HidDevice> FakeRealPortal::Open(std::uint16_t vendor_id, std::uint16_t product_id) {
  std::function<void()> hook;
  std::unique_ptr<HidDevice> device;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the checks, so refused attempts show up in OpenedProducts as well.
    opened_.push_back(product_id);
    if (!plugged_ || vendor_id != 0x1430 || product_id != product_id_) {
      return nullptr;
    }
    status_due_ = true;
    device = std::make_unique<FakeHidDevice>(*this, connection_);
    // Taken out as it is used, so it runs once; an open that was refused above leaves it in place
    // for the next.
    hook = std::exchange(open_hook_, nullptr);
  }
  // The mutex is not recursive, so the hook must run after it is released. If the hook unplugs,
  // the caller still gets a device, but its first transfer fails.
  if (hook) {
    hook();
  }
  return device;
}

// Figures stay in their slots across a replug; only queued replies and the active flag belong to
// the old connection and are dropped.
void FakeRealPortal::Plug(std::uint16_t product_id) {
  std::lock_guard lock(mutex_);
  plugged_ = true;
  product_id_ = product_id;
  ++connection_;
  replies_.clear();
  active_ = false;
}

void FakeRealPortal::Unplug() {
  std::lock_guard lock(mutex_);
  plugged_ = false;
  ++connection_;
}

// Placing over a figure reports just the arrival, and a place followed by a lift before the next
// status report shows just the departure, since each call replaces the whole slot.
void FakeRealPortal::PlaceFigure(int slot, const FigureDump& image) {
  std::lock_guard lock(mutex_);
  slots_[slot] = Slot{image, true, false};
}

void FakeRealPortal::LiftFigure(int slot) {
  std::lock_guard lock(mutex_);
  slots_[slot] = Slot{std::nullopt, false, true};
}

std::optional<FigureDump> FakeRealPortal::Figure(int slot) const {
  std::lock_guard lock(mutex_);
  return slots_[slot].figure;
}

void FakeRealPortal::SetReadyReply(std::uint8_t kind1, std::uint8_t kind2) {
  std::lock_guard lock(mutex_);
  ready1_ = kind1;
  ready2_ = kind2;
}

void FakeRealPortal::InjectReply(const PortalReport& report) {
  std::lock_guard lock(mutex_);
  replies_.push_back(report);
}

void FakeRealPortal::SetStatusReports(bool on) {
  std::lock_guard lock(mutex_);
  status_reports_ = on;
}

void FakeRealPortal::SetAnswering(bool answering) {
  std::lock_guard lock(mutex_);
  answering_ = answering;
}

// Sends and reads draw on the same count; speaker writes do not.
void FakeRealPortal::FailNext(int count) {
  std::lock_guard lock(mutex_);
  failures_due_ = count;
}

void FakeRealPortal::SetQueryHook(std::function<void(int, int)> hook) {
  std::lock_guard lock(mutex_);
  query_hook_ = std::move(hook);
}

void FakeRealPortal::SetOpenHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  open_hook_ = std::move(hook);
}

void FakeRealPortal::HoldReads(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_reads_ = hold;
    // Leftover permits are dropped, so a new hold starts with every read blocked.
    reads_let_through_ = 0;
  }
  reads_changed_.notify_all();
}

void FakeRealPortal::LetReadsThrough(int count) {
  {
    std::lock_guard lock(mutex_);
    reads_let_through_ += count;
  }
  reads_changed_.notify_all();
}

bool FakeRealPortal::ReadIsHeld() const {
  std::lock_guard lock(mutex_);
  // A read that has been let through stays in the waiting count until its thread wakes, hence the
  // comparison: with one waiting and one permit, 1 > 1 is false and nothing counts as held.
  return hold_reads_ && reads_waiting_ > reads_let_through_;
}

bool FakeRealPortal::WaitForHeldRead() {
  std::unique_lock lock(mutex_);
  return reads_changed_.wait_for(lock, std::chrono::seconds(5), [this] {
    return hold_reads_ && reads_waiting_ > reads_let_through_;
  });
}

std::vector<PortalReport> FakeRealPortal::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

int FakeRealPortal::CommandCount(std::uint8_t letter) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(commands_.begin(), commands_.end(),
                                        [&](const PortalReport& c) { return c[0] == letter; }));
}

std::vector<std::uint16_t> FakeRealPortal::OpenedProducts() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

int FakeRealPortal::SpeakerWrites() const {
  std::lock_guard lock(mutex_);
  return speaker_writes_;
}

int FakeRealPortal::Send(int connection, const PortalReport& command) {
  std::function<void(int, int)> hook;
  {
    std::lock_guard lock(mutex_);
    // The connection is tested first, so a stale device does not spend a failure. With a count of
    // 2, two transfers fail and the third passes.
    if (connection != connection_ || failures_due_-- > 0) {
      return -1;
    }
    commands_.push_back(command);
    if (command[0] == 'Q') {
      hook = query_hook_;
    }
  }
  if (hook) {
    hook(command[1] & 0x0F, command[2]);
  }
  std::lock_guard lock(mutex_);
  // The hook may have unplugged or replugged the portal; the query then stays recorded but gets no
  // answer.
  if (connection != connection_) {
    return -1;
  }
  Answer(command);
  return 33;
}

// Must be called with the mutex held.
void FakeRealPortal::Answer(const PortalReport& command) {
  const int slot = command[1] & 0x0F;
  const int block = command[2];
  switch (command[0]) {
    case 'R':
      replies_.push_back(Reply('R', ready1_, ready2_));
      break;
    case 'A':
      active_ = (command[1] & 1) != 0;
      replies_.push_back(Reply('A', command[1], 0));
      break;
    case 'Q': {
      if (!answering_) {
        break;
      }
      const auto& figure = slots_[slot].figure;
      // The refusal echoes slot and block without the 0x10 bit and with zero data. Blocks run from
      // 0 to 63, as 64 * 16 bytes make up the 1024 of a figure.
      if (!figure || block >= 64) {
        replies_.push_back(Reply('Q', slot, block));
        break;
      }
      // Block 8 of slot 3 is answered with 'Q', 0x13, 0x08 and then bytes 128 to 143 of the
      // figure.
      PortalReport reply = Reply('Q', 0x10 | slot, block);
      std::copy_n(figure->begin() + block * 16, 16, reply.begin() + 3);
      replies_.push_back(reply);
      break;
    }
    case 'W': {
      if (!answering_) {
        break;
      }
      auto& figure = slots_[slot].figure;
      if (!figure || block >= 64) {
        replies_.push_back(Reply('W', slot, block));
        break;
      }
      std::copy_n(command.begin() + 3, 16, figure->begin() + block * 16);
      replies_.push_back(Reply('W', 0x10 | slot, block));
      break;
    }
    default:
      break;
  }
}

// Building a report uses up the arrival and departure flags, so each is told once. The caller
// holds the mutex.
PortalReport FakeRealPortal::Status() {
  PortalReport report{};
  report[0] = 'S';
  std::uint32_t word = 0;
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    Slot& entry = slots_[slot];
    std::uint32_t status = 0;
    if (entry.figure) {
      status = entry.arrived ? 3 : 1;
    } else if (entry.departed) {
      status = 2;
    }
    entry.arrived = false;
    entry.departed = false;
    // Two bits a slot: a figure just placed in slot 0 and one resting in slot 2 give 3 | 1 << 4 =
    // 0x13, and 0x11 in the next report.
    word |= status << (2 * slot);
  }
  brightkins::portal::SetSlotStatusWord(report, word);
  report[5] = counter_++;
  report[6] = active_ ? 1 : 0;
  return report;
}

// A queued reply, else every other read a status report, else nothing.
int FakeRealPortal::Receive(int connection, PortalReport& report) {
  std::unique_lock lock(mutex_);
  ++reads_waiting_;
  // Wakes WaitForHeldRead, which waits on the same condition variable for a read to arrive.
  reads_changed_.notify_all();
  reads_changed_.wait(lock, [this] { return !hold_reads_ || reads_let_through_ > 0; });
  --reads_waiting_;
  if (hold_reads_) {
    --reads_let_through_;
  }
  // Checked after the wait, so a device unplugged while its read was held fails as soon as the
  // read goes on.
  if (connection != connection_ || failures_due_-- > 0) {
    return -1;
  }
  if (!replies_.empty()) {
    report = replies_.front();
    replies_.pop_front();
    return 32;
  }
  if (status_due_ && status_reports_) {
    status_due_ = false;
    report = Status();
    return 32;
  }
  // An idle portal thus returns 32, 0, 32, 0 and so on; queued replies do not disturb the
  // alternation.
  status_due_ = true;
  return 0;
}

int FakeRealPortal::SpeakerWrite(int connection) {
  std::lock_guard lock(mutex_);
  if (connection != connection_) {
    return -1;
  }
  ++speaker_writes_;
  return 65;
}

TestClock::TestClock(std::int64_t start_ns, std::int64_t step_ns)
    : now_(start_ns), step_(step_ns) {}

std::int64_t TestClock::Now() {
  std::lock_guard lock(mutex_);
  // The step is added before the value is returned: a start of 100 and a step of 5 read 105, then
  // 110.
  now_ += step_;
  return now_;
}

void TestClock::Advance(std::int64_t ns) {
  std::lock_guard lock(mutex_);
  now_ += ns;
}

std::function<std::int64_t()> TestClock::Function() {
  // The function refers to this clock, which must outlive it.
  return [this] { return Now(); };
}

}  // namespace dawn::test
