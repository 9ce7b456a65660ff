/*
 * Tests how picture requests by toy id and by name are answered from the UI image store, from cuts
 * made of its pictures, and from character archives loaded on demand. The fixture loads a demo
 * game's store and gives the providers a starter that only queues tasks, so a test decides when a
 * load happens: the first request gives null and queues it, RunAll carries it out, and the next
 * request finds the picture. Comparing handles shows that the stored picture itself is served and
 * that cuts are kept. The concurrent test uses real threads, and the last two go through
 * InstallUiImages.
 */
#include "game/picture_providers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "demo_game.h"
#include "game/ui_images.h"
#include "game/ui_picture_keys.h"
#include "game/xbox_texture.h"
#include "log_capture.h"
#include "pictures_test_support.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "temp_dir.h"
#include "unprivileged_child.h"
#include "xbox_texture_encoder.h"

namespace dawnrecomp {
namespace {

using brightkins::FigureImage;
using dawn::test::BlankPicture;
using dawn::test::LogCapture;
using dawn::test::PixelAt;
using dawn::test::TempDir;

// Keeps the tasks the providers start, to be run when the test says so.
class HeldTasks {
 public:
  // The starter points back at this object, which must outlive the providers holding it. They are
  // locals of the test body and go before the fixture's members.
  DetachedStarter Starter() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void RunAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // The tasks are taken out under the lock but run without it. A task that starts another one
      // would otherwise lock the same mutex twice; its new task waits for the next RunAll.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

// Counts the requests that reach the launcher and gives answer for every one of them, null unless
// a test sets it. The counter is atomic because ConcurrentRequests calls the loader from six
// threads.
struct LauncherPictures {
  std::atomic<int> calls = 0;
  PictureHandle answer;
  FigurePictureLoader Loader() {
    return [this](std::uint16_t, std::uint16_t) {
      ++calls;
      return answer;
    };
  }
};

// A demo game folder with its store loaded.
class PictureProvidersTest : public ::testing::Test {
 protected:
  PictureProvidersTest() {
    std::string error;
    // EXPECT and not ASSERT, since an ASSERT returns from its function and does not compile in a
    // constructor.
    EXPECT_TRUE(dawn::demo::WriteDemoGame(dir_.path(), error)) << error;
    store_ = std::make_shared<UiImageStore>(dir_ / "models" / "characters" / "minionsmonsters",
                                            GameImageFilter(HatKey));
    store_->Load(dir_ / "uigameimage.str");
  }

  static const char* HatKey(std::uint16_t hat_id) { return hat_id == 1 ? "crown" : nullptr; }

  PictureProviders Providers() {
    return PictureProviders(store_, launcher_.Loader(), tasks_.Starter());
  }

  // Goes through DXT1, which packs blocks of 4 by 4 pixels with few colours each. Tests that
  // compare pixels afterwards need sizes in multiples of four and one plain colour per block.
  void AddPicture(const std::string& name, const FigureImage& picture) {
    store_->Merge(
        {{name, PackedTexture{static_cast<std::int32_t>(picture.width),
                              static_cast<std::int32_t>(picture.height), kXboxDxt1, false,
                              dawn::demo::EncodeXboxTexture(picture, kXboxDxt1, false)}}});
  }

  // The store's name for a toy's portrait: the toy's picture key between "toy_" and "_hud".
  std::string Portrait(std::uint16_t toy_id) {
    return "toy_" + std::string(CharacterPictureKey(toy_id)) + "_hud";
  }

  TempDir dir_;
  std::shared_ptr<UiImageStore> store_;
  LauncherPictures launcher_;
  HeldTasks tasks_;
};

TEST_F(PictureProvidersTest, PictureByToyId) {
  PictureProviders providers = Providers();
  struct Case {
    std::uint16_t toy_id;
    std::string picture;  // empty: none
    int launcher_calls;
  };
  // 204, 207 and 301 ask the launcher first and fall back to an element icon when it gives null.
  // The other ids do not ask it at all, even those that end without a picture, such as 33, 403 and
  // 305.
  const Case cases[] = {
      {0, Portrait(0), 0},
      {32, Portrait(32), 0},
      {404, Portrait(404), 0},
      {430, Portrait(430), 0},
      {33, "", 0},
      {403, "", 0},
      {202, "potion", 0},
      {200, "anvil_lg", 0},
      {204, "elementiconmagicitem", 1},
      {207, "elementiconmagicitem", 1},
      {301, "elementiconlocation", 1},
      {305, "", 0},
  };
  for (const Case& c : cases) {
    // The counter adds up over calls, so each row starts it from zero.
    launcher_.calls = 0;
    const PictureHandle answer = providers.PictureById(c.toy_id, 3);
    EXPECT_EQ(launcher_.calls, c.launcher_calls) << c.toy_id;
    if (c.picture.empty()) {
      EXPECT_EQ(answer, nullptr) << c.toy_id;
    } else {
      ASSERT_NE(answer, nullptr) << c.toy_id;
      EXPECT_EQ(answer, store_->UiPicture(c.picture)) << c.toy_id;
    }
  }
}

// A launcher picture replaces the element icon of 204, but 202 keeps the game's own picture
// although the launcher would give one.
TEST_F(PictureProvidersTest, LauncherPictureWinsForItsToys) {
  launcher_.answer = std::make_shared<const FigureImage>(BlankPicture(2, 2));
  PictureProviders providers = Providers();
  EXPECT_EQ(providers.PictureById(204, 1), launcher_.answer);
  EXPECT_NE(providers.PictureById(202, 1), launcher_.answer);
}

TEST_F(PictureProvidersTest, PictureByNameRules) {
  AddPicture("crown_lg", BlankPicture(8, 8));
  AddPicture("ico_element__l", BlankPicture(4, 4));
  PictureProviders providers = Providers();
  struct Case {
    const char* request;
    std::string picture;  // empty: none
  };
  // The first rows show how a request becomes a store name: the part after the colon is put into a
  // pattern, so an empty element gives "ico_element__l", added above to prove it. A path request
  // needs a toy id, a path of 0 or 1 and a third of 0 to 2. 65536 must be refused and not cut to
  // 16 bits, where it would become toy 0, which has pictures.
  const Case cases[] = {
      {"element:fire", "ico_element_fire_l"},
      {"element:", "ico_element__l"},
      {"hat:crown", "crown_lg"},
      {"stat:armor", "armor"},
      {"stat:criticalhit", "criticalhit"},
      {"upgrade:016", "upgrade016"},
      {"ui:gold", std::string(kCoinPictureName)},
      {"hat", ""},
      {"stat", ""},
      {"upgrade:", ""},
      {"armor", ""},
      {"ui:silver", ""},
      {"path:5:2:0", ""},
      {"path:33:0:0", ""},
      {"path:65536:0:0", ""},
      {"path:5:0", ""},
      {"path:5:0:3", ""},
      {"pose:5:", ""},
      {"pose:33:primary", ""},
      {"pose:x:primary", ""},
  };
  for (const Case& c : cases) {
    const PictureHandle answer = providers.PictureByName(c.request);
    if (c.picture.empty()) {
      EXPECT_EQ(answer, nullptr) << c.request;
    } else {
      ASSERT_NE(answer, nullptr) << c.request;
      EXPECT_EQ(answer, store_->UiPicture(c.picture)) << c.request;
    }
  }
  // Names that fail their format or range start no load.
  EXPECT_EQ(tasks_.Count(), 0u);
}

TEST_F(PictureProvidersTest, PosePictureLoadsTheCharacterArchiveOnce) {
  PictureProviders providers = Providers();
  // The pose's name in the store starts with what stands before "upgrades" in the row's strip
  // name, so the test builds it the same way.
  const std::string pose = UpgradeKeyPrefix(UpgradePictureRowAt(0)->strip_a) + "primary";
  // The first request queues the load of row 0's archive. The repeat and the path request belong
  // to the same character and must find the load already asked for, so the count stays at 1.
  EXPECT_EQ(providers.PictureByName("pose:0:primary"), nullptr);
  EXPECT_EQ(tasks_.Count(), 1u);
  EXPECT_EQ(providers.PictureByName("pose:0:primary"), nullptr);
  EXPECT_EQ(providers.PictureByName("path:0:1:0"), nullptr);
  EXPECT_EQ(tasks_.Count(), 1u);

  LogCapture logs;
  // Runs the load on this thread, so it is complete when the call returns. The log capture has to
  // exist before that to see the line.
  tasks_.RunAll();
  EXPECT_TRUE(logs.Has("UI images: 8 path pictures from " +
                       std::string(UpgradePictureRowAt(0)->archive) + ".str"));
  const PictureHandle picture = providers.PictureByName("pose:0:primary");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture, store_->UiPicture(pose));
  EXPECT_EQ(picture->width, 48u);
  // Only the character's own pictures were taken from its archive.
  EXPECT_EQ(store_->UiPicture("idle_animation_sheet"), nullptr);
  // RunAll emptied the queue, so a count of 0 means that no second load was started for a
  // character already loaded.
  providers.RequestPaths(0);
  EXPECT_EQ(tasks_.Count(), 0u);
}

TEST_F(PictureProvidersTest, MissingCharacterArchiveLeavesItsPicturesNull) {
  // The archive goes before the load runs. The load then fails once, and later requests give null
  // without queuing another try.
  std::filesystem::remove(dir_ / "models" / "characters" / "minionsmonsters" /
                          (std::string(UpgradePictureRowAt(5)->archive) + ".str"));
  PictureProviders providers = Providers();
  EXPECT_EQ(providers.PictureByName("pose:5:up1"), nullptr);
  LogCapture logs;
  tasks_.RunAll();
  EXPECT_TRUE(logs.Has("is missing or not a strm archive"));
  EXPECT_EQ(providers.PictureByName("pose:5:up1"), nullptr);
  EXPECT_EQ(providers.PictureByName("path:5:0:1"), nullptr);
  EXPECT_EQ(tasks_.Count(), 0u);
}

TEST_F(PictureProvidersTest, PathPictureCentresOneThirdOfTheStrip) {
  const UpgradePictureRow& row = *UpgradePictureRowAt(7);
  // Three thirds of 100 columns each; the last one starts at x = 200. That is also a block border
  // in DXT1, so each block has a single colour and the values come back exactly.
  FigureImage strip = BlankPicture(300, 80);
  for (std::uint32_t y = 0; y < 80; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      const std::uint8_t shade = x >= 200 ? 255 : 0;
      std::uint8_t* pixel = PixelAt(strip, x, y);
      pixel[0] = shade;
      pixel[1] = static_cast<std::uint8_t>(255 - shade);
      pixel[3] = 255;
    }
  }
  // Puts the strip into the store by hand, so the request below is answered at once, with no
  // RunAll.
  AddPicture(row.strip_a, strip);
  PictureProviders providers = Providers();
  const PictureHandle square = providers.PictureByName("path:7:0:2");
  ASSERT_NE(square, nullptr);
  ASSERT_EQ(square->width, 100u);
  ASSERT_EQ(square->height, 100u);
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 100; ++x) {
      const std::uint8_t* pixel = PixelAt(*square, x, y);
      // The 80 rows sit in the middle of a 100 by 100 square: (100 - 80) / 2 = 10 transparent rows
      // above and 10 below, with the strip in rows 10 to 89.
      const bool inside = y >= 10 && y < 90;
      EXPECT_EQ(pixel[0], inside ? 255 : 0) << x << "," << y;
      EXPECT_EQ(pixel[3], inside ? 255 : 0) << x << "," << y;
    }
  }
  // The same handle again shows that the square was kept, not cut anew.
  EXPECT_EQ(providers.PictureByName("path:7:0:2"), square);
}

TEST_F(PictureProvidersTest, ControllerCropIsMadeOnce) {
  PictureProviders providers = Providers();
  const PictureHandle crop = providers.PictureByName("controller:xbox360");
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->width, 230u);
  EXPECT_EQ(crop->height, 164u);
  const PictureHandle source = store_->UiPicture(std::string(kControllerPictureName));
  // The crop starts at column 14 and row 46 of the controller picture. Its first row must equal
  // source row 46 and its last, 163, source row 46 + 163 = 209, each over 230 pixels of four
  // bytes.
  EXPECT_TRUE(
      std::equal(PixelAt(*crop, 0, 0), PixelAt(*crop, 0, 0) + 230 * 4, PixelAt(*source, 14, 46)));
  EXPECT_TRUE(std::equal(PixelAt(*crop, 0, 163), PixelAt(*crop, 0, 163) + 230 * 4,
                         PixelAt(*source, 14, 209)));
  EXPECT_EQ(providers.PictureByName("controller:xbox360"), crop);
}

TEST(PictureProviders, ControllerTooSmallGivesNullEveryTime) {
  TempDir dir;
  auto store = std::make_shared<UiImageStore>(dir.path(), GameImageFilter(nullptr));
  store->Load(dir / "uigameimage.str");
  // One column short: the crop needs 14 + 230 = 244 columns and gets 243. The height of 300 is
  // more than the 46 + 164 = 210 rows needed, so the width alone decides.
  const FigureImage small = BlankPicture(243, 300);
  store->Merge({{std::string(kControllerPictureName),
                 PackedTexture{243, 300, kXboxDxt1, true,
                               dawn::demo::EncodeXboxTexture(small, kXboxDxt1, true)}}});
  PictureProviders providers(store, nullptr);
  EXPECT_EQ(providers.PictureByName("controller:xbox360"), nullptr);
  EXPECT_EQ(providers.PictureByName("controller:xbox360"), nullptr);
}

TEST(PictureProviders, ControllerLayoutSpots) {
  const ControllerPicture layout = ControllerPictureLayout();
  EXPECT_EQ(layout.picture_name, "controller:xbox360");
  EXPECT_EQ(layout.width, 230.0f);
  EXPECT_EQ(layout.height, 164.0f);
  ASSERT_EQ(layout.spots.size(), 15u);
  EXPECT_EQ(layout.spots.front().button, "guide");
  EXPECT_EQ(layout.spots.back().button, "rb");
  EXPECT_EQ(layout.spots[7].radius, 17.0f);  // "ls"
  // x and y are a spot's centre, so its radius is added towards the right edge and taken off
  // towards the top.
  for (const ControllerPicture::Spot& spot : layout.spots) {
    EXPECT_LE(spot.x + spot.radius, layout.width) << spot.button;
    EXPECT_GE(spot.y - spot.radius, 0.0f) << spot.button;
  }
}

// The prefix is what stands before "upgrades": ten characters in the first case, none when the
// name starts with it. A name without the full word, such as "upgrade", gives an empty prefix too.
TEST(PictureProviders, UpgradeKeyPrefixes) {
  EXPECT_EQ(UpgradeKeyPrefix("emberclaw_upgrades_path1"), "emberclaw_");
  EXPECT_EQ(UpgradeKeyPrefix("upgrades"), "");
  EXPECT_EQ(UpgradeKeyPrefix("upgrade"), "");
  EXPECT_EQ(UpgradeKeyPrefix("xupgrades"), "x");
  EXPECT_EQ(UpgradeKeyPrefix("somename_strip"), "");
}

// Many threads ask for every kind of picture while the character archives
// load on threads of their own.
TEST_F(PictureProvidersTest, ConcurrentRequests) {
  std::mutex loaders_mutex;
  std::vector<std::thread> loaders;
  // The starter runs on whichever asker thread makes the request, so adding to the vector needs
  // the lock.
  PictureProviders providers(store_, launcher_.Loader(), [&](std::function<void()> task) {
    std::lock_guard lock(loaders_mutex);
    loaders.emplace_back(std::move(task));
  });
  const std::vector<std::string> names = {
      "pose:0:primary", "pose:0:up2", "path:0:0:1",         "path:0:1:2",   "path:16:0:0",
      "pose:28:up1",    "ui:gold",    "controller:xbox360", "element:fire", "upgrade:003"};
  std::vector<std::thread> askers;
  for (int t = 0; t < 6; ++t) {
    askers.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        for (const std::string& name : names) {
          providers.PictureByName(name);
        }
        // The offset by t starts the threads at different ids, and forty rounds take each of them
        // through all of 0 to 39.
        providers.PictureById(static_cast<std::uint16_t>((t * 7 + round) % 40), 0);
        providers.PictureById(204, 0);
      }
    });
  }
  // The askers are joined first, because their requests are what starts the loaders; after that
  // the vector no longer grows.
  for (std::thread& asker : askers) {
    asker.join();
  }
  {
    std::lock_guard lock(loaders_mutex);
    for (std::thread& loader : loaders) {
      loader.join();
    }
    EXPECT_EQ(loaders.size(), 3u);  // rows 0, 16 and 28, once each
  }
  // With every loader joined, these pictures must be there without more waiting.
  EXPECT_NE(providers.PictureByName("pose:0:up2"), nullptr);
  EXPECT_NE(providers.PictureByName("path:0:1:2"), nullptr);
}

TEST(InstallUiImages, PublishesProvidersThatAnswerOnceLoaded) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  InstallUiImages(dir / "uigameimage.str", UiImageSources{});
  PictureHandle coin;
  // The store loads in the background, so early answers may be null; this waits up to 500 times 10
  // ms, about five seconds.
  for (int tries = 0; tries < 500 && !coin; ++tries) {
    coin = brightkins::ProvidedNamedImage("ui:gold");
    if (!coin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->width, 64u);
  EXPECT_NE(brightkins::ProvidedFigureImage(0, 0), nullptr);
  // The provider slots outlive the test, so they are cleared to keep later tests from reaching
  // this one's pictures.
  brightkins::SetNamedImageProvider(nullptr);
  brightkins::SetFigureImageProvider(nullptr);
}

// With no thread to be had, the start-up and the providers' callers go on
// without pictures, and the failure is told once.
TEST(InstallUiImages, GoesOnWithoutPicturesWhenNoThreadCanStart) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir.path(), error)) << error;
  // The child's result: 1 when a picture came anyway, 2 when the warning was
  // not given exactly once.
  const std::optional<int> outcome = dawn::test::RunUnprivileged([&] {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) {
      return 4;
    }
    LogCapture log;
    InstallUiImages(dir / "uigameimage.str", UiImageSources{});
    const bool pictured = brightkins::ProvidedNamedImage("ui:gold") != nullptr ||
                          brightkins::ProvidedNamedImage("path:0:1:2") != nullptr;
    // The two results are separate bits, so 3 means both; 4 above is kept for a limit that could
    // not be set.
    return (pictured ? 1 : 0) | (log.Lines("UI images: cannot start a loader thread") == 1 ? 0 : 2);
  });
  if (!outcome) {
    GTEST_SKIP() << "no unprivileged user to run the check as";
  }
  EXPECT_EQ(*outcome, 0);
}

}  // namespace
}  // namespace dawnrecomp
