/*
 * Keeps pictures in two maps under one mutex: packed textures as the archives hold them, and
 * results decoded on first request, with null remembered for a missing picture. Load merges three
 * archives and then sets ready_, before which UiPicture answers null and remembers nothing. The
 * remaining methods let callers claim an archive index once, keep results of their own, and drop a
 * remembered result whose texture has not arrived.
 */
#include "game/ui_image_store.h"

#include <utility>

#include "game/game_files.h"
#include "game/xbox_texture.h"
#include "portal/path_names.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

bool IsCoin(std::string_view name) {
  return name == kCoinPictureName;
}

bool IsController(std::string_view name) {
  return name == kControllerPictureName;
}

}  // namespace

UiImageStore::UiImageStore(std::filesystem::path path_pictures_folder,
                           PictureNameFilter game_filter)
    : path_pictures_folder_(std::move(path_pictures_folder)),
      game_filter_(std::move(game_filter)) {}

// Nothing means the archive could not be unpacked; 0 means it was unpacked but held no accepted
// picture. The slow reading and scanning run without the lock, which only Merge takes.
std::optional<int> UiImageStore::LoadArchive(const std::filesystem::path& archive,
                                             const PictureNameFilter& filter) {
  const std::string source = brightkins::portal::PathToUtf8(archive);
  // A file too large to unpack is read only far enough for the inflater's
  // check to refuse it.
  const std::vector<std::uint8_t> file =
      ReadWholeFile(archive, kMaxInflatedArchiveBytes + kArchiveStreamOffset + 1)
          .value_or(std::vector<std::uint8_t>{});
  // An unreadable file arrives as an empty vector and is refused here with a warning. The extra
  // byte in the read limit lets an oversized stream measure 268,435,457 bytes, one over the limit.
  std::optional<std::vector<std::uint8_t>> inflated =
      InflateArchive(file, source, kMaxInflatedArchiveBytes);
  if (!inflated) {
    return std::nullopt;
  }
  ArchivePictures found = ScanArchivePackages(*inflated, filter, source);
  // The scan copied each texture's bytes, so this buffer of up to 256 MiB can go before the merge.
  inflated.reset();
  Merge(std::move(found.pictures));
  return found.count;
}

void UiImageStore::Load(const std::filesystem::path& archive) {
  const std::filesystem::path small_archives = archive.parent_path() / "ui" / "eng";
  const std::filesystem::path coin_archive = small_archives / "hudmenu.str";
  const std::filesystem::path controller_archive = small_archives / "startmenu.str";
  const std::optional<int> pictures = LoadArchive(archive, game_filter_);
  const std::optional<int> coins = LoadArchive(coin_archive, IsCoin);
  const std::optional<int> controllers = LoadArchive(controller_archive, IsController);
  // Set only after all three merges, since UiPicture would otherwise remember a picture not yet
  // merged as missing. It is set even when archives failed, so the others still serve.
  ready_.store(true, std::memory_order_seq_cst);
  if (pictures) {
    REXLOG_INFO("core", "UI images: {} pictures from {}", *pictures,
                brightkins::portal::PathToUtf8(archive.filename()));
  }
  // An empty optional does not equal 0, so an archive that failed to unpack, already warned about,
  // gets no second warning.
  if (coins == 0) {
    REXLOG_WARN("core", "UI images: no coin in {}", brightkins::portal::PathToUtf8(coin_archive));
  }
  if (controllers == 0) {
    REXLOG_WARN("core", "UI images: no controller picture in {}",
                brightkins::portal::PathToUtf8(controller_archive));
  }
}

PictureHandle UiImageStore::UiPicture(const std::string& name) {
  if (!ready_.load(std::memory_order_seq_cst)) {
    return nullptr;
  }
  // Held through the decoding, so two threads asking for the same name decode it once.
  std::lock_guard lock(mutex_);
  if (auto cached = decoded_.find(name); cached != decoded_.end()) {
    return cached->second;
  }
  PictureHandle picture;
  if (auto packed = packed_.find(name); packed != packed_.end()) {
    const PackedTexture& texture = packed->second;
    std::optional<brightkins::FigureImage> decoded =
        DecodeXboxTexture(texture.data.data(), texture.data.size(), texture.width, texture.height,
                          texture.format, texture.tiled);
    if (decoded) {
      picture = std::make_shared<const brightkins::FigureImage>(std::move(*decoded));
    }
  }
  // Null is stored too, so an unknown name or a texture that fails to decode is not tried again on
  // each request.
  decoded_[name] = picture;
  return picture;
}

// A later archive replaces a packed texture of the same name, but a result already decoded stays
// as it is.
void UiImageStore::Merge(std::map<std::string, PackedTexture> pictures) {
  std::lock_guard lock(mutex_);
  for (auto& [name, texture] : pictures) {
    packed_.insert_or_assign(name, std::move(texture));
  }
}

// An empty optional means no result is remembered; a null handle inside it means the picture is
// known to be missing.
std::optional<PictureHandle> UiImageStore::CachedPicture(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto cached = decoded_.find(name); cached != decoded_.end()) {
    return cached->second;
  }
  return std::nullopt;
}

void UiImageStore::StorePicture(const std::string& name, PictureHandle picture) {
  std::lock_guard lock(mutex_);
  decoded_.insert_or_assign(name, std::move(picture));
}

// True while the requested archive is still loading as well as after it brought no such picture.
// Packed textures stay after decoding, so presence in packed_ shows that the name has arrived.
bool UiImageStore::MissingAfterRequest(const std::string& name, std::uint16_t index) {
  std::lock_guard lock(mutex_);
  return !packed_.contains(name) && requested_[index];
}

bool UiImageStore::MarkRequested(std::uint16_t index) {
  std::lock_guard lock(mutex_);
  // The exchange returns the old flag, so of several threads asking for one index only the first
  // gets true.
  return !std::exchange(requested_[index], true);
}

void UiImageStore::ForgetWhileUnpacked(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Checked and erased under one lock: a miss remembered before its archive merged can be looked
  // up anew, while a result whose texture is packed is kept.
  if (!packed_.contains(name)) {
    decoded_.erase(name);
  }
}

}  // namespace dawnrecomp
