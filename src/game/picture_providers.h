#pragma once

// The two picture providers the menus ask: by toy id and variant, and by
// picture name. Both read the picture store; a character's path and pose
// pictures come from its own archive, loaded on a detached thread on first
// request. Safe from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ui_image_store.h"
#include "portal/game_content.h"

namespace dawnrecomp {

// The launcher's picture files of a toy id and variant (null when none).
using FigurePictureLoader =
    std::function<PictureHandle(std::uint16_t toy_id, std::uint16_t variant)>;

// Runs a task on a thread of its own that nobody waits for. When no thread can
// be started the task is dropped, with one warning per run: the pictures it
// would load stay missing.
using DetachedStarter = std::function<void(std::function<void()> task)>;
void StartDetached(std::function<void()> task);

// The archive's name of an item's icon; null for toy ids without one.
const char* UpgradeIconName(std::uint16_t toy_id);

// Of a strip name, the part before the first "upgrades": the prefix of the
// character's pose pictures. Empty for names of 7 characters or fewer or
// without "upgrades".
std::string UpgradeKeyPrefix(std::string_view strip_a);

using ControllerPicture = brightkins::ControllerPicture;

ControllerPicture ControllerPictureLayout();

class PictureProviders {
 public:
  PictureProviders(std::shared_ptr<UiImageStore> store, FigurePictureLoader figure_picture,
                   DetachedStarter start_detached = StartDetached);

  PictureHandle PictureById(std::uint16_t toy_id, std::uint16_t variant);
  PictureHandle PictureByName(const std::string& name);

  // Starts loading the archive of upgrade picture index n, once per run.
  void RequestPaths(std::uint16_t index);

 private:
  PictureHandle PathPicture(const std::string& name);
  PictureHandle PosePicture(const std::string& name);
  PictureHandle ControllerCrop();

  const std::shared_ptr<UiImageStore> store_;
  const FigurePictureLoader figure_picture_;
  const DetachedStarter start_detached_;
  std::mutex crop_mutex_;
  PictureHandle crop_;
};

}  // namespace dawnrecomp
