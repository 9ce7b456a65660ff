#pragma once

// The devices the portal front hands the game, each in front of a portal of
// the core. A portal that has just appeared looks as if every figure was just
// put down: its first status report shows an empty portal, the next eight
// every present figure as arriving, later ones pass unchanged. Only the
// portal handler calls a decorator, under its mutex: no lock inside.

#include <cstdint>
#include <functional>
#include <span>

#include "portal/portal_bridge.h"
#include "portal/portal_device.h"
#include "portal/software_portal.h"
#include "portal/usb/usb_portal.h"

namespace brightkins {

// Consecutive failed transfers from which a real portal counts as unplugged.
inline constexpr int kUnpluggedErrorCount = 5;

// Said once per looker, so a missing portal is not a mystery and not a flood.
void TellNoRealPortal(bool& told);

// How far a decorator has come in showing its portal as just appeared.
enum class Transition : int { kShowEmpty = 0, kShowArriving = 1, kPassThrough = 2 };

// The software portal, shown as just appeared.
class TransitioningPortal : public portal::PortalDevice {
 public:
  explicit TransitioningPortal(portal::SoftwarePortal* software);

  void Write(const portal::PortalReport& command) override;
  portal::PortalReport Read() override;
  void WriteAudio(std::span<const std::int16_t> samples) override;

 private:
  portal::SoftwarePortal* software_;
  Transition state_ = Transition::kShowEmpty;
  int counter_ = 0;
};

// The software portal, whose colour commands also light the real portal.
class HybridPortal : public TransitioningPortal {
 public:
  HybridPortal(portal::SoftwarePortal* software, portal::PortalBridge* bridge);

  void Write(const portal::PortalReport& command) override;

 private:
  portal::PortalBridge* bridge_;
};

// What a hot-plug device calls on in the front that made it.
struct UsbHotPlugHooks {
  // A real portal, or null when none opens.
  std::function<portal::UsbPortal*()> open;
  // Makes the device's portal (null once it went away) the active one, while
  // the switch that made the device is still the current one.
  std::function<void(portal::UsbPortal*)> publish;
  // Nanoseconds of the clock the attempts are spaced on.
  std::function<std::int64_t()> now;
};

// The real portal, opened again after it went away (the real speaker plays
// unless portal_audio is "off"): at most one attempt a second, made on the
// game's own read or write.
class UsbHotPlugPortal : public portal::PortalDevice {
 public:
  explicit UsbHotPlugPortal(UsbHotPlugHooks hooks);

  // Opens the real portal; the caller publishes Usb(): the switch itself
  // under its lock, a later attempt through the hooks' publish.
  void Connect();
  portal::UsbPortal* Usb() const;

  void Write(const portal::PortalReport& command) override;
  portal::PortalReport Read() override;
  void WriteAudio(std::span<const std::int16_t> samples) override;

 private:
  void MaybeReconnect();

  const UsbHotPlugHooks hooks_;
  portal::UsbPortal* usb_ = nullptr;
  Transition state_ = Transition::kShowEmpty;
  int counter_ = 0;
  std::int64_t last_attempt_ns_ = 0;
  bool told_missing_ = false;
};

}  // namespace brightkins
