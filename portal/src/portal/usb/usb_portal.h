#pragma once

// A real portal attached by USB, driven as a HID device. It passes the game's
// commands and the portal's replies through, keeps per real slot what the
// replies handed out showed (presence, toy id, the blocks of the dump seen),
// reads a whole figure on request, and plays speaker sound on the portal's
// own speaker from a writer thread. Every operation is safe from any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portal/figure_dump.h"
#include "portal/portal_device.h"
#include "portal/speaker_writer.h"
#include "portal/steady_clock.h"
#include "portal/usb/hid_transport.h"
#include "portal/usb/transfer_lock.h"

namespace brightkins::portal {

inline constexpr std::uint16_t kUsbPortalVendorId = 0x1430;
// Tried in this order.
inline constexpr std::array<std::uint16_t, 2> kUsbPortalProductIds = {0x0150, 0x1F17};

class UsbPortal : public PortalDevice {
 public:
  // Opens the first portal found through the current transport; never fails,
  // see IsOpen.
  UsbPortal();
  UsbPortal(HidTransport& transport, SteadyClock clock);
  // Stops the speaker writer, then closes the device.
  ~UsbPortal() override;
  UsbPortal(const UsbPortal&) = delete;
  UsbPortal& operator=(const UsbPortal&) = delete;

  bool IsOpen() const;
  // Consecutive failed sends and reads; 0 after any success. 5 or more means
  // the portal has gone.
  int ErrorCount() const;
  // A send or a read has failed since the portal opened; no later success
  // clears it.
  bool HasSeenTransferError() const;

  // Dropped while a dump runs, unless dumps are kept out of reads: then it is
  // sent between two of the dump's transfers.
  void Write(const PortalReport& command) override;
  // One reply per call in the order they came; a status report only when no
  // reply waits (the newest one, with any arrival an older one showed); 32
  // zero bytes when there is nothing. During a dump the device is left to the
  // dump and the call never waits for it: a made-up status report in which
  // the dumped slot is empty (or, with dumps kept out of reads, the replies
  // the dump passed over, else 32 zero bytes).
  PortalReport Read() override;
  // Queued for the portal's speaker; the game's thread never waits for USB.
  void WriteAudio(std::span<const std::int16_t> samples) override;

  // Real slots whose figure the last status report handed out showed.
  std::vector<int> PresentSlots() const;
  bool AnyFigurePresent() const;
  // Toy id and variant, known once block 1 of the slot's figure went by.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> SlotToyId(unsigned slot) const;
  // The blocks seen so far (zeros elsewhere), once blocks 0, 1, 8, 10 and 12 went by.
  std::optional<FigureDump> GetCachedFigure(unsigned slot) const;
  // Reads all 64 blocks of the figure in the slot. The device lock is taken
  // for each single transfer only, so the game and the menus go on meanwhile
  // (the game sees the slot empty and its commands are dropped until the dump
  // ends). With dumps kept out of reads, replies that do not answer the dump
  // wait for a later Read. On failure: nothing, and the reason in `error`
  // when given.
  std::optional<FigureDump> DumpFigure(unsigned slot, std::string* error);
  // From now on a Read during a dump gives only the replies to this reader's
  // own commands, which go on reaching the portal, instead of the made-up
  // status report: for a reader that keeps its own record of the figures (the
  // hybrid bridge), which would take the dumped slot's gap for a lift.
  void KeepDumpsOutOfReads();

 private:
  struct ToyRecord {
    std::uint16_t toy_id = 0;
    std::uint16_t variant = 0;
    bool known = false;
  };
  struct CachedImage {
    FigureDump image{};
    std::array<bool, kFigureBlockCount> known{};
  };

  void Open(HidTransport& transport);
  // Both under the device lock.
  void SendRaw(const PortalReport& command);
  PortalReport ReceiveRaw();
  PortalReport SynthesizedStatus(int dumped_slot);
  PortalReport ReadDuringDump(int dumped_slot);
  PortalReport ReadFromDevice();
  void ObserveReply(const PortalReport& report);
  void ObserveStatus(const PortalReport& report);
  void ObserveBlock(const PortalReport& report);
  int WriteSpeakerReport(std::span<const std::uint8_t> report);
  bool DumpBlock(unsigned slot, unsigned block, FigureDump& image);
  // Marks the failure kind as seen and logs its first failure.
  void RecordFailure(std::atomic<bool>& seen, const char* what);

  SteadyClock clock_;
  SpeakerWriter speaker_;
  // Handed out in the order asked for: whoever waits beside a dump waits for
  // one transfer, not for the dump.
  TransferLock device_lock_;
  std::unique_ptr<HidDevice> device_;
  // Each failure kind is logged once per object, when it is first seen.
  std::atomic<bool> send_failure_seen_ = false;
  std::atomic<bool> read_failure_seen_ = false;
  std::atomic<int> error_count_ = 0;
  std::array<std::atomic<bool>, kPortalSlotCount> present_{};
  mutable std::mutex toy_mutex_;
  std::array<ToyRecord, kPortalSlotCount> toys_{};
  mutable std::mutex cache_mutex_;
  std::array<CachedImage, kPortalSlotCount> cache_{};
  // One dump at a time; it is not held with the device lock across transfers.
  std::mutex dump_mutex_;
  std::atomic<int> dump_slot_ = -1;
  std::atomic<bool> dumps_kept_out_of_reads_ = false;
  std::atomic<bool> active_ = true;
  std::atomic<std::uint8_t> synthesized_counter_ = 0;
};

// The line for an older portal's ready reply is logged once per process; this
// lets it come once more (a test's start).
void ForgetOldPortalNote();

}  // namespace brightkins::portal
