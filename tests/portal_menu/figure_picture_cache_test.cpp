/*
 * Checks that a figure picture missing from the program's own folder is taken from a neighbouring
 * game's folder and then kept in memory. Small PNG files are written into sibling folders, and the
 * red value of the loaded pixel tells which file was used. The cache is state of the whole
 * process, so the test empties it first, and the order of its steps matters.
 */
#include "portal_rex/portal_menu/figure_picture_cache.h"

#include <gtest/gtest.h>

#include "portal/picture_files.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

void WritePicture(const std::filesystem::path& file, std::uint8_t red) {
  std::filesystem::create_directories(file.parent_path());
  const std::uint8_t pixels[] = {red, 0, 0, 255, red, 0, 0, 255};
  ASSERT_TRUE(brightkins::portal::SavePng(file, 2, 1, pixels));
}

TEST(FigurePictureCache, FindsAFiguresPictureInTheOtherGamesFoldersNewestFirst) {
  brightkins::ForgetFigurePictures();
  TempDir temp;
  const auto pictures = temp / "Pictures";
  WritePicture(pictures / "Tallhold" / "3-0.png", 10);
  WritePicture(pictures / "Mixmorph" / "3-0.png", 20);
  WriteFileBytes(pictures / "Wheelborn" / "3-0.png", "not a picture");
  WritePicture(pictures / "Dawnrise" / "5-0.png", 30);  // this program's own folder

  // This miss is not remembered: the same figure loads once a folder is set.
  EXPECT_EQ(brightkins::LoadFigurePicture(3, 0), nullptr) << "no folder yet, nothing cached";
  brightkins::SetCurrentPicturesFolder(pictures / "Dawnrise");
  const auto picture = brightkins::LoadFigurePicture(3, 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 2u);
  EXPECT_EQ(picture->pixels[0], 20) << "the damaged newer picture is passed over";
  EXPECT_EQ(brightkins::LoadFigurePicture(5, 0), nullptr) << "its own folder is not searched";
  EXPECT_EQ(brightkins::LoadFigurePicture(999, 1), nullptr) << "an unknown figure";

  WritePicture(pictures / "Tallhold" / "999-1.png", 40);
  EXPECT_EQ(brightkins::LoadFigurePicture(999, 1), nullptr) << "a miss stays cached for the run";
  // The same pointer comes back, so the file is not decoded again.
  EXPECT_EQ(brightkins::LoadFigurePicture(3, 0), picture);
}

}  // namespace
}  // namespace dawn::test
