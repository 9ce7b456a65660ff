#pragma once

#include <filesystem>
#include <string>

// The demo game's picture archives, with invented pictures under the names the
// program looks for, stored in every block format and both memory layouts.
namespace dawn::demo {

// Writes "uigameimage.str", "ui/eng/hudmenu.str", "ui/eng/startmenu.str" and the
// first character's archive in models/characters/minionsmonsters into the game
// folder dir. On failure returns false and says why in error.
bool WriteDemoPictures(const std::filesystem::path& dir, std::string& error);

// The file bytes of the three archives and the character archive, as written.
std::string DemoGameImageArchive();
std::string DemoHudMenuArchive();
std::string DemoStartMenuArchive();
std::string DemoCharacterArchive();

}  // namespace dawn::demo
