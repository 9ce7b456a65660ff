#pragma once

// The settings menu's values between openings and the operations on its rows.
// A change applies to its flag at once (volume, vibration and the frame-rate
// display are felt and seen while choosing) but nothing is written: Save
// writes the changed values into the settings file, Discard puts the earlier
// values and their effects back. UI thread only; nothing here is locked.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "portal/game_content.h"
#include "portal_rex/settings/settings_model.h"
#include "rex/input/input_types.h"

namespace brightkins::settings_menu {

class SettingsMenuDialog;

using ValueTable = std::unordered_map<std::string, std::string>;  // flag name -> value text

struct MenuState {
  std::vector<SettingsPage> pages;
  std::filesystem::path settings_file;
  ValueTable start_values;    // every row's flag at registration
  ValueTable saved_values;    // what Save wrote during this run
  ValueTable changed_values;  // applied since the last Save or Discard
  ValueTable values_before;   // of each changed flag: its value before the first change
  bool german = false;        // taken when the menu opens
  int controller_family = 0;  // of the controller last used in the menu
  bool launcher_filtered = false;
  // How the menu was opened last: by its key, or by a controller's combination.
  bool opened_by_keyboard = false;
  bool opened_by_combination = false;
  rex::input::DeviceId opening_device = 0;
  ControllerPicture controller_picture;
};

// The one state of the process.
MenuState& State();

// Sets the flag live (nothing written) and remembers its earlier value; a
// refused value changes nothing (the refusal is logged).
void ApplySetting(const std::string& name, const std::string& value);
// What Save wrote during this run, else the flag's current value.
std::string StoredValue(const std::string& name);
// The row flag's changed value, else its stored value.
std::string CurrentValue(const Setting& row);
// Same text, or both read whole as the same decimal number ("30" and "30.0"),
// whatever the C locale.
bool ValuesEqual(const std::string& a, const std::string& b);
// A changed value that differs from its value before the change.
bool HasUnsavedChanges();

// The options a step moves through: none for key and information rows, the
// row's own, or Off/On for a plain flag row.
const std::vector<SettingOption>& OptionsOf(const Setting& row);
// The option matching the row's current value; -1 for none.
int CurrentOptionIndex(const Setting& row);
// Moves the row by step (-1 or +1) through its options, wrapping; a row on no
// option goes to its first. Applies the value (or the preset's values) live.
void StepOption(const Setting& row, int step);
// The row's value differs from its start value and applies only at the next start.
bool ChangedForNextStart(const Setting& row);

struct SaveResult {
  bool stored = false;  // a value was written
  std::string failure;  // why a value was not written; empty when none failed
};
// Writes each changed value that differs from its earlier one into the
// settings file. A value written leaves the change tables; one that could not
// be written stays there, still unsaved, and the result tells why.
SaveResult SaveChangedValues();
// Puts every changed flag back to its earlier value, with what the change did
// live (volume, frame-rate display). Empties the change tables.
void DiscardChangedValues();

// The player chose an action row: run it at once (immediate), ask its question
// first, or close the menu (after "Save changes?" when there are unsaved
// changes) and run it afterwards.
void ActivateRow(SettingsMenuDialog& dialog, const Setting& row);
// Closes the prompt and the menu, then posts the pending action to run after
// the frame.
void CloseAndRunPending(SettingsMenuDialog& dialog);

// Sets the game's output gain from game_volume (0-100 %).
void ApplyVolumeFlag();
// The flag reads exactly "1" or "true".
bool FlagIsTrue(const std::string& name);
// Hands the SDK a press of the bind's first key (fallback when the bind is
// empty), exactly as if the player had pressed it.
void PressKeyOfBind(const std::string& bind, const std::string& fallback);
// Flips the SDK's frame-rate display as its key does.
void ToggleFpsDisplay();

}  // namespace brightkins::settings_menu
