#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The demo game's picture archives, with invented pictures under the names the
// program looks for, stored in every block format and both memory layouts.
namespace dawn::demo {

// Writes "uigameimage.str", "ui/eng/hudmenu.str", "ui/eng/startmenu.str" and
// every character's archive in models/characters/minionsmonsters into the game
// folder dir. On failure returns false and says why in error.
bool WriteDemoPictures(const std::filesystem::path& dir, std::string& error);

// The file bytes of the three archives and of the archive of the character of
// an upgrade picture row, as written.
std::string DemoGameImageArchive();
std::string DemoHudMenuArchive();
std::string DemoStartMenuArchive();
std::string DemoCharacterArchive(std::uint16_t row_index);

}  // namespace dawn::demo
