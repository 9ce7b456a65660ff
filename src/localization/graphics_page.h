#pragma once

#include "portal_rex/settings/settings_model.h"

namespace dawnrecomp {

// The Graphics page, built afresh on each call.
brightkins::SettingsPage GraphicsPage();

// The preset row: its value is derived from resolution_scale and
// present_effect, and taking a preset sets both, the resolution first.
brightkins::Setting PresetSetting();

}  // namespace dawnrecomp
