// The whole road on the demo game folder: the simulated title runs on the
// runtime against the installed portal with portal_figure set, reads the figure
// through XAM and writes its progress back into the figure file.

#include <gtest/gtest.h>

#include <memory>

#include "demo_game.h"
#include "figure_fixtures.h"
#include "portal/figure_file.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_road_fixture.h"
#include "rex/gpu/graphics_system.h"
#include "rex/runtime.h"
#include "temp_dir.h"
#include "title.h"
#include "title_portal.h"

namespace {

// A figure block is 16 bytes, so this is the byte where the title's progress block starts.
constexpr std::size_t kProgressOffset = dawn::title::kSavedProgressBlock * 16;

TEST(PortalTitleRun, TheTitleReadsTheFigureAndItsProgressLandsInTheFile) {
  dawn::test::TempDir temp;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(temp / "rom", error)) << error;
  const std::filesystem::path figure_file = temp / "Figures" / "Dawnrise" / "Hero.dump";
  const brightkins::portal::FigureDump placed = dawn::test::NumberedFigure();
  dawn::test::WriteFileBytes(figure_file, dawn::test::FileBytes(placed));
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_audio", "off"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_figure", figure_file.string()));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_scene", "play"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_frames", "90"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_paced", "false"));

  rex::Runtime runtime(temp / "rom", dawn::title::TitleImageInfo());
  ASSERT_TRUE(runtime.Setup(rex::system::LoadGpuPlugin("xenos", "any"), nullptr));
  ASSERT_TRUE(runtime.LoadXexImage("game:\\default.xex"));
  // Installed before the module is launched, so that the title finds the portal and its figure
  // from the first read.
  brightkins::InstallPortal(temp / "Figures");
  ASSERT_TRUE(runtime.LaunchModule());
  runtime.WaitForMainThread();
  // The title has ended, so no further writes follow and the flush leaves the file final.
  brightkins::FlushFigureWrites();

  const std::string bytes = dawn::test::ReadFileBytes(figure_file);
  ASSERT_EQ(bytes.size(), 1024U);
  const auto saved = brightkins::portal::LoadFigureFile(figure_file);
  ASSERT_TRUE(saved);
  // Without this check an untouched file would pass the comparison below.
  EXPECT_NE((*saved)[kProgressOffset], placed[kProgressOffset]) << "progress was written back";
  // The progress itself is not known here, so its 16 bytes are taken from the saved file. The
  // comparison then covers the other 1008 bytes, which must still be those placed at the start.
  brightkins::portal::FigureDump expected = placed;
  std::copy_n(saved->begin() + kProgressOffset, 16, expected.begin() + kProgressOffset);
  EXPECT_EQ(*saved, expected) << "only the progress block changed";
  // The portal's copy in memory and the file must agree after the flush.
  EXPECT_EQ(brightkins::ActiveSoftwarePortal()->GetFigureData(0), saved);
}

}  // namespace
