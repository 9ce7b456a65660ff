#pragma once

#include <functional>
#include <vector>

#include "portal_rex/settings/settings_model.h"

namespace dawnrecomp {

// The application's settings pages in English and German, built afresh on each
// call: Graphics, Frame rate, Game, Portal, Controls, Advanced. all_settings
// becomes the action of the Advanced page's row (it opens the SDK's own list of
// every setting; the schema passes one that does nothing).
std::vector<brightkins::SettingsPage> BuildSettingsPages(std::function<void()> all_settings);

}  // namespace dawnrecomp
