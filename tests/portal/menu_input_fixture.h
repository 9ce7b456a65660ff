#pragma once

// A rig for the menu input layer: fake drivers (a controller driver and a
// keyboard) wrapped as the program wraps its drivers, in a real input system
// with the layer's device assignment, on a fake clock. Every rig takes fresh
// device ids, since the layer keeps its device records for the whole process.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/input/input_system.h"

namespace dawn::test {

// The buttons by their names in the *_buttons flags.
inline constexpr std::uint16_t kUp = rex::input::kButtonDpadUp;
inline constexpr std::uint16_t kStart = rex::input::kButtonStart;
inline constexpr std::uint16_t kBack = rex::input::kButtonBack;
inline constexpr std::uint16_t kLs = rex::input::kButtonLeftThumb;
inline constexpr std::uint16_t kRs = rex::input::kButtonRightThumb;
inline constexpr std::uint16_t kLb = rex::input::kButtonLeftShoulder;
inline constexpr std::uint16_t kRb = rex::input::kButtonRightShoulder;
inline constexpr std::uint16_t kGuide = rex::input::kButtonGuide;
inline constexpr std::uint16_t kA = rex::input::kButtonA;
inline constexpr std::uint16_t kB = rex::input::kButtonB;
inline constexpr std::uint16_t kX = rex::input::kButtonX;
inline constexpr std::uint16_t kY = rex::input::kButtonY;

// Devices a test plugs in and out, with pads it sets; records vibrations.
class FakePadDriver : public rex::input::InputDriver {
 public:
  FakePadDriver() : InputDriver(nullptr, 0) {}

  void Connect(rex::input::DeviceId id, std::string name, bool pinned = false);
  void Disconnect(rex::input::DeviceId id);
  void SetPad(rex::input::DeviceId id, const rex::input::Gamepad& pad);
  void SetButtons(rex::input::DeviceId id, std::uint16_t buttons);
  // Every vibration set so far, in order.
  std::vector<std::pair<rex::input::DeviceId, rex::input::PadVibration>> Vibrations() const;
  // Waits (a few seconds at most) until count vibrations were set.
  bool WaitForVibrations(std::size_t count) const;

  std::uint32_t Setup() override { return rex::input::kResultSuccess; }
  void ListDevices(std::vector<rex::input::DeviceEntry>& devices) override;
  std::uint32_t GetState(rex::input::DeviceId id, rex::input::PadState* state) override;
  std::uint32_t GetCapabilities(rex::input::DeviceId id,
                                rex::input::PadCapabilities* capabilities) override;
  std::uint32_t SetState(rex::input::DeviceId id, rex::input::PadVibration* vibration) override;
  std::uint32_t GetKeystroke(rex::input::DeviceId id, rex::input::Keystroke* keystroke) override;

 private:
  struct Device {
    rex::input::DeviceId id = 0;
    std::string name;
    bool pinned = false;
    bool connected = true;
    rex::input::PadState state;
  };
  Device* Find(rex::input::DeviceId id);

  mutable std::mutex mutex_;
  mutable std::condition_variable vibrated_;
  std::vector<Device> devices_;
  std::vector<std::pair<rex::input::DeviceId, rex::input::PadVibration>> vibrations_;
};

// The layer's clock, moved by hand.
class FakeMenuClock {
 public:
  FakeMenuClock();
  ~FakeMenuClock();
  void Advance(int milliseconds) { now_ += std::int64_t{milliseconds} * 1'000'000; }

 private:
  static std::atomic<std::int64_t> now_;
};

// A fresh device id, never used by another rig of this process.
rex::input::DeviceId NewDeviceId();

class MenuInputRig {
 public:
  MenuInputRig();
  ~MenuInputRig();

  FakePadDriver& pads() { return *pads_; }
  FakePadDriver& keyboard() { return *keyboard_; }
  rex::input::InputSystem& system() { return *system_; }
  // Hands the input system to a runtime; the rig's drivers live as long as it.
  std::unique_ptr<rex::input::InputSystem> TakeSystem() { return std::move(owned_system_); }
  brightkins::MenuInputDriver& pad_wrapper() { return *pad_wrapper_; }
  rex::input::DeviceId keyboard_id() const { return keyboard_id_; }

  // A controller plugged into the controller driver.
  rex::input::DeviceId Plug(std::string name = "Test Pad", bool pinned = false);
  // What the game reads for the player this poll.
  rex::input::Gamepad GamePad(std::uint32_t player = 0);
  // One poll of one device through its wrapper, as the game's polling does.
  rex::input::PadState Poll(rex::input::DeviceId id);

  FakeMenuClock clock;

 private:
  FakePadDriver* pads_;
  FakePadDriver* keyboard_;
  brightkins::MenuInputDriver* pad_wrapper_;
  std::unique_ptr<rex::input::InputSystem> owned_system_;
  rex::input::InputSystem* system_;
  rex::input::DeviceId keyboard_id_;
};

// Leaves the layer's shared state as a test found it: no menu, no handlers,
// and every input flag at its default.
void ResetMenuInput();

// Records the combination handlers' calls.
class ComboSpy {
 public:
  ComboSpy();
  ~ComboSpy();
  struct Call {
    brightkins::MenuCombo combo;
    rex::input::DeviceId device;
    std::uint32_t player;
  };
  std::vector<Call> Calls() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace dawn::test
