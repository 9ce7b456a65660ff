#pragma once

// The settings model: pages of rows, each row naming the flag it shows and
// changes, with its texts in English and German. A row holds no value: the value
// lives in the flag, and rows without a flag act through the functions they carry.
// Which kind a row is follows from its fields:
//   choice row       cvar, options
//   on/off row       cvar, no options (the flag is boolean)
//   combination row  cvar, buttons, options (preset combinations)
//   information row  buttons, no cvar, no action
//   key row          cvar, key
//   action row       action, no cvar (confirm_* asks first; immediate runs at once)
//   preset row       options, current, preset, no cvar
// Rows and pages are plain values: copying one copies its functions' state too.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brightkins {

struct SettingOption {
  std::string value;  // stored into the flag (or handed to preset); may be empty
  std::string en;
  std::string de;
};

using PresetPairs = std::vector<std::pair<std::string, std::string>>;  // flag name, value

struct Setting {
  std::string cvar;
  std::string en;
  std::string de;
  std::string help_en;  // lines separated by "\n", paragraphs by an empty line
  std::string help_de;
  std::vector<SettingOption> options;
  bool restart = false;  // applies at the next start, whatever the flag declares
  std::function<std::string()> current;
  std::function<PresetPairs(const std::string& option_value)> preset;
  std::function<void()> action;
  std::string confirm_en;
  std::string confirm_de;
  bool buttons = false;    // the value is a list of controller button combinations
  std::string enabled_by;  // a bool flag that must be true for the row to change
  bool key = false;        // the value is one keyboard key
  bool immediate = false;  // action runs at once, without question or closing the menu
};

struct SettingsPage {
  std::string en;
  std::string de;
  std::vector<Setting> settings;
};

// A row with its flag (empty for none), texts and choices; every mark at its default.
Setting FlagSetting(const char* cvar, const char* en, const char* de, const char* help_en,
                    const char* help_de, std::vector<SettingOption> options = {});

// A combination row: sets buttons and leaves every other mark at its default.
Setting ButtonSetting(const char* cvar, const char* en, const char* de, const char* help_en,
                      const char* help_de, std::vector<SettingOption> options);

}  // namespace brightkins
