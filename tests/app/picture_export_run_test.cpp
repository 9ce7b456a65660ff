// The launcher's export run: the whole program on the demo game with
// export_pictures, as the launcher starts it, in a child process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_game.h"
#include "figure_fixtures.h"
#include "portal/picture_files.h"
#include "temp_dir.h"

namespace {

using dawn::test::ChildResult;

class PictureExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  }

  ChildResult Export(const std::filesystem::path& folder) const {
    const dawn::test::ChildOptions options{.working_dir = dir_.path(),
                                           .env = {{"SDL_VIDEODRIVER", "dummy"},
                                                   {"SDL_AUDIODRIVER", "dummy"},
                                                   {"HOME", (dir_ / "home").string()},
                                                   {"XDG_DATA_HOME", (dir_ / "data").string()},
                                                   {"XDG_CONFIG_HOME", (dir_ / "config").string()}},
                                           .timeout_seconds = 240};
    return dawn::test::RunChild(
        DAWNRECOMP_EXE,
        {"dawnrecomp", "--game_data_root=" + (dir_ / "game").string(), "--title_scene=play",
         "--title_paced=false", "--export_pictures=" + folder.string()},
        options);
  }

  std::filesystem::path FiguresFolder() const { return dir_ / "home/Documents/Brightkins/Figures"; }

  dawn::test::TempDir dir_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::size_t Fields(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

bool Decodes(const std::filesystem::path& file) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  return brightkins::LoadImageRgba(file, width, height, pixels);
}

void ExpectWellFormed(const std::filesystem::path& folder) {
  const std::regex figure_picture(R"(\d+-\d+\.png)");
  const std::regex upgrade_list(R"(upgrades-\d+-\d+\.txt)");
  std::size_t figure_pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(Contains(name, ".tmp")) << name;
    if (entry.path().extension() == ".png") {
      EXPECT_TRUE(Decodes(entry.path())) << name;
      figure_pictures += std::regex_match(name, figure_picture) ? 1 : 0;
    }
    if (std::regex_match(name, upgrade_list)) {
      for (const std::string& line : Lines(entry.path())) {
        ASSERT_FALSE(line.empty()) << name;
        EXPECT_EQ(Fields(line), line[0] == 'P' ? 5u : 7u) << name << ": " << line;
      }
    }
  }
  EXPECT_GT(figure_pictures, 0u);
  if (std::filesystem::exists(folder / "hats.txt")) {
    for (const std::string& line : Lines(folder / "hats.txt")) {
      EXPECT_EQ(Fields(line), 3u) << line;
    }
  }
}

TEST_F(PictureExportRunTest, WritesTheLauncherFilesAndEndsWithZeroTwice) {
  dawn::test::WriteFileBytes(FiguresFolder() / "Hero.dump",
                             dawn::test::FileBytes(dawn::test::FixtureFigure(0x0003, 0x0000)));
  const auto folder = dir_ / "export";
  for (int run = 0; run < 2; ++run) {
    const ChildResult result = Export(folder);
    ASSERT_EQ(result.exit_code, 0) << "run " << run << "\n" << result.err;
    EXPECT_TRUE(Contains(result.err, "Pictures exported: ")) << result.err;
    EXPECT_TRUE(Contains(result.err, "Pictures export: ")) << "no progress line\n" << result.err;
    ExpectWellFormed(folder);
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "upgrades-3-0.txt"));
}

TEST_F(PictureExportRunTest, AnUnwritableFolderEndsWithTheFailureCode) {
  const auto blocker = dir_ / "not-a-folder";
  dawn::test::WriteFileBytes(blocker, "a file where the folder should be");
  const ChildResult result = Export(blocker / "export");
  EXPECT_EQ(result.exit_code, 4) << result.err;
  EXPECT_TRUE(Contains(result.err, "Pictures export: could not write")) << result.err;
}

}  // namespace
