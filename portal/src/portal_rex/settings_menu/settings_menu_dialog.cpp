/*
 * Runs one opening of the settings menu, from taking the game's input to handing it back. Each
 * frame OnDraw finishes a deferred start if there is one, turns devices into intents, passes them
 * to Navigate or, during key capture, to ListenForKey, and then draws. Changed values collect in
 * the shared menu state until Save stores them or the save prompt discards them. An action that
 * needs the menu gone waits in pending_action and runs through CloseAndRunPending, so it has to be
 * set before closing and cleared when the player turns back.
 */
#include "portal_rex/settings_menu/settings_menu_dialog.h"

#include <algorithm>
#include <chrono>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace brightkins::settings_menu {
namespace {

// A deferred start gives up when the other menu still holds the input after this.
constexpr std::int64_t kDeferredStartLimitNs = 3'000'000'000;

}  // namespace

std::int64_t SteadyNanoseconds() {
  return rex::clock::NowNs();
}

// Members are initialised in the order the class declares them, not the order written here. clock_
// is declared last, so both times are read from the parameter before it is moved away; declaring
// clock_ earlier would call an empty function.
SettingsMenuDialog::SettingsMenuDialog(rex::ui::ImGuiDrawer* drawer,
                                       rex::ui::WindowedAppContext* context, bool deferred,
                                       MenuClock clock)
    : rex::ui::ImGuiDialog(drawer),
      app_context(context),
      deferred_start(deferred),
      created_at(clock()),
      opened_at(created_at),
      clock_(std::move(clock)) {}

// A menu still waiting to start never took the input, so it must not release what another menu
// holds.
SettingsMenuDialog::~SettingsMenuDialog() {
  if (!closed && !deferred_start) {
    SetMenuOpen(false);
  }
}

void SettingsMenuDialog::Start() {
  MenuState& state = State();
  // The shared state outlives a dialog, so leftovers of the previous opening are cleared first.
  state.changed_values.clear();
  state.values_before.clear();
  keyboard_mode = state.opened_by_keyboard;
  state.controller_family = 0;
  if (state.opened_by_combination) {
    // Looks up the device that sent the combination to choose the hints. If it has been unplugged
    // meanwhile, the values set above stand: hints by how the menu was opened, and family 0.
    for (const InputDeviceInfo& device : ListInputDevices()) {
      if (device.id == state.opening_device) {
        keyboard_mode = device.keyboard;
        if (!device.keyboard) {
          state.controller_family = ControllerFamily(device.name);
        }
      }
    }
  }
  SetKeyLabelsShown(keyboard_mode, true);
  SetMenuOpen(true);
  opened_at = Now();
  REXLOG_INFO("core", "Settings menu: opened");
}

void SettingsMenuDialog::Close() {
  if (closed) {
    return;
  }
  // Set before on_closed runs, so a Close called from inside it returns at once and the input is
  // released only one time.
  closed = true;
  if (!deferred_start) {
    SetMenuOpen(false);
    REXLOG_INFO("core", "Settings menu: closed");
  }
  if (on_closed) {
    on_closed();
  }
}

bool SettingsMenuDialog::Save() {
  const SaveResult result = SaveChangedValues();
  save_failure = result.failure;
  if (!save_failure.empty()) {
    REXLOG_WARN("core", "Settings menu: changes not saved ({})", save_failure);
    return false;
  }
  // Succeeding with nothing stored also counts as success, but then no "Saved" message is started.
  if (result.stored) {
    saved_at = Now();
    REXLOG_INFO("core", "Settings menu: changes saved");
  }
  return true;
}

void SettingsMenuDialog::SaveAndClose() {
  if (Save()) {
    CloseAndRunPending(*this);
    return;
  }
  // The menu stays open so the player sees why and can try again or discard.
  save_prompt_open = false;
  // Dropped so that a quit or restart asked for earlier does not run when the player later closes
  // the menu for another reason.
  pending_action = nullptr;
}

// The numbers follow the order of the buttons in DrawSavePrompt.
void SettingsMenuDialog::AnswerSavePrompt(int choice) {
  if (choice == 0) {
    SaveAndClose();
  } else if (choice == 1) {
    DiscardChangedValues();
    CloseAndRunPending(*this);
  } else {
    save_prompt_open = false;
    pending_action = nullptr;
  }
}

void SettingsMenuDialog::OnDraw(ImGuiIO& io) {
  if (closed) {
    return;
  }
  if (deferred_start) {
    if (IsMenuOpen()) {
      // Gives up on the other menu. Close leaves the input alone here because deferred_start is
      // still set.
      if (Now() - created_at > kDeferredStartLimitNs) {
        Close();
      }
      return;
    }
    deferred_start = false;
    Start();
  }
  // Sizes are laid out for a height of 1080 pixels: 1440 gives a scale of about 1.33, 720 about
  // 0.67.
  SetUiScale(io.DisplaySize.y / 1080.0f);
  // Capture begins on the frame after the row was chosen, so the Enter press that chose it is not
  // taken as the new key.
  if (capture_flag.empty()) {
    Navigate(ReadMenuInput());
  } else {
    ListenForKey();
  }
  // Navigate may have closed the menu during this frame.
  if (!closed) {
    Draw(io);
  }
}

MenuInput SettingsMenuDialog::ReadMenuInput() {
  MenuInput input;
  bool idle = true;
  const std::int64_t now = Now();
  MenuState& state = State();
  for (const InputDeviceInfo& device : ListInputDevices()) {
    const std::optional<rex::input::Gamepad> pad = ReadDeviceState(device.id);
    if (!pad) {
      continue;
    }
    idle = idle && PadIsReleased(*pad);
    // Called even while the opening input is still held, so each pad's memory stays current and
    // only the use of the intents is held back.
    const MenuInput intents = ReadPadIntents(pads[device.id], *pad, now);
    if (!release_wait.waiting() && intents.Any()) {
      input |= intents;
      keyboard_mode = device.keyboard;
      if (!device.keyboard) {
        state.controller_family = ControllerFamily(device.name);
      }
      SetKeyLabelsShown(keyboard_mode, false);
    }
  }
  // F4 counts as well as the pads, since it can be the key that opened the menu. Until everything
  // is released the result is empty.
  if (!release_wait.TakesInput(idle && !ImGuiCompat::IsKeyDown(ImGuiNamedKey_F4))) {
    return {};
  }
  bool keyboard_used = false;
  input |= ReadKeyboardIntents(keyboard_used);
  if (keyboard_used) {
    keyboard_mode = true;
    SetKeyLabelsShown(true, false);
  }
  return input;
}

void SettingsMenuDialog::ConfirmYes() {
  confirm_open = false;
  pending_action = std::move(confirm_action);
  // A moved-from std::function has no specified content, so it is emptied explicitly.
  confirm_action = nullptr;
  save_prompt_choice = 0;
  save_prompt_open = HasUnsavedChanges();
  if (!save_prompt_open) {
    CloseAndRunPending(*this);
  }
}

// The order of the checks is the priority: the confirmation box, then the save prompt, then save,
// back, paging and rows. The first two return, so nothing beneath an open box reacts.
void SettingsMenuDialog::Navigate(const MenuInput& input) {
  if (confirm_open) {
    if (input.up || input.down || input.left || input.right) {
      confirm_choice = 1 - confirm_choice;
    }
    if (input.back) {
      confirm_open = false;
    } else if (input.confirm) {
      confirm_open = false;
      if (confirm_choice == 0) {
        ConfirmYes();
      }
    }
    return;
  }
  if (save_prompt_open) {
    if (input.up || input.left) {
      // Adding 2 modulo 3 is one step back without going negative: 0 becomes 2, 2 becomes 1.
      save_prompt_choice = (save_prompt_choice + 2) % 3;
    }
    if (input.down || input.right) {
      save_prompt_choice = (save_prompt_choice + 1) % 3;
    }
    if (input.back) {
      save_prompt_open = false;
      pending_action = nullptr;
    } else if (input.save) {
      SaveAndClose();
    } else if (input.confirm) {
      AnswerSavePrompt(save_prompt_choice);
    }
    return;
  }
  if (input.save) {
    Save();
    return;
  }
  if (input.back) {
    if (HasUnsavedChanges()) {
      save_prompt_open = true;
      save_prompt_choice = 0;
    } else {
      CloseAndRunPending(*this);
    }
    return;
  }
  std::vector<SettingsPage>& pages = State().pages;
  if (pages.empty()) {
    return;
  }
  if (input.previous_page || input.next_page) {
    const std::size_t count = pages.size();
    // Going back adds the count first because the index is unsigned: with five pages, page 0 gives
    // (0 + 5 - 1) % 5 = 4.
    page_index = input.next_page ? (page_index + 1) % count : (page_index + count - 1) % count;
    row_index = 0;
    first_row = 0;
    last_seen_row = -1;
  }
  const SettingsPage& page = pages[std::min(page_index, pages.size() - 1)];
  if (page.settings.empty()) {
    return;
  }
  const std::size_t count = page.settings.size();
  if (input.up) {
    row_index = (row_index + count - 1) % count;
  }
  if (input.down) {
    row_index = (row_index + 1) % count;
  }
  // Keeps the index inside the page before it is used, even when neither up nor down was pressed.
  row_index = std::min(row_index, count - 1);
  const Setting& row = page.settings[row_index];
  if (row.action) {
    if (input.confirm) {
      ActivateRow(*this, row);
    }
  } else if (!row.enabled_by.empty() && !FlagIsTrue(row.enabled_by)) {
    return;
  } else if (row.key) {
    if (input.confirm || input.left || input.right) {
      capture_flag = row.cvar;
    }
  } else {
    if (input.left) {
      StepOption(row, -1);
    }
    // Confirm acts like right, so a row with options can be changed with one button.
    if (input.right || input.confirm) {
      StepOption(row, 1);
    }
  }
}

void SettingsMenuDialog::ListenForKey() {
  // Read even during capture, so the pads' memory and the hints stay current and a controller can
  // still cancel below.
  const MenuInput input = ReadMenuInput();
  for (int code = ImGuiNamedKey_Tab; code < ImGuiNamedKey_KeyboardEnd; ++code) {
    const auto key = static_cast<ImGuiNamedKey>(code);
    // No key repeat, so a key held since before the capture does not count. If two keys go down in
    // one frame, the first in enum order wins.
    if (!ImGuiCompat::IsKeyPressed(key, false)) {
      continue;
    }
    if (key == ImGuiNamedKey_Escape) {
      capture_flag.clear();
      return;
    }
    // Delete restores the default and therefore cannot itself be captured as a key.
    if (key == ImGuiNamedKey_Delete) {
      if (const auto flag = rex::cvar::GetFlagInfo(capture_flag)) {
        ApplySetting(capture_flag, flag->default_value);
      }
      capture_flag.clear();
      return;
    }
    const std::string name = rex::ui::VirtualKeyToString(VirtualKeyOfImGuiKey(key));
    // A key without a name cannot be stored; the search goes on and the row keeps waiting.
    if (!name.empty()) {
      ApplySetting(capture_flag, name);
      REXLOG_INFO("core", "Settings menu: {} = {}", capture_flag, name);
      capture_flag.clear();
      return;
    }
  }
  if (input.back) {
    capture_flag.clear();
  }
}

}  // namespace brightkins::settings_menu
