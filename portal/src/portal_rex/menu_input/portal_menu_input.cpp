/*
 * Sits between the input system and the real drivers and decides what the game gets to see of each
 * pad. A poll enters MenuInputDriver::GetState, which reads the wrapped driver, looks for
 * combinations, remaps, blanks the pad if it is withheld and finally adds injected buttons. Device
 * records in one shared state tie this together: ListDevices sets their owner, UpdateDevices their
 * index and name, and the free functions for menus read or change them. Code that needs a driver
 * copies what it wants under the lock and calls the driver after releasing it.
 */
#include "portal_rex/menu_input/portal_menu_input.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "portal_rex/menu_input/portal_menu_input_combos.h"
#include "portal_rex/menu_input/portal_menu_input_remap.h"
#include "portal_rex/menu_input/portal_menu_input_state.h"
#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/input/mnk_input_driver.h"
#include "rex/input/nop_input_driver.h"
#include "rex/input/sdl_input_driver.h"

REX_DECLARE_FLAG(std::string, input_backend);
REX_DECLARE_FLAG(std::int32_t, keyboard_player);

namespace brightkins {
namespace menu_input {
namespace {

using rex::input::DeviceId;

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and replace only while holding ClockMutex.
MenuInputClock& Clock() {
  static MenuInputClock clock;
  return clock;
}

std::int64_t SteadyNow() {
  return rex::clock::NowNs();
}

}  // namespace

// Built on the first call, so it is ready for whichever caller comes first, at start-up too.
State& Shared() {
  static State state;
  return state;
}

// The clock runs under ClockMutex, and some callers already hold the state lock. A replacement
// clock must therefore not call Now or SetMenuInputClock, nor take the state lock, or it would
// deadlock.
std::int64_t Now() {
  std::lock_guard lock(ClockMutex());
  return Clock() ? Clock()() : SteadyNow();
}

// The first rule that applies wins: explicit choice, keyboard flag, pinned, index. The flag counts
// from 1 and knows two outcomes: 2 or more gives player 1, anything lower gives player 0. An index
// past the last player falls back to 0, so callers that want such devices left out must test for
// that themselves.
std::uint32_t PlayerOf(const DeviceRecord& record, bool with_explicit) {
  if (with_explicit && record.explicit_player) {
    return *record.explicit_player;
  }
  if (record.keyboard) {
    return FLAGS_keyboard_player.Get() >= 2 ? 1 : 0;
  }
  if (record.pinned) {
    return 0;
  }
  if (record.index < kPlayers) {
    return record.index;
  }
  return 0;
}

}  // namespace menu_input

namespace {

using menu_input::DeviceRecord;
using menu_input::kMillisecond;
using menu_input::Now;
using menu_input::PlayerOf;
using menu_input::Shared;
using rex::input::DeviceId;
using rex::input::Gamepad;
using rex::input::PadState;

constexpr std::int64_t kSweepInterval = 15 * kMillisecond;
constexpr std::int64_t kInjectDelay = 100 * kMillisecond;
constexpr std::int64_t kInjectEnd = 260 * kMillisecond;

// A device whose owner delivers controllers and that is not the keyboard.
bool IsOwnedController(const DeviceRecord& record, DeviceId id,
                       const std::optional<DeviceId>& keyboard) {
  return record.owner != nullptr && record.owner->controllers() && keyboard != id;
}

// In connection order; caller holds the lock.
std::vector<DeviceId> ControllersOfPlayerLocked(menu_input::State& state, std::uint32_t player) {
  std::vector<DeviceId> controllers;
  for (const DeviceId id : state.connection_order) {
    const DeviceRecord& record = state.devices[id];
    if (IsOwnedController(record, id, state.keyboard_device) && PlayerOf(record) == player) {
      controllers.push_back(id);
    }
  }
  return controllers;
}

// Caller holds the lock; null for an id without a record.
const DeviceRecord* FindRecord(menu_input::State& state, DeviceId id) {
  const auto found = state.devices.find(id);
  return found == state.devices.end() ? nullptr : &found->second;
}

// Injected buttons reach the game in their window, even while the pad is
// withheld for release; the first poll after the window drops them. A game
// that did not poll in the window (a stalled frame) gets them in its next poll
// instead, so it still sees the press and then the release. While a menu is
// open they are held back, and dropped once their window has passed.
void AddInjectedButtons(DeviceId device, Gamepad& pad, bool menu_open) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  DeviceRecord& record = state.devices[device];
  if (record.injected == 0) {
    return;
  }
  const std::int64_t now = Now();
  if (now < record.inject_from) {
    return;
  }
  // For a press requested at 0 ms the window is 100 to 260 ms. Polls at 110 and 270 ms see the
  // press and then the drop; if the first poll comes at 400 ms, it still gets the buttons and the
  // one after it drops them.
  const bool late = now >= record.inject_until;
  if (late && (menu_open || record.inject_polled)) {
    record.injected = 0;
    return;
  }
  // Set even when an open menu holds the buttons back, so a press whose window was polled behind a
  // menu does not turn up late once the menu closes.
  record.inject_polled = true;
  if (!menu_open) {
    pad.buttons = static_cast<std::uint16_t>(pad.buttons | record.injected);
  }
}

// Sets the real driver up before wrapping it, since the wrapper's own Setup does not. A driver
// that fails is destroyed here and the system goes on without it.
template <typename Driver>
void AddWrapped(rex::input::InputSystem& system, std::unique_ptr<Driver> driver, bool controllers,
                bool keyboard) {
  if (driver->Setup() != rex::input::kResultSuccess) {
    return;
  }
  system.AddDriver(std::make_unique<MenuInputDriver>(std::move(driver), controllers, keyboard));
}

}  // namespace

MenuInputDriver::MenuInputDriver(std::unique_ptr<rex::input::InputDriver> wrapped, bool controllers,
                                 bool keyboard)
    : InputDriver(nullptr, 0),
      wrapped_(std::move(wrapped)),
      controllers_(controllers),
      keyboard_(keyboard) {}

// Device records hold a raw pointer to this driver, so the shared state has to be told before it
// goes.
MenuInputDriver::~MenuInputDriver() {
  menu_input::ForgetDriver(this);
}

std::uint32_t MenuInputDriver::Setup() {
  return rex::input::kResultSuccess;
}

// The list may already hold other drivers' entries, so only those from first onward belong to this
// wrapper: with 2 entries before the call, ownership starts at position 2. Records of devices that
// are no longer listed stay, and with them an explicit player.
void MenuInputDriver::ListDevices(std::vector<rex::input::DeviceEntry>& devices) {
  const std::size_t first = devices.size();
  wrapped_->ListDevices(devices);
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  ids_.clear();
  for (std::size_t i = first; i < devices.size(); ++i) {
    const rex::input::DeviceEntry& entry = devices[i];
    DeviceRecord& record = state.devices[entry.id];
    record.owner = this;
    record.pinned = entry.pinned;
    record.keyboard = keyboard_;
    ids_.push_back(entry.id);
    if (keyboard_) {
      state.keyboard_device = entry.id;
    }
  }
}

// Without an active callback the window counts as active.
bool MenuInputDriver::Withholding() const {
  const std::function<bool()>& active = is_active_callback();
  return (active && !active()) || Shared().menu_open.load();
}

std::uint32_t MenuInputDriver::GetState(DeviceId device, PadState* state) {
  PadState pad;
  // Reads into a local pad, so combinations are noticed even when the caller passes a null state;
  // on failure the caller's state is left untouched.
  const std::uint32_t result = wrapped_->GetState(device, &pad);
  if (result != rex::input::kResultSuccess) {
    return result;
  }
  bool withhold = Withholding();
  if (!keyboard_ && pad.gamepad.buttons != 0) {
    Shared().last_controller.store(device);
  }
  std::uint16_t buttons = 0;
  // Runs on the buttons as pressed, before remapping, so a combination means the physical buttons
  // whatever the remap settings are. What it leaves in buttons replaces the pad's own buttons
  // below.
  if (menu_input::DetectCombos(*this, device, pad.gamepad, &withhold, &buttons)) {
    withhold = true;
  }
  SweepOtherDevices(device);
  // The game never sees the guide button.
  pad.gamepad.buttons = static_cast<std::uint16_t>(buttons & ~rex::input::kButtonGuide);
  if (!keyboard_) {
    menu_input::RemapButtons(pad.gamepad);
  }
  if (withhold) {
    pad.gamepad = Gamepad{};
  }
  // Comes after remapping and blanking: injected buttons are not remapped, and they get through
  // while the pad is still waiting for its release.
  AddInjectedButtons(device, pad.gamepad, Shared().menu_open.load());
  if (state != nullptr) {
    *state = pad;
  }
  return rex::input::kResultSuccess;
}

// Combinations are seen on controllers the game does not poll too, at most
// every 15 ms per driver.
void MenuInputDriver::SweepOtherDevices(DeviceId polled) {
  if (!controllers_) {
    return;
  }
  const std::int64_t now = Now();
  std::int64_t last = last_sweep_.load();
  // With the last sweep at 100 ms, a poll at 110 ms returns and one at 116 ms sweeps. If two
  // threads arrive together, the exchange succeeds for one of them and the other leaves.
  if (now - last < kSweepInterval || !last_sweep_.compare_exchange_strong(last, now)) {
    return;
  }
  std::vector<DeviceId> ids;
  {
    std::lock_guard lock(Shared().mutex);
    // Copied so that the lock is free while the wrapped driver and the combination handlers run.
    ids = ids_;
  }
  for (const DeviceId id : ids) {
    if (id == polled) {
      continue;
    }
    PadState pad;
    if (wrapped_->GetState(id, &pad) == rex::input::kResultSuccess) {
      // Null outputs, because no game poll is waiting for this pad; it is only searched for
      // combinations and then thrown away.
      menu_input::DetectCombos(*this, id, pad.gamepad, nullptr, nullptr);
    }
  }
}

std::uint32_t MenuInputDriver::GetCapabilities(DeviceId device,
                                               rex::input::PadCapabilities* capabilities) {
  return wrapped_->GetCapabilities(device, capabilities);
}

std::uint32_t MenuInputDriver::SetState(DeviceId device, rex::input::PadVibration* vibration) {
  if (vibration == nullptr) {
    return wrapped_->SetState(device, vibration);
  }
  std::uint32_t player = 0;
  {
    menu_input::State& state = Shared();
    std::lock_guard lock(state.mutex);
    player = PlayerOf(state.devices[device]);
  }
  // The driver gets a scaled copy, with the strength of the player this device currently plays as.
  rex::input::PadVibration scaled = menu_input::ScaledVibration(*vibration, player);
  return wrapped_->SetState(device, &scaled);
}

std::uint32_t MenuInputDriver::GetKeystroke(DeviceId device, rex::input::Keystroke* keystroke) {
  if (Withholding()) {
    return rex::input::kResultEmpty;
  }
  return wrapped_->GetKeystroke(device, keystroke);
}

// Rebuilds the connection order from the order of the list. Only index, pinned and name are
// overwritten, so owner, explicit player and pending injected buttons carry over.
void TrackingAssignment::UpdateDevices(const std::vector<rex::input::DeviceEntry>& devices) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  ids_.clear();
  state.connection_order.clear();
  for (const rex::input::DeviceEntry& entry : devices) {
    DeviceRecord& record = state.devices[entry.id];
    record.index = entry.index;
    record.pinned = entry.pinned;
    record.name = entry.name;
    ids_.push_back(entry.id);
    state.connection_order.push_back(entry.id);
  }
}

void TrackingAssignment::DevicesOfPlayer(std::uint32_t player, std::vector<DeviceId>& out) {
  out.clear();
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  for (const DeviceId id : ids_) {
    const DeviceRecord& record = state.devices[id];
    // Without this test a fifth controller, index 4, would reach PlayerOf, come back as player 0
    // and steer the first player. ControllersOfPlayerLocked has no such test and does list it
    // under player 0.
    if (!record.explicit_player && !record.pinned && record.index >= menu_input::kPlayers) {
      continue;
    }
    if (PlayerOf(record) == player) {
      out.push_back(id);
    }
  }
}

// Any other input_backend value adds no controller driver, and the keyboard driver is still tried.
std::unique_ptr<rex::input::InputSystem> CreateInputSystem(bool no_devices) {
  auto system = std::make_unique<rex::input::InputSystem>();
  if (!no_devices) {
    const std::string backend = FLAGS_input_backend.Get();
    if (backend == "xinput") {
      AddWrapped(*system, std::make_unique<rex::input::xinput::XinputInputDriver>(nullptr, 0), true,
                 false);
    } else if (backend == "sdl") {
      AddWrapped(*system, std::make_unique<rex::input::sdl::SdlInputDriver>(nullptr, 0), true,
                 false);
    }
    AddWrapped(*system, std::make_unique<rex::input::mnk::MnkInputDriver>(nullptr, 0), false, true);
  }
  system->AddDriver(std::make_unique<rex::input::nop::NopInputDriver>(nullptr, no_devices ? 0 : 1));
  system->SetDeviceAssignment(std::make_unique<TrackingAssignment>());
  return system;
}

std::unique_ptr<MenuInputDriver> MakeMenuInputDriver(
    std::unique_ptr<rex::input::InputDriver> wrapped, bool controllers) {
  return std::make_unique<MenuInputDriver>(std::move(wrapped), controllers, false);
}

void SetMenuInputClock(MenuInputClock clock) {
  std::lock_guard lock(menu_input::ClockMutex());
  menu_input::Clock() = std::move(clock);
}

void SetComboHandler(MenuCombo combo, ComboHandler handler) {
  if (combo < 0 || combo >= kMenuComboCount) {
    return;
  }
  ComboHandler old;  // destroyed outside the lock: its captures may lock too
  {
    menu_input::State& state = Shared();
    std::lock_guard lock(state.mutex);
    old = std::exchange(state.handlers[combo], std::move(handler));
  }
}

void SetPortalMenuComboHandler(ComboHandler handler) {
  SetComboHandler(kPortalMenu, std::move(handler));
}

void SetMenuOpen(bool open) {
  menu_input::State& state = Shared();
  if (open) {
    state.menu_open.store(true);
    return;
  }
  std::function<void()> old_close;  // destroyed outside the lock
  {
    std::lock_guard lock(state.mutex);
    // The records are marked before menu_open is cleared. In the other order a poll in between
    // could find the menu closed and no wait set, and pass the closing button to the game.
    for (auto& [id, record] : state.devices) {
      record.wait_for_release = true;
      record.latched = true;
    }
    old_close = std::exchange(state.close_handler, nullptr);
    state.has_close_handler.store(false);
  }
  state.menu_open.store(false);
}

bool IsMenuOpen() {
  return Shared().menu_open.load();
}

bool SetMenuCloseHandler(std::function<void()> handler) {
  menu_input::State& state = Shared();
  // Taken before the move, after which handler can no longer be asked.
  const bool has = static_cast<bool>(handler);
  state.close_handler = std::move(handler);
  return state.has_close_handler.exchange(has);
}

bool CloseOpenMenu() {
  menu_input::State& state = Shared();
  if (!state.menu_open.load() || !state.close_handler) {
    return false;
  }
  // Runs a copy, because closing through SetMenuOpen(false) drops the stored handler, which would
  // otherwise be destroyed while it is running. Clearing menu_open is left to the handler.
  std::function<void()> close = state.close_handler;
  close();
  return true;
}

std::optional<Gamepad> ReadDeviceState(DeviceId device) {
  MenuInputDriver* owner = nullptr;
  {
    menu_input::State& state = Shared();
    std::lock_guard lock(state.mutex);
    const DeviceRecord* record = FindRecord(state, device);
    if (record == nullptr) {
      return std::nullopt;
    }
    owner = record->owner;
  }
  // A device can have a record without an owner: UpdateDevices also records devices of unwrapped
  // drivers, such as the nop driver.
  if (owner == nullptr || !owner->controllers()) {
    return std::nullopt;
  }
  PadState pad;
  // Asks the wrapped driver directly, so the pad is neither withheld nor remapped and the call
  // triggers no combination.
  if (owner->wrapped().GetState(device, &pad) != rex::input::kResultSuccess) {
    return std::nullopt;
  }
  if (!owner->keyboard() && pad.gamepad.buttons != 0) {
    Shared().last_controller.store(device);
  }
  return pad.gamepad;
}

// An unknown device counts as player 0.
std::uint32_t PlayerOfDevice(DeviceId device) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  const DeviceRecord* record = FindRecord(state, device);
  return record == nullptr ? 0 : PlayerOf(*record);
}

std::optional<DeviceId> KeyboardDevice() {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  return state.keyboard_device;
}

// Calls the Locked helper because the lock is already held here.
PlayerInputDevice InputDeviceOfPlayer(std::uint32_t player) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  const std::vector<DeviceId> controllers = ControllersOfPlayerLocked(state, player);
  if (!controllers.empty()) {
    return {.id = controllers.front(), .keyboard = false, .found = true};
  }
  if (state.keyboard_device) {
    const DeviceRecord* keyboard = FindRecord(state, *state.keyboard_device);
    if (keyboard != nullptr && PlayerOf(*keyboard) == player) {
      return {.id = *state.keyboard_device, .keyboard = true, .found = true};
    }
  }
  return {};
}

std::vector<DeviceId> ControllersOfPlayer(std::uint32_t player) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  return ControllersOfPlayerLocked(state, player);
}

// Indexing creates the record if needed, so a choice made for a device not listed yet is kept and
// applies once it appears.
void SetDevicePlayer(DeviceId device, std::optional<std::uint32_t> player) {
  if (player && *player >= menu_input::kPlayers) {
    return;
  }
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  state.devices[device].explicit_player = player;
}

// Goes through the connected devices, the keyboard included if it plays as the player. A new press
// replaces one still pending instead of adding to it, and restarts its window; a mask of 0 cancels
// it.
void PressButtonsForPlayer(std::uint32_t player, std::uint16_t buttons) {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  const std::int64_t now = Now();
  for (const DeviceId id : state.connection_order) {
    DeviceRecord& record = state.devices[id];
    if (PlayerOf(record) != player) {
      continue;
    }
    record.injected = buttons;
    record.inject_from = now + kInjectDelay;
    record.inject_until = now + kInjectEnd;
    record.inject_polled = false;
  }
}

std::string LastControllerName() {
  menu_input::State& state = Shared();
  const DeviceId last = state.last_controller.load();
  // 0 means that no controller button has been seen yet.
  if (last == 0) {
    return {};
  }
  std::lock_guard lock(state.mutex);
  const DeviceRecord* record = FindRecord(state, last);
  return record == nullptr ? std::string() : record->name;
}

std::vector<InputDeviceInfo> ListInputDevices() {
  menu_input::State& state = Shared();
  std::lock_guard lock(state.mutex);
  std::vector<InputDeviceInfo> devices;
  for (const DeviceId id : state.connection_order) {
    const DeviceRecord& record = state.devices[id];
    // Leaves out devices that no wrapper has listed, like the nop driver's.
    if (record.owner == nullptr) {
      continue;
    }
    const bool keyboard = state.keyboard_device == id;
    devices.push_back({.id = id,
                       .name = record.name,
                       .index = record.index,
                       .player = PlayerOf(record),
                       .automatic_player = PlayerOf(record, false),
                       .keyboard = keyboard,
                       .controller = !keyboard && record.owner->controllers(),
                       .explicit_choice = record.explicit_player.has_value()});
  }
  return devices;
}

// A trigger at 29 counts as let go, one at 30 does not.
bool PadIsReleased(const Gamepad& pad) {
  constexpr std::uint8_t kTriggerLetGo = 30;
  return pad.buttons == 0 && pad.left_trigger < kTriggerLetGo && pad.right_trigger < kTriggerLetGo;
}

// On the frame that first reports the release, was_waiting is true and waiting_ turns false:
// kTakesInput answers true at once, kHeldBack answers false and true from the next frame on. Once
// over, the wait never starts again, so each opening of a dialog needs a fresh object.
bool ReleaseWait::TakesInput(bool all_released) {
  const bool was_waiting = waiting_;
  waiting_ = waiting_ && !all_released;
  return release_frame_ == ReleaseFrame::kTakesInput ? !waiting_ : !was_waiting;
}

// With delays of 400 and 100 ms, a direction pressed at 0 fires at once and is due at 400. A frame
// at 410 fires and sets 510, counted from that frame and not from the due time, so a stalled frame
// causes one repeat and no burst. Letting go clears held, so the next press fires immediately.
bool DirectionRepeat::Fires(bool active, std::int64_t now_ns, const RepeatDelays& delays) {
  bool fires = false;
  if (active && !held) {
    fires = true;
    next_ns = now_ns + delays.first_ns;
  } else if (active && now_ns >= next_ns) {
    fires = true;
    next_ns = now_ns + delays.next_ns;
  }
  held = active;
  return fires;
}

}  // namespace brightkins
