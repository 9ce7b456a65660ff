#pragma once

// The launcher's figure pictures of the other games: "<toy id>-<variant>.png"
// in the picture folders beside this program's own, newest game first. Every
// answer, a missing picture included, is kept for the rest of the run.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "portal/figure_image.h"

namespace brightkins {

// Sets the pictures folder the cache searches beside (the launcher export sets
// it at start-up); only the first call counts. Until then every picture is
// missing and nothing is cached.
void SetCurrentPicturesFolder(std::filesystem::path pictures_folder);

// Any thread: the picture providers ask from the menus' workers too.
std::shared_ptr<const FigureImage> LoadFigurePicture(std::uint16_t toy_id, std::uint16_t variant);

}  // namespace brightkins
