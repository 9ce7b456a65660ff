#pragma once

// The menu input layer: every input driver the game polls is wrapped in a
// MenuInputDriver. The layer decides which device plays as which player, hands
// the game an empty pad while one of the program's menus owns the input,
// detects the controller combinations that open the menus, applies the button
// remapping and vibration strength of the settings, and can press buttons for
// a player. The menus read the real pads through ReadDeviceState.
//
// Players are 0-based (0 is player 1). One process-wide state, guarded by one
// lock (the menu-input lock), which is never held while a wrapped driver or a
// combination handler is called. Pad records are in host byte order on this
// platform (rex/input/input_types.h), so the layer swaps no bytes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rex/input/input_driver.h"
#include "rex/input/input_system.h"

namespace brightkins {

// The controller combinations, in the order of their flags.
enum MenuCombo : int {
  kPortalMenu = 0,    // portal_menu_open_buttons
  kItemOff = 1,       // portal_item_off_buttons
  kPlayerMenu = 2,    // player_menu_buttons
  kSettingsMenu = 3,  // settings_menu_buttons
};
inline constexpr int kMenuComboCount = 4;

// Called on the thread that polls the controllers, with the device that
// completed the combination and its player; must not block (post to the UI
// thread instead).
using ComboHandler = std::function<void(rex::input::DeviceId device, std::uint32_t player)>;

// Wraps exactly one driver and changes what passes through it.
class MenuInputDriver final : public rex::input::InputDriver {
 public:
  // controllers: the wrapped driver delivers controllers; keyboard: it is the
  // keyboard-and-mouse driver. The wrapped driver is already set up.
  MenuInputDriver(std::unique_ptr<rex::input::InputDriver> wrapped, bool controllers,
                  bool keyboard);
  ~MenuInputDriver() override;

  // Succeeds without calling the wrapped driver.
  std::uint32_t Setup() override;
  void ListDevices(std::vector<rex::input::DeviceEntry>& devices) override;
  std::uint32_t GetState(rex::input::DeviceId device, rex::input::PadState* state) override;
  std::uint32_t GetCapabilities(rex::input::DeviceId device,
                                rex::input::PadCapabilities* capabilities) override;
  // Scales both motors by the player's vibration strength.
  std::uint32_t SetState(rex::input::DeviceId device, rex::input::PadVibration* vibration) override;
  // Empty while a menu is open or the window is not active.
  std::uint32_t GetKeystroke(rex::input::DeviceId device,
                             rex::input::Keystroke* keystroke) override;

  bool controllers() const { return controllers_; }
  bool keyboard() const { return keyboard_; }
  rex::input::InputDriver& wrapped() const { return *wrapped_; }

 private:
  bool Withholding() const;
  void SweepOtherDevices(rex::input::DeviceId polled);

  std::unique_ptr<rex::input::InputDriver> wrapped_;
  bool controllers_;
  bool keyboard_;
  std::vector<rex::input::DeviceId> ids_;  // guarded by the menu-input lock
  std::atomic<std::int64_t> last_sweep_{0};
};

// Answers the input system which devices the game reads as a player.
class TrackingAssignment final : public rex::input::DeviceAssignment {
 public:
  void UpdateDevices(const std::vector<rex::input::DeviceEntry>& devices) override;
  // Leaves out devices with no explicit player that are neither pinned nor
  // among the first four: a fifth controller plays for nobody in the game.
  void DevicesOfPlayer(std::uint32_t player, std::vector<rex::input::DeviceId>& out) override;

 private:
  std::vector<rex::input::DeviceId> ids_;  // guarded by the menu-input lock
};

// The input-system factory of the runtime configuration: unless no_devices,
// the controller driver input_backend names ("xinput" or "sdl", exactly) and
// the keyboard-and-mouse driver, each wrapped; always an unwrapped nop driver
// and a TrackingAssignment.
std::unique_ptr<rex::input::InputSystem> CreateInputSystem(bool no_devices);

// Wraps a driver that is not the keyboard's (the input script's pad, ...).
std::unique_ptr<MenuInputDriver> MakeMenuInputDriver(
    std::unique_ptr<rex::input::InputDriver> wrapped, bool controllers);

// Nanoseconds of the layer's monotonic clock; an empty clock restores the
// steady clock. Tests set it before any poll.
using MenuInputClock = std::function<std::int64_t()>;
void SetMenuInputClock(MenuInputClock clock);

// Combination handlers: set once at start by the menus' registrations.
void SetComboHandler(MenuCombo combo, ComboHandler handler);
void SetPortalMenuComboHandler(ComboHandler handler);

// A menu owns the input while open: the game sees an empty pad and no
// keystrokes. Closing makes every device wait until no button is down and both
// triggers are at 30 or below before the game sees it again, and no
// combination fires until its buttons have been let go, so the button that
// closed a menu never reaches the game. Closing also drops the close handler.
void SetMenuOpen(bool open);
bool IsMenuOpen();
// The open menu's close action (UI thread only); returns whether one was set.
bool SetMenuCloseHandler(std::function<void()> handler);
// Closes the open menu through its close handler; false when there is none.
bool CloseOpenMenu();

// The real pad of a controller, untouched by the layer; empty for an unknown
// device, the keyboard, or a failing driver.
std::optional<rex::input::Gamepad> ReadDeviceState(rex::input::DeviceId device);

// No button down and both triggers below 30: a pad the player has let go.
bool PadIsReleased(const rex::input::Gamepad& pad);

// A full-screen dialog takes no input from the frame it opens until every pad
// has been let go (and its own key is up), so the press that opened it does
// nothing inside it. The dialog decides whether the frame on which the release
// is seen already takes input.
enum class ReleaseFrame { kHeldBack, kTakesInput };
class ReleaseWait {
 public:
  explicit ReleaseWait(ReleaseFrame release_frame) : release_frame_(release_frame) {}

  // Once per frame, with whether every pad (and the dialog's key) is let go
  // now; true when this frame's input counts.
  bool TakesInput(bool all_released);
  bool waiting() const { return waiting_; }

 private:
  ReleaseFrame release_frame_;
  bool waiting_ = true;
};

// How a held direction (stick or d-pad) repeats in a menu.
struct RepeatDelays {
  std::int64_t first_ns = 0;
  std::int64_t next_ns = 0;
};

// One direction's auto-repeat: fires on the frame it becomes active, again
// after the first delay and then after each next delay while it stays active.
struct DirectionRepeat {
  bool held = false;
  std::int64_t next_ns = 0;  // when a held direction fires again

  bool Fires(bool active, std::int64_t now_ns, const RepeatDelays& delays);
};

std::uint32_t PlayerOfDevice(rex::input::DeviceId device);
std::optional<rex::input::DeviceId> KeyboardDevice();

struct PlayerInputDevice {
  rex::input::DeviceId id = 0;
  bool keyboard = false;
  bool found = false;
};
// The player's first controller in connection order, else the keyboard when
// it plays as the player.
PlayerInputDevice InputDeviceOfPlayer(std::uint32_t player);
std::vector<rex::input::DeviceId> ControllersOfPlayer(std::uint32_t player);
// An explicit player (the player menu's choice) survives disconnects; an empty
// player clears it; a player of 4 or more changes nothing.
void SetDevicePlayer(rex::input::DeviceId device, std::optional<std::uint32_t> player);

// Presses the buttons on every device of the player for the game, from 100 ms
// to 260 ms from now, or in the game's first poll after that when it did not
// poll in between; held back while a menu is open.
void PressButtonsForPlayer(std::uint32_t player, std::uint16_t buttons);

// The mask of a lower-case button name ("a", "back", "guide", ...); 0 otherwise.
std::uint16_t ButtonMaskFromName(const std::string& name);

// True when every button of some entry of the combination is in held (a hold
// entry counts at once). Menus close on their own combination with it.
bool IsComboHeld(MenuCombo combo, std::uint16_t held);
bool IsPortalMenuComboHeld(std::uint16_t held);

// The name of the last controller that had a button down; empty when none.
std::string LastControllerName();

struct InputDeviceInfo {
  rex::input::DeviceId id = 0;
  std::string name;
  std::uint32_t index = 0;
  std::uint32_t player = 0;
  std::uint32_t automatic_player = 0;  // the player without the explicit choice
  bool keyboard = false;
  bool controller = false;
  bool explicit_choice = false;
};
// The devices of the last device list that a wrapper listed or polled, in
// connection order.
std::vector<InputDeviceInfo> ListInputDevices();

// A short test pulse at that strength on every controller of the player
// (settings menu), stopped after 250 ms.
void PulseRumble(std::uint32_t player, int percent);

}  // namespace brightkins
