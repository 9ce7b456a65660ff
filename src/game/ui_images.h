#pragma once

// The game's own pictures for the menus: the installer that starts the loader
// of the picture archives and publishes the two picture providers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "game/picture_providers.h"
#include "game/ui_image_archive.h"

namespace dawnrecomp {

// The hat data's key of a hat id (null outside 1 to 45).
using HatKeyLookup = std::function<const char*(std::uint16_t hat_id)>;

// What the pictures need from the game content built elsewhere.
struct UiImageSources {
  HatKeyLookup hat_key;                // the hat data's HatKey
  FigurePictureLoader figure_picture;  // the launcher's LoadFigurePicture
};

// The pictures taken from "uigameimage.str": portraits, element icons, upgrade
// pictures, hat pictures, stat icons and item icons.
PictureNameFilter GameImageFilter(HatKeyLookup hat_key);

// Takes the game folder's "uigameimage.str": sets the characters' archive folder
// to models/characters/minionsmonsters beside it, starts the detached loader of
// the three archives, and hands the picture-by-id and picture-by-name providers
// to the portal menu's slots.
void InstallUiImages(const std::filesystem::path& archive, UiImageSources sources);

}  // namespace dawnrecomp
