#pragma once

// A real portal on USB as the tests see it: a HID transport whose device
// speaks the portal's 32-byte protocol (ready, activate, status reports with
// arrivals and departures, block reads and writes, colour), can be unplugged
// and plugged back in under another product id, and can be scripted to stay
// silent, answer late, or slip in a reply of its own; its reads of a report
// can be held and let through one by one. Safe from any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "portal/figure_dump.h"
#include "portal/portal_device.h"
#include "portal/usb/hid_transport.h"

namespace dawn::test {

using brightkins::portal::FigureDump;
using brightkins::portal::PortalReport;

// A figure of the catalogue's record `index` with this UID, whose bytes past
// its header all differ from their neighbours.
FigureDump CataloguedFigure(std::size_t index, std::uint32_t uid);

class FakeRealPortal : public brightkins::portal::HidTransport {
 public:
  FakeRealPortal();
  // As new: unplugged, empty, answering, no hooks, nothing recorded; devices
  // opened before fail from then on (a test's start: the fake lives on).
  void Reset();

  bool Init() override { return true; }
  std::unique_ptr<brightkins::portal::HidDevice> Open(std::uint16_t vendor_id,
                                                      std::uint16_t product_id) override;

  // Devices opened before an unplug fail every transfer from then on.
  void Plug(std::uint16_t product_id = 0x0150);
  void Unplug();
  void PlaceFigure(int slot, const FigureDump& image);
  void LiftFigure(int slot);
  std::optional<FigureDump> Figure(int slot) const;
  // The ready reply's two bytes after 'R' (a newer portal: 0x02 0x1B).
  void SetReadyReply(std::uint8_t kind1, std::uint8_t kind2);
  // Queued ahead of whatever the portal answers next.
  void InjectReply(const PortalReport& report);
  // False: no status reports come unasked (a portal sends them all the time).
  void SetStatusReports(bool on);
  // False: block queries and writes get no answer at all.
  void SetAnswering(bool answering);
  // The next `count` transfers fail, then the portal works again.
  void FailNext(int count);
  // Called with the slot and block of each block query as it arrives, before
  // the answer; it may unplug, lift or inject.
  void SetQueryHook(std::function<void(int slot, int block)> hook);
  // Called once, on the opener's thread, when the next device has been opened
  // and before the opener gets it.
  void SetOpenHook(std::function<void()> hook);
  // While held, every read of a report waits (inside its transfer) until it is
  // let through; releasing lets every read go on at once.
  void HoldReads(bool hold);
  void LetReadsThrough(int count);
  // A read waits to be let through.
  bool ReadIsHeld() const;
  // Waits for that, at most 5 s; false when no read came.
  bool WaitForHeldRead();

  // Every command received, in order, and the product ids asked for.
  std::vector<PortalReport> Commands() const;
  int CommandCount(std::uint8_t letter) const;
  std::vector<std::uint16_t> OpenedProducts() const;
  int SpeakerWrites() const;

  // The device side, called by the devices it opened.
  int Send(int connection, const PortalReport& command);
  int Receive(int connection, PortalReport& report);
  int SpeakerWrite(int connection);

 private:
  struct Slot {
    std::optional<FigureDump> figure;
    bool arrived = false;
    bool departed = false;
  };
  void Answer(const PortalReport& command);
  PortalReport Status();

  mutable std::mutex mutex_;
  bool plugged_ = false;
  std::uint16_t product_id_ = 0;
  int connection_ = 0;
  std::vector<Slot> slots_;
  std::deque<PortalReport> replies_;
  bool status_due_ = true;
  bool active_ = false;
  std::uint8_t counter_ = 0;
  std::uint8_t ready1_ = 0x02;
  std::uint8_t ready2_ = 0x1B;
  bool answering_ = true;
  bool status_reports_ = true;
  std::function<void(int, int)> query_hook_;
  std::function<void()> open_hook_;
  std::vector<PortalReport> commands_;
  std::vector<std::uint16_t> opened_;
  int speaker_writes_ = 0;
  int failures_due_ = 0;
  std::condition_variable reads_changed_;
  bool hold_reads_ = false;
  int reads_waiting_ = 0;
  int reads_let_through_ = 0;
};

// A clock the test moves; `step` is added at every reading.
class TestClock {
 public:
  explicit TestClock(std::int64_t start_ns = 100'000'000'000, std::int64_t step_ns = 0);
  std::int64_t Now();
  void Advance(std::int64_t ns);
  std::function<std::int64_t()> Function();

 private:
  std::mutex mutex_;
  std::int64_t now_;
  std::int64_t step_;
};

}  // namespace dawn::test
