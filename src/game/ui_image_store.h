#pragma once

// The picture store: packed textures read from the game's archives, decoded on
// first request and cached, null results included. One mutex guards the packed
// table, the decoded cache and the requested marks of the character archives;
// archives are read and inflated without it and merged under it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "game/ui_image_archive.h"
#include "portal/figure_image.h"

namespace dawnrecomp {

using PictureHandle = std::shared_ptr<const brightkins::FigureImage>;

// The names the two small archives are read for.
inline constexpr std::string_view kCoinPictureName =
    "c:\\orvin\\assets\\ui\\textures\\hud\\gold.dds";
inline constexpr std::string_view kControllerPictureName =
    "c:\\orvin\\assets\\ui\\textures\\startmenu\\360_controller.dds";

class UiImageStore {
 public:
  // path_pictures_folder holds the characters' own archives; game_filter picks
  // the pictures of the main archive.
  UiImageStore(std::filesystem::path path_pictures_folder, PictureNameFilter game_filter);

  // Reads one archive into the packed table. The number of pictures taken, or
  // nothing (after a warning) when it cannot be read or unpacked.
  std::optional<int> LoadArchive(const std::filesystem::path& archive,
                                 const PictureNameFilter& filter);

  // The loader: the main archive, then ui/eng/hudmenu.str and
  // ui/eng/startmenu.str beside it; then the store is ready.
  void Load(const std::filesystem::path& archive);

  // The decoded picture of a name, or null. Null without caching anything
  // until the loader has finished.
  PictureHandle UiPicture(const std::string& name);

  const std::filesystem::path& PathPicturesFolder() const { return path_pictures_folder_; }

  // Moves pictures into the packed table, replacing those of the same name.
  void Merge(std::map<std::string, PackedTexture> pictures);

  // The decoded cache's entry for a name, when it has one.
  std::optional<PictureHandle> CachedPicture(const std::string& name);
  void StorePicture(const std::string& name, PictureHandle picture);

  // Whether the packed table lacks the name although the character archive of
  // index was requested: the picture will not come. A missing mark is created
  // unset.
  bool MissingAfterRequest(const std::string& name, std::uint16_t index);

  // Sets the requested mark of index; false when it was set already.
  bool MarkRequested(std::uint16_t index);

  // Drops a cached null for a name the packed table still lacks, so that the
  // name is decoded once its archive has been merged.
  void ForgetWhileUnpacked(const std::string& name);

 private:
  const std::filesystem::path path_pictures_folder_;
  const PictureNameFilter game_filter_;
  std::atomic<bool> ready_ = false;
  std::mutex mutex_;
  std::map<std::string, PackedTexture> packed_;
  std::map<std::string, PictureHandle> decoded_;
  std::map<std::uint16_t, bool> requested_;
};

}  // namespace dawnrecomp
