#pragma once

// Builders shared by the application's page files.

#include <utility>
#include <vector>

#include "portal_rex/settings/settings_model.h"

namespace dawnrecomp {

struct RowMarks {
  bool restart = false;
};

// A row of a flag: a choice row with options, an on/off row without.
inline brightkins::Setting FlagRow(const char* cvar, const char* en, const char* de,
                                   const char* help_en, const char* help_de,
                                   std::vector<brightkins::SettingOption> options = {},
                                   RowMarks marks = {}) {
  brightkins::Setting row =
      brightkins::FlagSetting(cvar, en, de, help_en, help_de, std::move(options));
  row.restart = marks.restart;
  return row;
}

inline constexpr RowMarks kRestart{true};

}  // namespace dawnrecomp
