/*
 * Passes reports between the game and a software or real portal, and rewrites status reports after
 * a start or reconnect so that figures already standing there appear to arrive. One wrapper also
 * sends colour commands to a bridge. The USB wrapper looks after its connection on each read and
 * write, and publishes the current device, or null, through its hooks.
 */
#include "portal_rex/front/portal_decorators.h"

#include <string>
#include <utility>

#include "portal/xam_portal_protocol.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DECLARE_FLAG(std::string, portal_audio);

namespace brightkins {
namespace {

using portal::PortalReport;

constexpr int kArrivingReports = 8;
constexpr std::int64_t kSecondNs = 1'000'000'000;

// Counts status reports only; others pass untouched. The first shows every slot empty, the next 8
// mark present figures as arrived (counter 0 to 7), and from then on reports go through unchanged.
void TransitionFilter(PortalReport& report, Transition& state, int& counter) {
  if (report[0] != portal::kStatusLetter || state == Transition::kPassThrough) {
    return;
  }
  if (state == Transition::kShowEmpty) {
    portal::SetSlotStatusWord(report, 0);
    state = Transition::kShowArriving;
    return;
  }
  std::uint32_t word = portal::SlotStatusWord(report);
  for (unsigned slot = 0; slot < portal::kPortalSlotCount; ++slot) {
    if (portal::StatusOfSlot(word, slot) == portal::SlotStatus::kPresent) {
      // Each slot has two bits, so slot 3 is shifted by 6. Slots that are not present keep their
      // bits.
      word |= static_cast<std::uint32_t>(portal::SlotStatus::kArrived) << (2 * slot);
    }
  }
  portal::SetSlotStatusWord(report, word);
  if (counter++ >= kArrivingReports - 1) {
    state = Transition::kPassThrough;
  }
}

}  // namespace

void TellNoRealPortal(bool& told) {
  // Tests and sets the flag in one step, so repeated failed attempts log this once per flag.
  if (!std::exchange(told, true)) {
    REXLOG_WARN("core",
                "Portal (usb): no real portal found (USB {:04x}:{:04x} or {:04x}:{:04x}); the game "
                "sees an empty portal until one is plugged in",
                portal::kUsbPortalVendorId, portal::kUsbPortalProductIds[0],
                portal::kUsbPortalVendorId, portal::kUsbPortalProductIds[1]);
  }
}

TransitioningPortal::TransitioningPortal(portal::SoftwarePortal* software) : software_(software) {}

void TransitioningPortal::Write(const PortalReport& command) {
  software_->Write(command);
}

PortalReport TransitioningPortal::Read() {
  PortalReport report = software_->Read();
  TransitionFilter(report, state_, counter_);
  return report;
}

void TransitioningPortal::WriteAudio(std::span<const std::int16_t> samples) {
  software_->WriteAudio(samples);
}

HybridPortal::HybridPortal(portal::SoftwarePortal* software, portal::PortalBridge* bridge)
    : TransitioningPortal(software), bridge_(bridge) {}

void HybridPortal::Write(const PortalReport& command) {
  TransitioningPortal::Write(command);
  if (command[0] == 'C') {
    bridge_->SetColour(command);
  }
}

UsbHotPlugPortal::UsbHotPlugPortal(UsbHotPlugHooks hooks) : hooks_(std::move(hooks)) {}

void UsbHotPlugPortal::Connect() {
  usb_ = hooks_.open();
  if (usb_ == nullptr) {
    TellNoRealPortal(told_missing_);
    return;
  }
  // Restarts the sequence for each new connection, so the game notices figures that stood on the
  // portal before it was plugged in.
  state_ = Transition::kShowEmpty;
  counter_ = 0;
  REXLOG_INFO("core", "Portal: usb device connected");
}

portal::UsbPortal* UsbHotPlugPortal::Usb() const {
  return usb_;
}

void UsbHotPlugPortal::Write(const PortalReport& command) {
  MaybeReconnect();
  if (usb_ != nullptr) {
    usb_->Write(command);
  }
}

PortalReport UsbHotPlugPortal::Read() {
  MaybeReconnect();
  PortalReport report = usb_ != nullptr ? usb_->Read() : PortalReport{};
  TransitionFilter(report, state_, counter_);
  return report;
}

// Does not try to reconnect; that is left to Read and Write.
void UsbHotPlugPortal::WriteAudio(std::span<const std::int16_t> samples) {
  if (usb_ != nullptr && FLAGS_portal_audio.Get() != "off") {
    usb_->WriteAudio(samples);
  }
}

// A device is kept while its error count is below the limit. Once it is dropped, null is published
// before any new attempt, which may follow in the same call.
void UsbHotPlugPortal::MaybeReconnect() {
  if (usb_ != nullptr && usb_->ErrorCount() < kUnpluggedErrorCount) {
    return;
  }
  if (usb_ != nullptr) {
    REXLOG_WARN("core", "Portal: usb device appears to have been disconnected; will keep retrying");
    usb_ = nullptr;
    hooks_.publish(nullptr);
  }
  const std::int64_t now = hooks_.now();
  // At most one attempt a second. The time is stored before connecting, so failed attempts count
  // too.
  if (now - last_attempt_ns_ >= kSecondNs) {
    last_attempt_ns_ = now;
    Connect();
    hooks_.publish(usb_);
  }
}

}  // namespace brightkins
