/*
 * Decides which pictures of the main archive are kept, and connects the picture store to its
 * loader and to the menus. GameImageFilter combines the name tests above it into one predicate,
 * which the store is given at construction. InstallUiImages then starts the loader on that store
 * and at once publishes the by-id and by-name providers, which share it, so requests can arrive
 * while archives are still being read.
 */
#include "game/ui_images.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "portal_rex/providers/portal_menu_providers.h"

namespace dawnrecomp {
namespace {

constexpr std::uint16_t kFirstHatId = 1;
constexpr std::uint16_t kLastHatId = 45;
constexpr std::uint16_t kFirstItemToyId = 200;
constexpr std::uint16_t kLastItemToyId = 304;
constexpr std::array<std::string_view, 4> kStatPictures = {"armor", "speed", "criticalhit",
                                                           "elementalstrength"};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix,
// and substr would then throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsPortrait(std::string_view name) {
  return name.size() >= 4 && StartsWith(name, "toy_") && EndsWith(name, "_hud");
}

bool IsElementIcon(std::string_view name) {
  return name.size() > 11 && StartsWith(name, "ico_element_");
}

// "upgrade" has seven characters, so exactly three more must follow, as in "upgrade016"; they are
// not checked to be digits.
bool IsUpgradePicture(std::string_view name) {
  return name.size() == 10 && StartsWith(name, "upgrade");
}

bool IsStatPicture(std::string_view name) {
  return std::find(kStatPictures.begin(), kStatPictures.end(), name) != kStatPictures.end();
}

bool IsItemIcon(std::string_view name) {
  for (std::uint16_t toy_id = kFirstItemToyId; toy_id <= kLastItemToyId; ++toy_id) {
    // An id without an icon yields null, which must not reach the string_view comparison.
    const char* icon = UpgradeIconName(toy_id);
    if (icon != nullptr && name == icon) {
      return true;
    }
  }
  return false;
}

bool IsHatPicture(std::string_view name, const HatKeyLookup& hat_key) {
  // An empty lookup rejects the name here, since calling an empty std::function throws.
  if (!hat_key || !EndsWith(name, "_lg")) {
    return false;
  }
  const std::string_view key = name.substr(0, name.size() - 3);
  for (std::uint16_t hat_id = kFirstHatId; hat_id <= kLastHatId; ++hat_id) {
    const char* known = hat_key(hat_id);
    if (known != nullptr && key == known) {
      return true;
    }
  }
  return false;
}

}  // namespace

PictureNameFilter GameImageFilter(HatKeyLookup hat_key) {
  return [hat_key = std::move(hat_key)](std::string_view name) {
    return IsPortrait(name) || IsElementIcon(name) || IsUpgradePicture(name) ||
           IsHatPicture(name, hat_key) || IsStatPicture(name) || IsItemIcon(name);
  };
}

void InstallUiImages(const std::filesystem::path& archive, UiImageSources sources) {
  const std::filesystem::path path_pictures =
      archive.parent_path() / "models" / "characters" / "minionsmonsters";
  auto store =
      std::make_shared<UiImageStore>(path_pictures, GameImageFilter(std::move(sources.hat_key)));
  // The lambda holds copies of the store pointer and the path, because it can still be running
  // after this function and its arguments are gone.
  StartDetached([store, archive] { store->Load(archive); });
  auto providers = std::make_shared<PictureProviders>(store, std::move(sources.figure_picture));
  brightkins::SetFigureImageProvider([providers](std::uint16_t toy_id, std::uint16_t variant) {
    return providers->PictureById(toy_id, variant);
  });
  brightkins::SetNamedImageProvider(
      [providers](const std::string& name) { return providers->PictureByName(name); });
}

}  // namespace dawnrecomp
