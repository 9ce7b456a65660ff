/*
 * Fills a driver's place in the input system without offering hardware: Setup succeeds, so the
 * driver can be added, and requests for a device fail whatever the id.
 */
#pragma once

#include "rex/input/input_driver.h"

namespace rex::input::nop {

// A driver with no devices: every device reads as not connected.
class NopInputDriver final : public InputDriver {
 public:
  using InputDriver::InputDriver;
  std::uint32_t Setup() override { return kResultSuccess; }
  // Leaves the vector as it is, so entries already in it stay.
  void ListDevices(std::vector<DeviceEntry>& /*devices*/) override {}
  std::uint32_t GetState(DeviceId, PadState*) override { return kResultDeviceNotConnected; }
  std::uint32_t GetCapabilities(DeviceId, PadCapabilities*) override {
    return kResultDeviceNotConnected;
  }
  std::uint32_t SetState(DeviceId, PadVibration*) override { return kResultDeviceNotConnected; }
  std::uint32_t GetKeystroke(DeviceId, Keystroke*) override { return kResultDeviceNotConnected; }
};

}  // namespace rex::input::nop
