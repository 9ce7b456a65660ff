/*
 * Builds picture archives in memory and writes them below a game folder. Names come from the
 * game's key tables or from fixed lists; a name is hashed into a colour, drawn as a badge or as a
 * strip of three, encoded as a texture and wrapped in a package. The packages of one archive
 * gather in a vector, which Archive joins, compresses and puts behind a file head. Drawing depends
 * only on name and size, so the same arguments give the same pixels from one run to the next.
 * WriteDemoPictures drives the whole and stops at the first file that fails.
 */
#include "demo_pictures.h"

#include <array>
#include <cstdint>
#include <set>
#include <system_error>
#include <vector>

#include "demo_game.h"
#include "game/hat_keys.h"
#include "game/picture_providers.h"
#include "game/ui_image_store.h"
#include "game/ui_picture_keys.h"
#include "game/xbox_texture.h"
#include "strm_archive_writer.h"
#include "xbox_texture_encoder.h"

namespace dawn::demo {
namespace {

using brightkins::FigureImage;
using dawnrecomp::kXboxDxt1;
using dawnrecomp::kXboxDxt23;
using dawnrecomp::kXboxDxt45;

struct Colour {
  std::uint8_t r, g, b;
};

struct Storage {
  std::int32_t format;
  bool tiled;
};

// Every format in both layouts, taken in turn by the pictures of a list.
constexpr std::array<Storage, 6> kStorages = {{{kXboxDxt1, true},
                                               {kXboxDxt23, true},
                                               {kXboxDxt45, true},
                                               {kXboxDxt1, false},
                                               {kXboxDxt23, false},
                                               {kXboxDxt45, false}}};

// Hashes the name with 32-bit FNV-1a, whose wrap-around is defined for unsigned arithmetic, and
// takes one channel from each of the three low bytes.
Colour ColourOf(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  // The mask leaves at most 191, so adding 64 tops out at 255 and the cast cannot wrap. With bit 6
  // cleared, a channel lands in 64 to 127 or 192 to 255, which keeps the disc well away from
  // black.
  return Colour{static_cast<std::uint8_t>(64 + (hash & 0xBF)),
                static_cast<std::uint8_t>(64 + ((hash >> 8) & 0xBF)),
                static_cast<std::uint8_t>(64 + ((hash >> 16) & 0xBF))};
}

void SetPixel(FigureImage& picture, std::uint32_t x, std::uint32_t y, Colour colour,
              std::uint8_t alpha) {
  // Pixels are four bytes, red, green, blue and alpha, row by row without padding. The caller
  // keeps x and y inside the picture, as no bounds are tested here.
  std::uint8_t* pixel =
      picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  pixel[0] = colour.r;
  pixel[1] = colour.g;
  pixel[2] = colour.b;
  pixel[3] = alpha;
}

// A badge: a disc in the name's colour with a white rim on a transparent ground.
FigureImage Badge(std::string_view name, std::uint32_t width, std::uint32_t height) {
  // The zero fill is what makes the ground transparent: pixels outside the disc are not touched
  // again and keep alpha 0.
  FigureImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  const Colour fill = ColourOf(name);
  const int cx = static_cast<int>(width) / 2;
  const int cy = static_cast<int>(height) / 2;
  // The shorter side sets the radius, less one so that the rim stays inside the picture. A 32 by
  // 32 badge gets centre 16 and radius 15, so the disc spans 1 to 31 on both axes.
  const int radius = static_cast<int>(std::min(width, height)) / 2 - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const int dx = static_cast<int>(x) - cx;
      const int dy = static_cast<int>(y) - cy;
      const int distance = dx * dx + dy * dy;
      // Squared distances avoid a square root. With radius 15 the fill reaches 13 * 13 = 169 and
      // the white rim takes what lies above that up to 225.
      if (distance <= (radius - 2) * (radius - 2)) {
        SetPixel(picture, x, y, fill, 255);
      } else if (distance <= radius * radius) {
        SetPixel(picture, x, y, Colour{255, 255, 255}, 255);
      }
    }
  }
  return picture;
}

// An upgrade strip: three panels side by side, each with a badge of its own.
FigureImage Strip(std::string_view name, std::uint32_t width, std::uint32_t height) {
  FigureImage strip{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  for (std::uint32_t panel = 0; panel < 3; ++panel) {
    // Both edges come from the same formula, so neighbouring panels meet without a gap or overlap
    // even when width is not a multiple of three. A width of 100 would give panels starting at 0,
    // 33 and 66, the last one 34 wide.
    const std::uint32_t x0 = panel * width / 3;
    const std::uint32_t x1 = (panel + 1) * width / 3;
    // The panel's digit, 1 to 3, becomes part of the hashed name, which is how the panels of one
    // strip come by separate colours.
    const FigureImage badge = Badge(std::string(name) + char('1' + panel), x1 - x0, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const std::uint8_t* from =
            badge.pixels.data() + (std::size_t{y} * badge.width + x - x0) * 4;
        std::copy(from, from + 4, strip.pixels.data() + (std::size_t{y} * width + x) * 4);
      }
    }
  }
  return strip;
}

// The size and storage recorded in the package must be those the data was encoded with, so both
// are taken from the same picture and storage here.
std::string Package(std::string name, const FigureImage& picture, Storage storage) {
  TexturePackageSpec spec;
  spec.name = std::move(name);
  spec.width = static_cast<std::int32_t>(picture.width);
  spec.height = static_cast<std::int32_t>(picture.height);
  spec.format = storage.format;
  spec.tiled = storage.tiled;
  spec.data = EncodeXboxTexture(picture, storage.format, storage.tiled);
  return TexturePackage(spec);
}

// Badges of one size for a list of names, the storages taken in turn.
void AddBadges(std::vector<std::string>& packages, const std::vector<std::string>& names,
               std::uint32_t width, std::uint32_t height) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    packages.push_back(Package(names[i], Badge(names[i], width, height),
                               kStorages[(packages.size() + i) % kStorages.size()]));
  }
}

// The order of the layers matters: the packages are joined first, then compressed as a single
// stream, and the head is put in front uncompressed.
std::string Archive(const std::vector<std::string>& packages) {
  return StrmArchive(ZlibStream(ArchiveContents(packages)));
}

std::vector<std::string> PortraitNames() {
  std::vector<std::string> names;
  for (const std::uint16_t toy_id :
       {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,  16,  17, 18,
        19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 404, 416, 419, 430}) {
    names.push_back("toy_" + std::string(dawnrecomp::CharacterPictureKey(toy_id)) + "_hud");
  }
  return names;
}

std::vector<std::string> ItemIconNames() {
  std::vector<std::string> names;
  for (const std::uint16_t toy_id : {200, 201, 202, 203, 204, 205, 206, 300}) {
    names.push_back(dawnrecomp::UpgradeIconName(toy_id));
  }
  return names;
}

std::vector<std::string> HatPictureNames() {
  std::vector<std::string> names;
  for (const char* key : dawnrecomp::kHatKeys) {
    names.push_back(std::string(key) + "_lg");
  }
  return names;
}

std::vector<std::string> UpgradeNames() {
  std::vector<std::string> names;
  for (int index = 0; index < dawnrecomp::kUpgradePictureRowCount; ++index) {
    std::string digits = std::to_string(index);
    // Pads the index to three digits, so 7 becomes "upgrade007". This needs fewer than four
    // digits: the subtraction is unsigned, and a row count above 1000 would ask for a string of
    // enormous length.
    names.push_back("upgrade" + std::string(3 - digits.size(), '0') + digits);
  }
  return names;
}

}  // namespace

// Sizes differ between the lists so that several block counts occur. The 21 by 19 badges take 6 by
// 5 blocks, where the last column of blocks holds one column of the picture and the last row three
// of its rows.
std::string DemoGameImageArchive() {
  std::vector<std::string> packages;
  AddBadges(packages, PortraitNames(), 32, 32);
  AddBadges(
      packages,
      {"ico_element_fire_l", "ico_element_water_l", "ico_element_earth_l", "ico_element_air_l",
       "ico_element_life_l", "ico_element_undead_l", "ico_element_tech_l", "ico_element_magic_l"},
      24, 24);
  AddBadges(packages, UpgradeNames(), 16, 16);
  // Odd sizes: blocks that the picture's edge cuts.
  AddBadges(packages, {"armor", "speed", "criticalhit", "elementalstrength"}, 21, 19);
  AddBadges(packages, ItemIconNames(), 30, 30);
  AddBadges(packages, HatPictureNames(), 32, 32);
  // A picture the program does not take.
  AddBadges(packages, {"loading_tip_background"}, 8, 8);
  return Archive(packages);
}

std::string DemoHudMenuArchive() {
  std::vector<std::string> packages;
  packages.push_back(Package("c:\\orvin\\assets\\ui\\textures\\hud\\health_bar.dds",
                             Badge("health", 64, 8), {kXboxDxt1, true}));
  packages.push_back(Package(std::string(dawnrecomp::kCoinPictureName), Badge("gold", 64, 64),
                             {kXboxDxt45, true}));
  return Archive(packages);
}

// At 250 by 218 the picture takes 63 by 55 blocks, and neither side is a multiple of four, so the
// last blocks both ways are half filled.
std::string DemoStartMenuArchive() {
  // Wider than one macro tile of blocks, in the linear layout.
  return Archive({Package(std::string(dawnrecomp::kControllerPictureName),
                          Badge("controller", 250, 218), {kXboxDxt23, false})});
}

std::string DemoCharacterArchive(std::uint16_t row_index) {
  // The row is dereferenced straight away, so row_index must name an existing row, as the loop in
  // WriteDemoPictures ensures by staying below the row count.
  const dawnrecomp::UpgradePictureRow& row = *dawnrecomp::UpgradePictureRowAt(row_index);
  // The icon names share a prefix taken from the first strip alone; the second strip's name has no
  // influence on them.
  const std::string prefix = dawnrecomp::UpgradeKeyPrefix(row.strip_a);
  std::vector<std::string> packages;
  packages.push_back(Package(row.strip_a, Strip(row.strip_a, 300, 80), {kXboxDxt45, true}));
  packages.push_back(Package(row.strip_b, Strip(row.strip_b, 300, 80), {kXboxDxt1, false}));
  AddBadges(packages,
            {prefix + "primary", prefix + "secondary", prefix + "up1", prefix + "up2",
             prefix + "up3", prefix + "up4", "idle_animation_sheet"},
            48, 48);
  return Archive(packages);
}

bool WriteDemoPictures(const std::filesystem::path& dir, std::string& error) {
  // The chain stops at the first failure, leaving error as that call set it. Files written before
  // it stay in place.
  if (!WriteDemoFile(dir / "uigameimage.str", DemoGameImageArchive(), error) ||
      !WriteDemoFile(dir / "ui" / "eng" / "hudmenu.str", DemoHudMenuArchive(), error) ||
      !WriteDemoFile(dir / "ui" / "eng" / "startmenu.str", DemoStartMenuArchive(), error)) {
    return false;
  }
  // Rows that share a character share its archive, written once.
  std::set<std::string> written;
  for (std::uint16_t index = 0; index < dawnrecomp::kUpgradePictureRowCount; ++index) {
    const std::string archive = dawnrecomp::UpgradePictureRowAt(index)->archive;
    // The insertion comes first and succeeds only for a name not seen before, so the archive is
    // neither built nor written again for later rows. Its strips are therefore those of the lowest
    // row that names it.
    if (written.insert(archive).second &&
        !WriteDemoFile(dir / "models" / "characters" / "minionsmonsters" / (archive + ".str"),
                       DemoCharacterArchive(index), error)) {
      return false;
    }
  }
  return true;
}

}  // namespace dawn::demo
