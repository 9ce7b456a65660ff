#pragma once

// The launcher's figure pictures of the other games: "<toy id>-<variant>.png"
// in the picture folders beside this program's own, newest game first. Every
// answer, a missing picture included, is kept for the rest of the run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "portal/figure_image.h"

namespace brightkins {

// Sets the pictures folder the cache searches beside (the launcher export sets
// it at start-up); only the first call counts. Until then every picture is
// missing and nothing is cached.
void SetCurrentPicturesFolder(std::filesystem::path pictures_folder);
// No folder and nothing cached, as before the first SetCurrentPicturesFolder
// (a test's start).
void ForgetFigurePictures();

// The first picture named file_name that loads from the sibling folders of
// own_folder named by series, in that order, own_folder itself skipped; a file
// that exists but does not load is passed over. Null when none loads.
std::shared_ptr<const FigureImage> LoadSiblingPicture(const std::filesystem::path& own_folder,
                                                      std::span<const std::string_view> series,
                                                      const std::string& file_name);

// The folder set by StartFigurePictureCache; empty before. Any thread.
std::filesystem::path FigurePicturesFolder();

// Any thread: the picture providers ask from the menus' workers too.
std::shared_ptr<const FigureImage> LoadFigurePicture(std::uint16_t toy_id, std::uint16_t variant);

}  // namespace brightkins
