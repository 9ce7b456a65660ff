#pragma once

// The portal menu's flags. Every reader takes the current value each time it
// needs it: no flag here has a change hook.

#include <cstdint>
#include <string>

#include "rex/cvar.h"

REX_DECLARE_FLAG(std::string, export_pictures);
REX_DECLARE_FLAG(std::string, portal_menu_games);
REX_DECLARE_FLAG(bool, portal_menu_auto_open);
REX_DECLARE_FLAG(std::string, portal_menu_hidden_games);
REX_DECLARE_FLAG(bool, portal_menu_owned_only);
REX_DECLARE_FLAG(bool, portal_menu_later_versions);
REX_DECLARE_FLAG(std::string, portal_menu_leave_button);
REX_DECLARE_FLAG(bool, portal_menu_nintendo);
REX_DECLARE_FLAG(std::string, portal_menu_hidden_categories);
REX_DECLARE_FLAG(std::int32_t, portal_menu_open_delay_ms);
