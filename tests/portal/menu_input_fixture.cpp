/*
 * Builds the fake devices that tests use to drive the menu input layer. A test changes a fake
 * device's record under the driver's mutex; the input system, or the wrapper directly, then reads
 * that record back through the driver interface, and vibrations sent the other way are stored for
 * the test to inspect. The rig keeps raw pointers to drivers whose ownership it has passed to the
 * input system, so they are valid only while that system lives. Flags and combination handlers are
 * process-wide, so tests reset them around each run.
 */
#include "menu_input_fixture.h"

#include <algorithm>
#include <chrono>

#include "rex/cvar.h"
#include "rex/input/nop_input_driver.h"

namespace dawn::test {
namespace {

using rex::input::DeviceId;

// The flags that ResetMenuInput restores. A flag a test changes but that is absent here keeps its
// value for the next test, and each name must be registered, since its flag info is dereferenced
// unchecked.
constexpr const char* kInputFlags[] = {"portal_menu_open_buttons",
                                       "portal_item_off_buttons",
                                       "player_menu_buttons",
                                       "settings_menu_buttons",
                                       "pad_map_a",
                                       "pad_map_b",
                                       "pad_map_x",
                                       "pad_map_y",
                                       "pad_map_lb",
                                       "pad_map_rb",
                                       "pad_map_lt",
                                       "pad_map_rt",
                                       "pad_map_ls",
                                       "pad_map_rs",
                                       "pad_rumble_p1",
                                       "pad_rumble_p2",
                                       "portal_menu_hold_ms",
                                       "portal_menu_chord_ms",
                                       "keyboard_player"};

}  // namespace

// A known id is only plugged back in: its old name, pinned mark and pad state stay, and the new
// arguments are ignored.
void FakePadDriver::Connect(DeviceId id, std::string name, bool pinned) {
  std::lock_guard lock(mutex_);
  if (Device* device = Find(id)) {
    device->connected = true;
    return;
  }
  Device device;
  device.id = id;
  device.name = std::move(name);
  device.pinned = pinned;
  devices_.push_back(std::move(device));
}

void FakePadDriver::Disconnect(DeviceId id) {
  std::lock_guard lock(mutex_);
  if (Device* device = Find(id)) {
    device->connected = false;
  }
}

void FakePadDriver::SetPad(DeviceId id, const rex::input::Gamepad& pad) {
  std::lock_guard lock(mutex_);
  if (Device* device = Find(id)) {
    device->state.gamepad = pad;
    // The packet number rises even when the new pad equals the old one, so each call looks like
    // fresh input.
    ++device->state.packet_number;
  }
}

// Starts from a default pad, so triggers and sticks set earlier are lost. The lock is left to
// SetPad, because the mutex is not recursive.
void FakePadDriver::SetButtons(DeviceId id, std::uint16_t buttons) {
  rex::input::Gamepad pad;
  pad.buttons = buttons;
  SetPad(id, pad);
}

std::vector<std::pair<DeviceId, rex::input::PadVibration>> FakePadDriver::Vibrations() const {
  std::lock_guard lock(mutex_);
  return vibrations_;
}

// The count is the total since the driver was made, not the number of new ones: after two have
// been seen, waiting for the next two means passing 4. Returns false after ten seconds.
bool FakePadDriver::WaitForVibrations(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return vibrated_.wait_for(lock, std::chrono::seconds(10),
                            [&] { return vibrations_.size() >= count; });
}

// The caller must hold the mutex. The pointer goes into the vector, so a later Connect that adds a
// device may invalidate it.
FakePadDriver::Device* FakePadDriver::Find(DeviceId id) {
  const auto found =
      std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.id == id; });
  return found == devices_.end() ? nullptr : &*found;
}

void FakePadDriver::ListDevices(std::vector<rex::input::DeviceEntry>& devices) {
  std::lock_guard lock(mutex_);
  for (const Device& device : devices_) {
    if (device.connected) {
      rex::input::DeviceEntry entry;
      entry.id = device.id;
      entry.name = device.name;
      entry.pinned = device.pinned;
      devices.push_back(std::move(entry));
    }
  }
}

std::uint32_t FakePadDriver::GetState(DeviceId id, rex::input::PadState* state) {
  std::lock_guard lock(mutex_);
  const Device* device = Find(id);
  // An unplugged device keeps its record, so being found is not enough here.
  if (device == nullptr || !device->connected) {
    return rex::input::kResultDeviceNotConnected;
  }
  if (state != nullptr) {
    *state = device->state;
  }
  return rex::input::kResultSuccess;
}

std::uint32_t FakePadDriver::GetCapabilities(DeviceId id,
                                             rex::input::PadCapabilities* capabilities) {
  std::lock_guard lock(mutex_);
  if (Find(id) == nullptr) {
    return rex::input::kResultDeviceNotConnected;
  }
  if (capabilities != nullptr) {
    *capabilities = rex::input::FullPadCapabilities(0xF3FF, true);
  }
  return rex::input::kResultSuccess;
}

std::uint32_t FakePadDriver::SetState(DeviceId id, rex::input::PadVibration* vibration) {
  std::lock_guard lock(mutex_);
  if (Find(id) == nullptr) {
    return rex::input::kResultDeviceNotConnected;
  }
  if (vibration != nullptr) {
    // Recorded even for a device that is unplugged, as long as its id was once connected.
    vibrations_.emplace_back(id, *vibration);
    vibrated_.notify_all();
  }
  return rex::input::kResultSuccess;
}

std::uint32_t FakePadDriver::GetKeystroke(DeviceId id, rex::input::Keystroke* keystroke) {
  std::lock_guard lock(mutex_);
  if (Find(id) == nullptr) {
    return rex::input::kResultDeviceNotConnected;
  }
  if (keystroke != nullptr) {
    // Only the virtual key is written; the other fields keep what the caller had in them.
    keystroke->virtual_key = 0x41;
  }
  return rex::input::kResultSuccess;
}

// The atomic increment gives distinct ids even to threads asking at once; the first one handed out
// is 0x7E570001.
DeviceId NewDeviceId() {
  static std::atomic<DeviceId> next{0x7E570000};
  return ++next;
}

MenuInputRig::MenuInputRig()
    : owned_system_(std::make_unique<rex::input::InputSystem>()),
      system_(owned_system_.get()),
      keyboard_id_(NewDeviceId()) {
  auto pads = std::make_unique<FakePadDriver>();
  auto keyboard = std::make_unique<FakePadDriver>();
  // The plain pointers must be taken before the moves below empty the unique ones.
  pads_ = pads.get();
  keyboard_ = keyboard.get();
  keyboard_->Connect(keyboard_id_, "Keyboard and mouse");
  auto pad_wrapper = brightkins::MakeMenuInputDriver(std::move(pads), true);
  pad_wrapper_ = pad_wrapper.get();
  system_->AddDriver(std::move(pad_wrapper));
  system_->AddDriver(
      std::make_unique<brightkins::MenuInputDriver>(std::move(keyboard), false, true));
  system_->AddDriver(std::make_unique<rex::input::nop::NopInputDriver>(nullptr, 1));
  system_->SetDeviceAssignment(std::make_unique<brightkins::TrackingAssignment>());
}

// The clock is declared ahead of the input system, so it is destroyed after it.
MenuInputRig::~MenuInputRig() = default;

DeviceId MenuInputRig::Plug(std::string name, bool pinned) {
  const DeviceId id = NewDeviceId();
  pads_->Connect(id, std::move(name), pinned);
  // Connect changes only the fake's own list; the system has to be told to look at it again.
  system_->RefreshDevices();
  return id;
}

rex::input::Gamepad MenuInputRig::GamePad(std::uint32_t player) {
  rex::input::PadState state;
  if (system_->GetState(player, &state) != rex::input::kResultSuccess) {
    // The failure does not end the test: the caller gets a default pad and goes on.
    ADD_FAILURE() << "player " << player << " has no pad";
  }
  return state.gamepad;
}

// Asks the wrapper by device id, so the result does not depend on which player holds the device.
rex::input::PadState MenuInputRig::Poll(DeviceId id) {
  rex::input::PadState state;
  EXPECT_EQ(pad_wrapper_->GetState(id, &state), rex::input::kResultSuccess);
  return state;
}

void ResetMenuInput() {
  brightkins::SetMenuOpen(false);
  for (int combo = 0; combo < brightkins::kMenuComboCount; ++combo) {
    brightkins::SetComboHandler(static_cast<brightkins::MenuCombo>(combo), nullptr);
  }
  for (const char* name : kInputFlags) {
    rex::cvar::SetFlagByName(name, rex::cvar::GetFlagInfo(name)->default_value);
  }
}

// Replaces the handler of each combination. The handlers capture this object, which is why the
// destructor has to remove them.
ComboSpy::ComboSpy() {
  for (int combo = 0; combo < brightkins::kMenuComboCount; ++combo) {
    const auto which = static_cast<brightkins::MenuCombo>(combo);
    brightkins::SetComboHandler(which, [this, which](DeviceId device, std::uint32_t player) {
      std::lock_guard lock(mutex_);
      calls_.push_back({which, device, player});
    });
  }
}

ComboSpy::~ComboSpy() {
  for (int combo = 0; combo < brightkins::kMenuComboCount; ++combo) {
    brightkins::SetComboHandler(static_cast<brightkins::MenuCombo>(combo), nullptr);
  }
}

std::vector<ComboSpy::Call> ComboSpy::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void ComboSpy::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace dawn::test
