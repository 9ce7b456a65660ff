/*
 * Answers the menus' picture requests, by toy id or by a name such as "hat:fez", with pictures
 * from the shared UiImageStore. Most names are just rewritten into a store key, while "path:" and
 * "pose:" requests first start a detached load of the archive their table row names. Path pictures
 * are then cut from a strip and put back into the store under the request's name; the controller
 * picture is cropped once and kept here under a mutex. A null result means there is no picture to
 * give at the moment, and for paths and poses a later request may succeed.
 */
#include "game/picture_providers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "game/ui_picture_keys.h"
#include "portal/detached_thread.h"
#include "portal/path_names.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

constexpr std::string_view kCoinRequest = "ui:gold";
constexpr std::string_view kControllerRequest = "controller:xbox360";
// The crop covers columns 14 to 243 and rows 46 to 209 of the source. ControllerPictureLayout
// reports the same width and height, so a change here also calls for a look at its button
// positions.
constexpr std::uint32_t kCropX = 14;
constexpr std::uint32_t kCropY = 46;
constexpr std::uint32_t kCropWidth = 230;
constexpr std::uint32_t kCropHeight = 164;
constexpr std::size_t kMaxPoseSuffix = 15;

bool TriesLauncherPictureFirst(std::uint16_t toy_id) {
  return toy_id == 201 || toy_id == 204 || toy_id == 207 || (toy_id >= 300 && toy_id <= 304);
}

// Reads an unsigned decimal number at the front of text and drops it from there.
std::optional<std::uint32_t> TakeNumber(std::string_view& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 32 bits is an error as well, so it is refused rather than cut down. A
  // minus sign is not accepted.
  if (error != std::errc()) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool TakeColon(std::string_view& text) {
  if (text.empty() || text.front() != ':') {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

// The index is a row of the upgrade picture table, path picks strip a (0) or b (1), and upgrade is
// the third of that strip, 0 to 2.
struct PathRequest {
  std::uint16_t index;
  std::uint32_t path;
  std::uint32_t upgrade;
};

// "path:n:j:k": the numbers are read in full width and range-checked before
// they are narrowed, so an oversized n never wraps onto another character.
std::optional<PathRequest> ParsePathRequest(std::string_view text) {
  // Requires that the text starts with "path:", which PictureByName has checked before it gets
  // here.
  text.remove_prefix(std::string_view("path:").size());
  const std::optional<std::uint32_t> index = TakeNumber(text);
  if (!index || !TakeColon(text)) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> path = TakeNumber(text);
  if (!path || !TakeColon(text)) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> upgrade = TakeNumber(text);
  // The index check is what lets PathPicture use the row without a null test. Text after the third
  // number is ignored.
  if (!upgrade || *index >= kUpgradePictureRowCount || *path >= 2 || *upgrade >= 3) {
    return std::nullopt;
  }
  return PathRequest{static_cast<std::uint16_t>(*index), *path, *upgrade};
}

struct PoseRequest {
  std::uint16_t index;
  std::string suffix;
};

// "pose:n:suffix": the suffix is the first word after the colon, at most 15
// characters of it.
std::optional<PoseRequest> ParsePoseRequest(std::string_view text) {
  text.remove_prefix(std::string_view("pose:").size());
  const std::optional<std::uint32_t> index = TakeNumber(text);
  if (!index || !TakeColon(text) || *index >= kUpgradePictureRowCount) {
    return std::nullopt;
  }
  // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can be.
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto word_begin = std::find_if_not(text.begin(), text.end(), is_space);
  const auto word_end = std::find_if(word_begin, text.end(), is_space);
  const std::size_t length =
      std::min<std::size_t>(static_cast<std::size_t>(word_end - word_begin), kMaxPoseSuffix);
  // Must come before the return below, which dereferences word_begin; with no word that is the end
  // of the text.
  if (length == 0) {
    return std::nullopt;
  }
  return PoseRequest{static_cast<std::uint16_t>(*index), std::string(&*word_begin, length)};
}

// One third of a strip, centred on a transparent square.
PictureHandle CropUpgrade(const brightkins::FigureImage& strip, std::uint32_t upgrade) {
  // Both edges are rounded the same way, so the thirds meet without gap or overlap: a strip 100
  // wide is cut at 0, 33 and 66 into widths 33, 33 and 34.
  const std::uint32_t x0 = upgrade * strip.width / 3;
  const std::uint32_t width = (upgrade + 1) * strip.width / 3 - x0;
  const std::uint32_t side = std::max(strip.height, width);
  brightkins::FigureImage square;
  square.width = side;
  square.height = side;
  square.pixels.assign(static_cast<std::size_t>(side) * side * 4, 0);
  // A third 33 wide and 64 high goes on a square of 64 with top 0 and left 15; an odd spare pixel
  // ends up on the right or at the bottom.
  const std::uint32_t top = (side - strip.height) / 2;
  const std::uint32_t left = (side - width) / 2;
  for (std::uint32_t row = 0; row < strip.height; ++row) {
    const std::uint8_t* from =
        strip.pixels.data() + (static_cast<std::size_t>(row) * strip.width + x0) * 4;
    std::uint8_t* to =
        square.pixels.data() + (static_cast<std::size_t>(top + row) * side + left) * 4;
    std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
  }
  return std::make_shared<const brightkins::FigureImage>(std::move(square));
}

// Copies rows without checking bounds; ControllerCrop makes sure that the source covers the whole
// rectangle.
PictureHandle CropController(const brightkins::FigureImage& source) {
  brightkins::FigureImage crop;
  crop.width = kCropWidth;
  crop.height = kCropHeight;
  crop.pixels.resize(static_cast<std::size_t>(kCropWidth) * kCropHeight * 4);
  for (std::uint32_t row = 0; row < kCropHeight; ++row) {
    const std::uint8_t* from =
        source.pixels.data() + (static_cast<std::size_t>(kCropY + row) * source.width + kCropX) * 4;
    std::memcpy(crop.pixels.data() + static_cast<std::size_t>(row) * kCropWidth * 4, from,
                static_cast<std::size_t>(kCropWidth) * 4);
  }
  return std::make_shared<const brightkins::FigureImage>(std::move(crop));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// If no thread can be started, the task is not run and the caller is not told. The atomic exchange
// lets one caller log this, so repeated failures do not fill the log.
void StartDetached(std::function<void()> task) {
  std::string why;
  if (brightkins::portal::StartDetached(std::move(task), &why)) {
    return;
  }
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    REXLOG_WARN("core",
                "UI images: cannot start a loader thread, going on without its pictures: {}", why);
  }
}

// The store's picture name for magic items and adventure packs. Null sends PictureById on to the
// character pictures.
const char* UpgradeIconName(std::uint16_t toy_id) {
  switch (toy_id) {
    case 200:
      return "anvil_lg";
    case 201:
      return "treasure_hunter";
    case 202:
      return "potion";
    case 203:
      return "crossed_swords";
    case 204:
    case 207:
      return "elementiconmagicitem";
    case 205:
      return "shield";
    case 206:
      return "speed_boots";
    case 300:
    case 301:
    case 302:
    case 303:
    case 304:
      return "elementiconlocation";
    default:
      return nullptr;
  }
}

// The part of a strip's name before "upgrades", which the poses in the same archive share:
// "abc_upgrades_a" gives "abc_". Empty when the word is missing or comes first.
std::string UpgradeKeyPrefix(std::string_view strip_a) {
  const std::size_t at = strip_a.find("upgrades");
  if (strip_a.size() <= 7 || at == std::string_view::npos) {
    return {};
  }
  return std::string(strip_a.substr(0, at));
}

ControllerPicture ControllerPictureLayout() {
  // This name must stay equal to kControllerRequest, or PictureByName will not answer it with the
  // crop these sizes belong to.
  return ControllerPicture{"controller:xbox360",
                           static_cast<float>(kCropWidth),
                           static_cast<float>(kCropHeight),
                           {{"guide", 115, 48, 14},
                            {"back", 91, 48, 6},
                            {"start", 138, 48, 6},
                            {"y", 179, 29, 8},
                            {"x", 162, 46, 8},
                            {"b", 196, 46, 8},
                            {"a", 179, 63, 8},
                            {"ls", 49, 46, 17},
                            {"rs", 145, 85, 17},
                            {"up", 80, 73, 6},
                            {"down", 80, 97, 6},
                            {"left", 69, 85, 6},
                            {"right", 92, 85, 6},
                            {"lb", 49, 14, 9},
                            {"rb", 179, 11, 9}}};
}

// figure_picture may be empty, as PictureById tests it, but start_detached is called without a
// test and must be set.
PictureProviders::PictureProviders(std::shared_ptr<UiImageStore> store,
                                   FigurePictureLoader figure_picture,
                                   DetachedStarter start_detached)
    : store_(std::move(store)),
      figure_picture_(std::move(figure_picture)),
      start_detached_(std::move(start_detached)) {}

// For the toys listed in TriesLauncherPictureFirst the loader goes first, and its null falls
// through to the icon. Other toys use their icon or, without one, the character's "toy_..._hud"
// picture; the variant matters only to the loader.
PictureHandle PictureProviders::PictureById(std::uint16_t toy_id, std::uint16_t variant) {
  if (TriesLauncherPictureFirst(toy_id) && figure_picture_) {
    if (PictureHandle picture = figure_picture_(toy_id, variant)) {
      return picture;
    }
  }
  if (const char* icon = UpgradeIconName(toy_id)) {
    return store_->UiPicture(icon);
  }
  const char* key = CharacterPictureKey(toy_id);
  if (key == nullptr) {
    return nullptr;
  }
  return store_->UiPicture("toy_" + std::string(key) + "_hud");
}

PictureHandle PictureProviders::PictureByName(const std::string& name) {
  const std::string_view text = name;
  // The size tests ensure that the prefix is complete, so substr cannot start beyond the end.
  // "element:fire" becomes "ico_element_fire_l", and a bare "element:" is still looked up, with
  // nothing in the middle.
  if (text.size() > 7 && StartsWith(text, "element:")) {
    return store_->UiPicture("ico_element_" + name.substr(8) + "_l");
  }
  if (text.size() < 4) {
    return nullptr;
  }
  if (StartsWith(text, "hat:")) {
    // "hat:fez", the form of key that BuildHat writes, becomes "fez_lg".
    return store_->UiPicture(name.substr(4) + "_lg");
  }
  if (text.size() < 5) {
    return nullptr;
  }
  if (StartsWith(text, "stat:")) {
    return store_->UiPicture(name.substr(5));
  }
  if (text.size() > 7 && StartsWith(text, "upgrade:")) {
    return store_->UiPicture("upgrade" + name.substr(8));
  }
  if (StartsWith(text, "path:")) {
    return PathPicture(name);
  }
  if (StartsWith(text, "pose:")) {
    return PosePicture(name);
  }
  if (text == kCoinRequest) {
    return store_->UiPicture(std::string(kCoinPictureName));
  }
  if (text == kControllerRequest) {
    return ControllerCrop();
  }
  return nullptr;
}

// Starts the archive load for one table row, unless there is no such row or MarkRequested refuses
// the index.
void PictureProviders::RequestPaths(std::uint16_t index) {
  const UpgradePictureRow* row = UpgradePictureRowAt(index);
  if (row == nullptr || !store_->MarkRequested(index)) {
    return;
  }
  // The task holds its own reference to the store, so it can outlive this object. The row is a
  // bare pointer and must stay valid until the thread is done.
  start_detached_([store = store_, row] {
    const std::string prefix = UpgradeKeyPrefix(row->strip_a);
    const std::filesystem::path archive =
        store->PathPicturesFolder() / (std::string(row->archive) + ".str");
    // Takes the two strips and whatever shares their prefix, which covers the poses. An empty
    // prefix would match every name in the archive, hence the test.
    auto filter = [row, &prefix](std::string_view name) {
      return name == row->strip_a || name == row->strip_b ||
             (!prefix.empty() && StartsWith(name, prefix));
    };
    if (const std::optional<int> count = store->LoadArchive(archive, filter)) {
      REXLOG_INFO("core", "UI images: {} path pictures from {}", *count,
                  brightkins::portal::PathToUtf8(archive.filename()));
    }
  });
}

PictureHandle PictureProviders::PathPicture(const std::string& name) {
  const std::optional<PathRequest> request = ParsePathRequest(name);
  if (!request) {
    return nullptr;
  }
  // The optional tells "nothing cached" from a cached picture, so even a cached null is returned
  // at once.
  if (std::optional<PictureHandle> cached = store_->CachedPicture(name)) {
    return *cached;
  }
  const UpgradePictureRow& row = *UpgradePictureRowAt(request->index);
  const std::string strip = request->path == 0 ? row.strip_a : row.strip_b;
  // Asked before RequestPaths: a yes ends the request here, without starting a load or asking for
  // the strip.
  if (store_->MissingAfterRequest(strip, request->index)) {
    return nullptr;
  }
  RequestPaths(request->index);
  const PictureHandle picture = store_->UiPicture(strip);
  if (!picture) {
    // Nothing is stored under the request's name on this path, so the next request does not meet a
    // cached null and tries the strip again.
    store_->ForgetWhileUnpacked(strip);
    return nullptr;
  }
  PictureHandle square = CropUpgrade(*picture, request->upgrade);
  // Stored under the full request, so each third has its own entry: "path:3:0:1" keeps the middle
  // third of row 3's strip a.
  store_->StorePicture(name, square);
  return square;
}

// Follows the steps of PathPicture, but the name is the strip's prefix plus the suffix, and the
// picture is returned whole instead of being cut and stored. With the prefix "abc_", "pose:3:run"
// asks for "abc_run".
PictureHandle PictureProviders::PosePicture(const std::string& name) {
  const std::optional<PoseRequest> request = ParsePoseRequest(name);
  if (!request) {
    return nullptr;
  }
  const UpgradePictureRow& row = *UpgradePictureRowAt(request->index);
  const std::string pose = UpgradeKeyPrefix(row.strip_a) + request->suffix;
  if (store_->MissingAfterRequest(pose, request->index)) {
    return nullptr;
  }
  RequestPaths(request->index);
  PictureHandle picture = store_->UiPicture(pose);
  if (!picture) {
    store_->ForgetWhileUnpacked(pose);
  }
  return picture;
}

PictureHandle PictureProviders::ControllerCrop() {
  const PictureHandle source = store_->UiPicture(std::string(kControllerPictureName));
  // Needs a source of at least 244 by 210 pixels; a smaller one would make CropController read
  // past its rows.
  if (!source || source->width <= kCropX + kCropWidth - 1 ||
      source->height <= kCropY + kCropHeight - 1) {
    return nullptr;
  }
  // Guards crop_ alone, so the store is asked outside the lock. Two threads arriving together
  // share one crop.
  std::lock_guard lock(crop_mutex_);
  if (!crop_) {
    crop_ = CropController(*source);
  }
  return crop_;
}

}  // namespace dawnrecomp
