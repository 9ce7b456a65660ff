/*
 * Finds a figure's picture in folders that share a parent with the program's own pictures folder,
 * and remembers each answer under a key made of toy id and variant. LoadFigurePicture does nothing
 * until a folder is set, then searches once per key. The folder and the map are shared by the
 * whole process and guarded by one mutex.
 */
#include "portal_rex/portal_menu/figure_picture_cache.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "portal/path_names.h"
#include "portal/picture_files.h"

namespace brightkins {
namespace {

// Newest game first: a later game's picture of a figure is the better one.
constexpr std::string_view kSeriesFolders[] = {"Dreamforge", "Wheelborn", "Cagewarden",
                                               "Mixmorph",   "Tallhold",  "Dawnrise"};

struct PictureCache {
  std::mutex mutex;
  std::filesystem::path folder;
  std::map<std::uint32_t, std::shared_ptr<const FigureImage>> pictures;
};

PictureCache& Cache() {
  static PictureCache cache;
  return cache;
}

}  // namespace

// Takes no lock itself. LoadFigurePicture calls it with the cache mutex held, so it must not call
// a function here that locks that mutex again.
std::shared_ptr<const FigureImage> LoadSiblingPicture(const std::filesystem::path& own_folder,
                                                      std::span<const std::string_view> series,
                                                      const std::string& file_name) {
  for (std::string_view name : series) {
    const std::filesystem::path folder = own_folder.parent_path() / portal::PathFromUtf8(name);
    if (folder == own_folder) {
      continue;
    }
    const std::filesystem::path file = folder / portal::PathFromUtf8(file_name);
    std::error_code error;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
      continue;
    }
    auto picture = std::make_shared<FigureImage>();
    if (portal::LoadImageRgba(file, picture->width, picture->height, picture->pixels)) {
      return picture;
    }
  }
  return nullptr;
}

void SetCurrentPicturesFolder(std::filesystem::path pictures_folder) {
  std::lock_guard lock(Cache().mutex);
  if (Cache().folder.empty()) {
    Cache().folder = std::move(pictures_folder);
  }
}

void ForgetFigurePictures() {
  std::lock_guard lock(Cache().mutex);
  Cache().folder.clear();
  Cache().pictures.clear();
}

std::filesystem::path FigurePicturesFolder() {
  std::lock_guard lock(Cache().mutex);
  return Cache().folder;
}

std::shared_ptr<const FigureImage> LoadFigurePicture(std::uint16_t toy_id, std::uint16_t variant) {
  // The lock is held over the search so that each figure is searched once.
  std::lock_guard lock(Cache().mutex);
  if (Cache().folder.empty()) {
    return nullptr;
  }
  const std::uint32_t key = static_cast<std::uint32_t>(toy_id) << 16 | variant;
  // A new entry starts as null, so a failed search leaves null behind and is not repeated.
  auto [entry, inserted] = Cache().pictures.try_emplace(key);
  if (inserted) {
    // The longest name, "65535-65535.png", has 15 characters and fills this buffer with its
    // terminator.
    char name[16];
    std::snprintf(name, sizeof(name), "%u-%u.png", static_cast<unsigned>(toy_id),
                  static_cast<unsigned>(variant));
    entry->second = LoadSiblingPicture(Cache().folder, kSeriesFolders, name);
  }
  return entry->second;
}

}  // namespace brightkins
