#pragma once

// The settings schema for the launcher, the graphics defaults and the HD
// texture pack switch. The flags settings_schema (the schema's path; not empty
// means the program only writes the schema) and hd_textures live here.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "portal_rex/settings/settings_model.h"

namespace brightkins {

using SettingsPagesProvider = std::function<std::vector<SettingsPage>()>;

// True when settings_schema is not empty (a single space counts).
bool IsSettingsSchemaRequested();

// Returns at once when settings_schema is empty. Otherwise runs
// prepare_graphics (which loads the GPU plugin when none is loaded yet, so the
// graphics options can be listed), applies the graphics defaults, writes the
// schema of pages() to the file settings_schema names and ends the process:
// exit code 0 when the file was written, 1 (with a log line saying why) when not.
void WriteSettingsSchemaIfRequested(const std::function<void()>& prepare_graphics,
                                    const SettingsPagesProvider& pages,
                                    const std::filesystem::path& settings_file);

// The schema document: one line of JSON and a line feed. Rows whose flag is
// unknown, rows without flag or preset, and pages left empty are not written;
// text that is not valid UTF-8 is made valid.
std::string SettingsSchemaJson(const std::vector<SettingsPage>& pages,
                               const std::filesystem::path& settings_file);

// Sets anisotropic_override to its 16x level unless any source set it.
void ApplyGraphicsDefaults();

// Points texture_replace_dir at the game's HD texture pack ("Textures"/game
// under the shared data root) when there is one, hd_textures is on and the user
// chose no folder of their own.
void UseTexturePack(const std::filesystem::path& user_data_folder, std::string_view game_name);

// The hd_textures row of the Graphics page.
Setting HdTexturesSetting();

}  // namespace brightkins
