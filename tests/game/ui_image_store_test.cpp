/*
 * Checks how UiImageStore fills itself from the game's archives and answers lookups by name. Load
 * reads the main archive and the small coin and controller archives, Merge adds packed textures,
 * and UiPicture decodes one on request and caches the outcome, including a failed decode. Before
 * loading has finished a lookup gives null without caching it, so the order of Load, Merge and
 * UiPicture matters in these tests. The last test covers the name filter that decides which
 * pictures are taken.
 */
#include "game/ui_image_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "demo_game.h"
#include "demo_pictures.h"
#include "game/ui_images.h"
#include "game/ui_picture_keys.h"
#include "game/xbox_texture.h"
#include "log_capture.h"
#include "pictures_test_support.h"
#include "strm_archive_writer.h"
#include "temp_dir.h"
#include "xbox_texture_encoder.h"

namespace dawnrecomp {
namespace {

using dawn::test::LogCapture;
using dawn::test::TempDir;

// One known hat is enough to tell names found through the lookup from unknown ones: "crown" lets
// the filter take crown_lg, while tiara_lg stays out.
const char* DemoHatKey(std::uint16_t hat_id) {
  return hat_id == 7 ? "crown" : nullptr;
}

std::filesystem::path WriteDemo(const TempDir& dir) {
  std::string error;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns void.
  EXPECT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  return dir / "uigameimage.str";
}

std::shared_ptr<UiImageStore> StoreFor(const std::filesystem::path& archive) {
  return std::make_shared<UiImageStore>(
      archive.parent_path() / "models" / "characters" / "minionsmonsters",
      GameImageFilter(DemoHatKey));
}

TEST(UiImageStore, PicturesAppearOnceTheLoaderHasFinished) {
  TempDir dir;
  const std::filesystem::path archive = WriteDemo(dir);
  UiImageStore store(dir / "none", GameImageFilter(DemoHatKey));
  const std::string portrait = "toy_" + std::string(CharacterPictureKey(0)) + "_hud";
  EXPECT_EQ(store.UiPicture(portrait), nullptr);
  // The null above must not be cached, or the portrait would stay missing after Load.
  EXPECT_FALSE(store.CachedPicture(portrait).has_value());

  LogCapture logs;
  store.Load(archive);
  const PictureHandle picture = store.UiPicture(portrait);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 32u);
  // Comparing handles, not pixels, shows that the second lookup did not decode again.
  EXPECT_EQ(store.UiPicture(portrait), picture);  // cached
  EXPECT_NE(store.UiPicture(std::string(kCoinPictureName)), nullptr);
  EXPECT_NE(store.UiPicture(std::string(kControllerPictureName)), nullptr);
  EXPECT_EQ(store.UiPicture("loading_tip_background"), nullptr);
  // The coin archive's other picture is not taken.
  EXPECT_EQ(store.UiPicture("c:\\orvin\\assets\\ui\\textures\\hud\\health_bar.dds"), nullptr);
  // Of the hat pictures only the one the lookup knows: crown_lg.
  EXPECT_TRUE(logs.Has("UI images: 91 pictures from uigameimage.str"));
  EXPECT_NE(store.UiPicture("crown_lg"), nullptr);
  EXPECT_FALSE(logs.Has("no coin"));
  EXPECT_FALSE(logs.Has("no controller picture"));
}

TEST(UiImageStore, MissingAndEmptySmallArchivesWarnDifferently) {
  TempDir dir;
  const std::filesystem::path archive = WriteDemo(dir);
  std::filesystem::remove(dir / "ui" / "eng" / "hudmenu.str");
  // A valid archive that unpacks to text without a package: it passes the checks for a missing or
  // broken file and fails just for lack of a picture.
  dawn::test::WriteFileBytes(dir / "ui" / "eng" / "startmenu.str",
                             dawn::demo::StrmArchive(dawn::demo::ZlibStream("nothing here")));
  LogCapture logs;
  const auto store = StoreFor(archive);
  store->Load(archive);
  const std::string coin_archive = (dir / "ui" / "eng" / "hudmenu.str").string();
  const std::string controller_archive = (dir / "ui" / "eng" / "startmenu.str").string();
  EXPECT_TRUE(logs.Has("UI images: " + coin_archive + " is missing or not a strm archive"));
  // A missing archive gives one warning; the complaint about the absent coin is kept for an
  // archive that could be read.
  EXPECT_FALSE(logs.Has("no coin"));
  EXPECT_TRUE(logs.Has("UI images: no controller picture in " + controller_archive));
  // The main archive still counts.
  EXPECT_TRUE(logs.Has("pictures from uigameimage.str"));
}

TEST(UiImageStore, MissingMainArchiveStillMakesTheStoreReady) {
  TempDir dir;
  LogCapture logs;
  const auto store = StoreFor(dir / "uigameimage.str");
  store->Load(dir / "uigameimage.str");
  EXPECT_FALSE(logs.Has("pictures from"));
  // A 4x4 DXT1 picture is a single block, so 8 bytes are exactly enough. The lookup succeeds
  // because Load has finished even though it found no archive.
  store->Merge({{"late", PackedTexture{4, 4, kXboxDxt1, false, std::vector<std::uint8_t>(8, 0)}}});
  EXPECT_NE(store->UiPicture("late"), nullptr);
}

TEST(UiImageStore, AFolderInPlaceOfAnArchiveIsNoArchive) {
  TempDir dir;
  // Some systems let a directory be opened like a file and fail only when it is read, so a
  // successful open would not prove that there is an archive.
  std::filesystem::create_directories(dir / "uigameimage.str");
  LogCapture logs;
  const auto store = StoreFor(dir / "uigameimage.str");
  EXPECT_FALSE(store->LoadArchive(dir / "uigameimage.str", GameImageFilter(DemoHatKey)));
  EXPECT_TRUE(logs.Has("UI images: " + (dir / "uigameimage.str").string() +
                       " is missing or not a strm archive"))
      << logs.Text();
}

TEST(UiImageStore, TooShortDataDecodesToACachedNull) {
  TempDir dir;
  const auto store = StoreFor(dir / "uigameimage.str");
  store->Load(dir / "uigameimage.str");
  // An 8x8 DXT1 picture has four blocks of 8 bytes, 32 in all, so 16 bytes cannot hold it.
  store->Merge({{"short", PackedTexture{8, 8, kXboxDxt1, true, std::vector<std::uint8_t>(16, 0)}}});
  EXPECT_EQ(store->UiPicture("short"), nullptr);
  // has_value tells a cached null from a name that was never looked up.
  ASSERT_TRUE(store->CachedPicture("short").has_value());
  store->Merge(
      {{"short", PackedTexture{8, 8, kXboxDxt1, false, std::vector<std::uint8_t>(4096, 0)}}});
  // The merged replacement has enough data, but the cached null is answered first: Merge does not
  // clear earlier results.
  EXPECT_EQ(store->UiPicture("short"), nullptr);
}

TEST(UiImageStore, GameImageFilterNames) {
  const PictureNameFilter filter = GameImageFilter(DemoHatKey);
  struct Case {
    const char* name;
    bool taken;
  };
  // The edges matter here. In toy_hud the prefix toy_ and the suffix _hud share one underscore.
  // The name upgrade takes exactly three digits, so two or four fail. And anvil_lg is taken
  // although DemoHatKey does not know it.
  const Case cases[] = {
      {"toy_emberclaw_hud", true},
      {"toy__hud", true},
      {"toy_hud", true},
      {"toy_emberclaw", false},
      {"ico_element_fire_l", true},
      {"ico_element", false},
      {"upgrade016", true},
      {"upgrade16", false},
      {"upgrade0161", false},
      {"crown_lg", true},
      {"tiara_lg", false},
      {"crown", false},
      {"armor", true},
      {"elementalstrength", true},
      {"armour", false},
      {"anvil_lg", true},
      {"elementiconlocation", true},
      {"potion", true},
      {"loading_tip_background", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter(c.name), c.taken) << c.name;
  }
  // A null lookup is allowed and means that no hat name is recognised.
  EXPECT_FALSE(GameImageFilter(nullptr)("crown_lg"));
}

}  // namespace
}  // namespace dawnrecomp
