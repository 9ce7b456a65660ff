#pragma once

// The emulated portal: sixteen slots that may each hold a figure's dump, answering
// the game's commands with replies and status reports as a real portal does.
// Every operation is safe from any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "portal/figure_dump.h"
#include "portal/portal_device.h"

namespace brightkins::portal {

class PortalAudioSink;

class SoftwarePortal : public PortalDevice {
 public:
  // Called outside the portal's lock after each successful block write, with the
  // slot's whole image as it now is and the slot's figure file, if any.
  using WriteCallback = std::function<void(int slot, const FigureDump& image,
                                           const std::optional<std::filesystem::path>& file)>;
  // Called under the lock for each block the game reads ("read") or writes
  // ("write"); it must not call back into this portal.
  using ResearchCallback = std::function<void(const char* operation, int slot, int block,
                                              const std::uint8_t* bytes, std::uint64_t count)>;
  // Called outside the lock before a figure is placed into a slot or taken off,
  // so that images still on their way to a figure file get there first.
  using SlotChangeCallback = std::function<void()>;

  SoftwarePortal() = default;
  ~SoftwarePortal() override = default;
  SoftwarePortal(const SoftwarePortal&) = delete;
  SoftwarePortal& operator=(const SoftwarePortal&) = delete;

  void Write(const PortalReport& command) override;
  // The oldest queued reply, or else a new status report.
  PortalReport Read() override;
  // Hands the samples to the attached speaker sink; drops them without one.
  void WriteAudio(std::span<const std::int16_t> samples) override;

  // Slot numbers above 15 give false or nothing and change nothing.
  // Replaces whatever the slot held; the game sees the figure arrive.
  bool PlaceFigure(unsigned slot, const FigureDump& image,
                   std::optional<std::filesystem::path> file);
  // True when the slot held a figure; the game then sees it depart.
  bool RemoveFigure(unsigned slot);
  bool IsOccupied(unsigned slot) const;
  // The slot's image with every block the game has written.
  std::optional<FigureDump> GetFigureData(unsigned slot) const;
  std::optional<std::filesystem::path> GetFigurePath(unsigned slot) const;

  void SetWriteCallback(WriteCallback callback);
  void SetResearchCallback(ResearchCallback callback);
  void SetSlotChangeCallback(SlotChangeCallback callback);
  // Not owned; null detaches.
  void SetAudioSink(PortalAudioSink* sink);

 private:
  struct Slot {
    bool present = false;
    SlotStatus status = SlotStatus::kEmpty;
    int arrival_count = 0;
    FigureDump image{};
    // Shared with the save requests of the game's block writes, which then
    // copy no path on the game's thread; never null, replaced whole.
    std::shared_ptr<const std::optional<std::filesystem::path>> file = NoFile();
  };
  struct SaveRequest {
    int slot = 0;
    FigureDump image{};
    std::shared_ptr<const std::optional<std::filesystem::path>> file;
  };

  static std::shared_ptr<const std::optional<std::filesystem::path>> NoFile();

  void Activate(const PortalReport& command);
  void ReadBlock(const PortalReport& command);
  std::optional<SaveRequest> WriteBlock(const PortalReport& command);
  // WriteBlock under the lock, then the write callback outside it.
  void WriteBlockAndSave(const PortalReport& command);
  // The slot's image when the command names an occupied slot and a block below 64.
  FigureDump* BlockTarget(unsigned slot, unsigned block);
  void BeforeSlotChange();
  PortalReport BuildStatusReport();
  void AdvanceSlotStates();

  std::atomic<PortalAudioSink*> sink_{nullptr};
  mutable std::mutex mutex_;
  std::deque<PortalReport> replies_;
  std::array<Slot, kPortalSlotCount> slots_{};
  bool active_ = false;
  std::uint8_t status_counter_ = 0;
  WriteCallback write_callback_;
  ResearchCallback research_callback_;
  SlotChangeCallback slot_change_callback_;
};

// The line for a block past the figure is logged once per process; this lets
// it come once more (a test's start).
void ForgetBlockOutOfRangeNote();

}  // namespace brightkins::portal
