// The launcher's export run: the whole program on the demo game with
// export_pictures, as the launcher starts it, in a child process. The runs
// shorten the export's pauses (title_export_pause_ms), which wait for content
// the simulated title has at once; one run keeps the real ones (label slow).
#include <gtest/gtest.h>

#include <algorithm>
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

  // Short enough that the passes follow one another quickly, long enough that
  // the character archives the first answers ask for load between them.
  static constexpr int kShortPauseMs = 200;
  static constexpr int kRealPauseMs = 500;

  ChildResult Export(const std::filesystem::path& folder, int pause_ms = kShortPauseMs) const {
    const dawn::test::ChildOptions options{.working_dir = dir_.path(),
                                           .env = dawn::test::HeadlessRunEnvironment(dir_.path()),
                                           .timeout_seconds = 240};
    return dawn::test::RunChild(DAWNRECOMP_EXE,
                                {"dawnrecomp", "--game_data_root=" + (dir_ / "game").string(),
                                 "--title_scene=play", "--title_paced=false", "--portal_audio=off",
                                 "--config_file=" + (dir_ / "dawnrecomp.toml").string(),
                                 "--export_pictures=" + folder.string(),
                                 "--title_export_pause_ms=" + std::to_string(pause_ms)},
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
  return brightkins::portal::LoadImageRgba(file, width, height, pixels);
}

// The number in the run's log line of figure pictures written; 0 without one.
std::size_t FigurePicturesLogged(const std::string& log) {
  std::smatch match;
  const std::regex line(R"(Portal menu: (\d+) figure pictures for the launcher)");
  return std::regex_search(log, match, line) ? std::stoul(match[1].str()) : 0;
}

// Every picture decodes, every list has its fields; the number of figure
// pictures in the folder.
std::size_t ExpectWellFormed(const std::filesystem::path& folder) {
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
        EXPECT_EQ(Fields(line), line.starts_with("P") ? 5u : 7u) << name << ": " << line;
      }
    }
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "hats.txt"));
  for (const std::string& line : Lines(folder / "hats.txt")) {
    EXPECT_EQ(Fields(line), 3u) << line;
  }
  return figure_pictures;
}

// The title's four achievements, the pictures of the two images its game data has.
void ExpectAchievementList(const std::filesystem::path& folder) {
  const std::vector<std::string> lines = Lines(folder / "achievements.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "title\t4E4207D1");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(Fields(lines[i]), 6u) << lines[i];
  }
  EXPECT_EQ(lines[1],
            "1\t10\tach-101.png\tFirst Brightkin\tYou woke your first Brightkin.\t"
            "Put a Brightkin on the portal.");
  EXPECT_TRUE(lines[2].starts_with("2\t15\t\t")) << "its image is not in the game data";
  EXPECT_TRUE(lines[3].starts_with("3\t50\tach-102.png\t"));
  EXPECT_TRUE(std::filesystem::exists(folder / "ach-101.png"));
}

// Every hat of the demo game with its picture.
void ExpectHatPictures(const std::filesystem::path& folder, const std::string& log) {
  EXPECT_TRUE(Contains(log, "Portal menu: 45 hats (45 pictures) for the launcher")) << log;
  for (int id = 1; id <= 45; ++id) {
    EXPECT_TRUE(Decodes(folder / ("hat-" + std::to_string(id) + ".png"))) << id;
  }
}

// Each upgrade of the figure names its picture, and the picture is there: the
// two attacks, four basic upgrades, two paths of three and the last upgrade.
void ExpectUpgradePictures(const std::filesystem::path& folder) {
  std::vector<std::string> pictures;
  for (const std::string& line : Lines(folder / "upgrades-3-0.txt")) {
    if (line.starts_with("U\t")) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 6; ++i) {
        std::getline(fields, field, '\t');
      }
      pictures.push_back(field);
    }
  }
  ASSERT_EQ(pictures.size(), 13u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i], "up-3-0-" + std::to_string(i) + ".png");
    EXPECT_TRUE(Decodes(folder / pictures[i])) << pictures[i];
  }
}

// A first run into a folder an earlier run left only its achievement list in;
// the number of figure pictures it wrote.
std::size_t ExpectFirstRunWritesTheLauncherFiles(const ChildResult& first,
                                                 const std::filesystem::path& folder) {
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(Contains(first.err, "Pictures export: ")) << "no progress line\n" << first.err;
  EXPECT_TRUE(Contains(first.err, "Achievements: 4 (2 pictures) for the launcher in "))
      << first.err;
  const std::size_t figure_pictures = ExpectWellFormed(folder);
  EXPECT_EQ(figure_pictures, FigurePicturesLogged(first.err)) << first.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "3-0.png"));
  EXPECT_TRUE(std::filesystem::exists(folder / "upgrades-3-0.txt"));
  ExpectAchievementList(folder);
  ExpectHatPictures(folder, first.err);
  ExpectUpgradePictures(folder);
  return figure_pictures;
}

TEST_F(PictureExportRunTest, WritesTheLauncherFilesAndEndsWithZeroTwice) {
  dawn::test::WriteFileBytes(FiguresFolder() / "Hero.dump",
                             dawn::test::FileBytes(dawn::test::FixtureFigure(0x0003, 0x0000)));
  const auto folder = dir_ / "export";
  dawn::test::WriteFileBytes(folder / "achievements.txt", "title\tleft by an earlier run\n");

  const std::size_t figure_pictures = ExpectFirstRunWritesTheLauncherFiles(Export(folder), folder);
  ASSERT_FALSE(HasFailure());

  const ChildResult second = Export(folder);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(Contains(second.err, "Pictures exported: ")) << second.err;
  EXPECT_EQ(FigurePicturesLogged(second.err), 0u) << "existing pictures are not written again";
  EXPECT_EQ(ExpectWellFormed(folder), figure_pictures);
  ExpectAchievementList(folder);
}

TEST_F(PictureExportRunTest, AtTheRealPausesWritesTheLauncherFiles) {
  dawn::test::WriteFileBytes(FiguresFolder() / "Hero.dump",
                             dawn::test::FileBytes(dawn::test::FixtureFigure(0x0003, 0x0000)));
  const auto folder = dir_ / "export";
  dawn::test::WriteFileBytes(folder / "achievements.txt", "title\tleft by an earlier run\n");
  ExpectFirstRunWritesTheLauncherFiles(Export(folder, kRealPauseMs), folder);
}

TEST_F(PictureExportRunTest, AnUnwritableFolderEndsWithTheFailureCode) {
  const auto blocker = dir_ / "not-a-folder";
  dawn::test::WriteFileBytes(blocker, "a file where the folder should be");
  const ChildResult result = Export(blocker / "export");
  EXPECT_EQ(result.exit_code, 4) << result.err;
  EXPECT_TRUE(Contains(result.err, "Pictures export: could not write")) << result.err;
}

}  // namespace
