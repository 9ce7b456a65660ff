// Achievement icons from the title's game data, on a headless window's renderer.
#include "rex/ui/achievement_icon_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "log_capture.h"
#include "rex/runtime.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

// A 1x1 RGBA PNG.
const std::vector<std::uint8_t> kPicture = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0x78, 0xB6, 0x45, 0xE3, 0x3F, 0x00, 0x07, 0x08, 0x02, 0xC2, 0x71, 0xDC,
    0xDD, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Only the image id matters to these lookups; the other fields are fillers.
system::AchievementInfo WithImage(std::uint32_t image_id) {
  return {1, "A", "", "", image_id, 10};
}

TEST(AchievementIconCache, IconsComeFromTheImageSectionAndMissesAreRemembered) {
  WindowedAppContext context;
  std::unique_ptr<Window> window = Window::Create(context, "icons", 320, 200);
  ASSERT_TRUE(window);
  std::unique_ptr<Presenter> presenter = Presenter::Create(*window);
  ASSERT_TRUE(presenter);
  ImmediateDrawer immediate(presenter->renderer());
  Runtime runtime({}, {});
  ASSERT_TRUE(runtime.Setup(nullptr, nullptr));
  using system::util::XdbfSection;
  // Three entries for three outcomes: a picture that decodes, data that begins like a PNG but
  // breaks off, and a good picture filed under another section.
  runtime.kernel_state()->set_title_xdbf(system::util::XdbfGameData({
      {XdbfSection::kImage, 101, kPicture},
      {XdbfSection::kImage, 102, {0x89, 0x50, 0x4E, 0x47, 1, 2, 3}},
      {XdbfSection::kMetadata, 103, kPicture},
  }));
  dawn::test::LogCapture log;
  AchievementIconCache icons(&immediate, &runtime);

  ImmediateTexture* icon = icons.GetIcon(WithImage(101));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 1u);
  // Getting the icon's own pointer back would mean that the drawer does not know the texture.
  EXPECT_NE(immediate.ResolveTextureId(icon), static_cast<void*>(icon)) << "a live texture";
  EXPECT_EQ(icons.GetIcon(WithImage(101)), icon) << "made once";

  EXPECT_EQ(icons.GetIcon(WithImage(0)), nullptr) << "no image id";
  // The data of 103 is a valid picture, so only its section can be the reason for the miss.
  EXPECT_EQ(icons.GetIcon(WithImage(103)), nullptr) << "not in the image section";
  EXPECT_EQ(icons.GetIcon(WithImage(102)), nullptr);
  // Asked a second time on purpose: the single log line expected below shows that the failed
  // decode was remembered and not repeated.
  EXPECT_EQ(icons.GetIcon(WithImage(102)), nullptr);
  EXPECT_EQ(log.Lines("Achievements: the picture of image 102 cannot be decoded"), 1);

  // Without a runtime there is no game data to search, so even image 101, which the other cache
  // has already loaded, gives null.
  AchievementIconCache without_runtime(&immediate, nullptr);
  EXPECT_EQ(without_runtime.GetIcon(WithImage(101)), nullptr);
}

}  // namespace
}  // namespace rex::ui
