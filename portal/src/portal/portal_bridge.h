#pragma once

// The hybrid bridge: figures put on a real portal appear on the software
// portal. Each real figure is read block by block, saved as a backup figure
// file and placed in a free emulated slot (the highest first) with the backup
// as its figure file; blocks the game changes are written back to the real
// figure, the game's colour commands reach the real portal, and a lifted real
// figure leaves its emulated slot. Everything it does is told as short notices.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "portal/figure_dump.h"
#include "portal/portal_device.h"
#include "portal/software_portal.h"
#include "portal/steady_clock.h"

namespace brightkins::portal {

struct BridgeOptions {
  // Empty: no backup files are written.
  std::filesystem::path backup_folder;
  // Must not call back into the bridge: two notices are given under its lock.
  std::function<void(const std::string& notice)> notice;
  // A real figure has just been put into this emulated slot.
  std::function<void(int emulated_slot)> placed;
};

// Bytes 0 to 3 of the image, little-endian.
std::uint32_t FigureUid(const FigureDump& image);
// Eight upper-case hexadecimal digits.
std::string FormatUid(std::uint32_t uid);

class PortalBridge {
 public:
  PortalBridge(SoftwarePortal* software, BridgeOptions options, SteadyClock clock = SteadyNowNs);

  // One step, on the bridge thread, with the open real portal or null.
  void Poll(PortalDevice* real);
  // The game wrote a block of the emulated slot (guest thread), before the
  // image is saved to the slot's figure file.
  void EmulatedSlotWritten(int emulated_slot, const FigureDump& image);
  // The game's colour command; the newest reaches the real portal, at most
  // one every 100 ms.
  void SetColour(const PortalReport& command);
  // UIDs of the mirrored real figures, in real-slot order.
  std::vector<std::uint32_t> RealFigureUids() const;
  bool IsMirrored(int emulated_slot) const;
  // Follows a mirrored figure that the portal menu moved or took off.
  void RefreshMirrorSlots();

 private:
  enum class SlotState { kEmpty = 0, kReading = 1, kMirrored = 2, kFailed = 3 };
  struct RealSlot {
    SlotState state = SlotState::kEmpty;
    FigureDump image{};
    int blocks_read = 0;
    int read_failures = 0;
    std::uint32_t uid = 0;
    std::filesystem::path backup_path;
  };
  struct Mirror {
    int emulated_slot = -1;
    FigureDump last_known{};
    std::uint32_t uid = 0;
    bool mirrored = false;
  };
  struct WriteJob {
    int real_slot = 0;
    int block = 0;
    std::array<std::uint8_t, kFigureBlockSize> data{};
    int tries = 0;
  };
  struct PendingRequest {
    std::uint8_t letter = 0;
    int real_slot = 0;
    int block = 0;
    std::int64_t sent_ns = 0;
    bool pending = false;
  };

  void HandleReply(const PortalReport& report);
  void HandleStatus(const PortalReport& report);
  void HandleBlockRead(const PortalReport& report);
  void HandleBlockWrite(const PortalReport& report);
  bool AnswersPending(const PortalReport& report) const;
  void HandleTimeOut();
  void IssueNextRequest();
  void Send(const PortalReport& command);
  void MirrorRealFigure(int real_slot);
  std::filesystem::path SaveBackup(RealSlot& slot, const std::string& name);
  void DetachRealSlot(int real_slot, const std::string& reason);
  int FindEmulatedSlotByPath(const std::filesystem::path& path) const;
  // The emulated slot that still holds the real slot's mirror, or -1: found by
  // its backup file, or, without one, by the slot it was placed in holding a
  // figure of no file with the real figure's UID.
  int FindMirrorSlot(const RealSlot& slot, int placed_slot) const;
  void Notify(const std::string& text) const;

  SoftwarePortal* software_;
  BridgeOptions options_;
  SteadyClock clock_;
  // Bridge thread only.
  PortalDevice* real_ = nullptr;
  std::array<RealSlot, kPortalSlotCount> slots_{};
  PendingRequest request_;
  std::int64_t colour_sent_ns_ = 0;

  mutable std::mutex mutex_;
  std::array<Mirror, kPortalSlotCount> mirrors_{};
  std::deque<WriteJob> writes_;
  PortalReport colour_{};
  bool colour_pending_ = false;
};

}  // namespace brightkins::portal
