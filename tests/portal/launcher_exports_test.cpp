// The launcher's figure, hat and upgrade exports on a UI thread of their own,
// with stand-in providers and the pauses cut to nothing, so that their pass
// limits show in how often each provider was asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal/brightkin_catalog.h"
#include "portal/game_content.h"
#include "portal/picture_files.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/launcher_exports/figure_hat_export.h"
#include "portal_rex/launcher_exports/picture_export.h"
#include "portal_rex/launcher_exports/upgrade_export.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/cvar.h"
#include "rex/ui/windowed_app_context.h"
#include "temp_dir.h"

namespace brightkins {
namespace {

using Picture = std::shared_ptr<const FigureImage>;
using namespace std::chrono_literals;

// Four bytes per pixel, so 3 by 2 gives 24 bytes. The width is widened before multiplying so that
// the product is computed in size_t. A width of 0 gives a picture without pixels, which the tests
// use as an unusable answer.
Picture Solid(std::uint32_t width, std::uint32_t height) {
  return std::make_shared<const FigureImage>(
      FigureImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x7F)});
}

// A message loop on a thread of its own, registered as the menu's UI thread.
// The context is made on that thread (it is its UI thread) and outlives it,
// since the quit still reaches it after the loop has ended.
class UiThread {
 public:
  // Waits until the new thread has made the context. The promise is set after context_ is
  // assigned, so reading context_ on this thread afterwards sees the finished object and is no
  // data race.
  UiThread() {
    thread_ = std::thread([this] {
      context_ = std::make_unique<rex::ui::WindowedAppContext>();
      context_->SetFrameInterval(1ms);
      started_.set_value();
      context_->RunMessageLoop();
    });
    started_.get_future().wait();
    SetMenuAppContext(context_.get());
  }
  // Unregisters first, so that nothing new is sent to a loop about to end. The join must come
  // before the members go: the thread still uses the context, and destroying a joinable
  // std::thread terminates the process.
  ~UiThread() {
    SetMenuAppContext(nullptr);
    context_->QuitFromAnyThread();
    thread_.join();
  }

 private:
  std::promise<void> started_;
  std::unique_ptr<rex::ui::WindowedAppContext> context_;
  std::thread thread_;
};

// How often each provider was asked for what, counted on the UI thread.
class Asked {
 public:
  // Called by the providers on the UI thread while the test reads on its own, hence the lock.
  void Note(const std::string& what) {
    std::lock_guard lock(mutex_);
    ++counts_[what];
  }
  // The lookup inserts a zero for a name that was never noted, so asking about something that was
  // not requested gives 0; this is also why the method is not const.
  int Count(const std::string& what) {
    std::lock_guard lock(mutex_);
    return counts_[what];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> counts_;
};

// The same "toy-variant" text serves as the counting key in the providers and as the name of the
// exported PNG.
std::string FigureKey(const portal::BrightkinInfo& record) {
  return std::to_string(record.toy_id) + "-" + std::to_string(record.variant);
}

// Providers, timings, the failure count and the shutdown flag are global to the process, so the
// fixture sets them up before and puts them back after each test. A test makes its UiThread as a
// local, which ends that thread before the destructor here takes away the providers it may be
// calling.
class LauncherExportsTest : public ::testing::Test {
 protected:
  // The wait for an answer is long so that a slow machine does not turn an answer into a timeout,
  // while pauses of zero let dozens of passes run at once.
  LauncherExportsTest() {
    ResetExportAccount();
    SetExportTimings({.answer_wait = 10s, .pause_step = 0ms});
  }
  // The providers capture this fixture, so they are removed while asked_ still exists.
  ~LauncherExportsTest() override {
    ClearMenuProviders();
    SetExportTimings({});
    PortalMenuShuttingDown().store(false);
  }

  // Pictures for the first two catalogue figures in the first pass only, an
  // unusable one for the third.
  void ProvideFirstFigures() {
    // The provider itself does not count passes. The first two pictures arrive only once because
    // the export stops asking for a figure it has an answer for.
    SetFigureImageProvider([this](std::uint16_t toy_id, std::uint16_t variant) -> Picture {
      const std::string key = std::to_string(toy_id) + "-" + std::to_string(variant);
      asked_.Note(key);
      if (key == FigureKey(Record(0)) || key == FigureKey(Record(1))) {
        return Solid(3, 2);
      }
      // A picture of width 0 is an answer, though unusable, and ends the requests for that figure;
      // a null pointer means nothing yet, so the figure is asked for again in the next pass.
      return key == FigureKey(Record(2)) ? Solid(0, 2) : nullptr;
    });
  }
  // Hats 1, 5 and 300; 7 has no name. The picture of hat 300 never comes.
  void ProvideHats() {
    // The odd ones have a purpose: 5 has no picture key and no stats, 7 must stay out of the list
    // for lack of a name, and the values of 300 try a negative number, zero and a fraction.
    SetHatProvider([this](std::uint16_t id) -> std::shared_ptr<const HatInfo> {
      asked_.Note("hat " + std::to_string(id));
      switch (id) {
        case 1:
          return std::make_shared<const HatInfo>(
              HatInfo{"Cap", "hat:cap", {{"A", 10, ""}, {"B", 2.5f, ""}}});
        case 5:
          return std::make_shared<const HatInfo>(HatInfo{"Bare", "", {}});
        case 7:
          return std::make_shared<const HatInfo>(HatInfo{"", "hat:nameless", {}});
        case 300:
          return std::make_shared<const HatInfo>(
              HatInfo{"Crown", "hat:crown", {{"C", -3, ""}, {"D", 0, ""}, {"E", 1.5f, ""}}});
        default:
          return nullptr;
      }
    });
    ProvideNamedImages({{"hat:cap", Solid(2, 2)}});
  }
  // The lambda owns the map, since it is called long after this method has returned. A key that is
  // not in the map answers null, as a picture still loading would.
  void ProvideNamedImages(std::map<std::string, Picture> pictures) {
    SetNamedImageProvider([this, pictures = std::move(pictures)](const std::string& key) {
      asked_.Note(key);
      const auto found = pictures.find(key);
      return found == pictures.end() ? nullptr : found->second;
    });
  }
  static const portal::BrightkinInfo& Record(std::size_t index) {
    return portal::BrightkinCatalog()[index];
  }
  std::filesystem::path folder() const { return dir_ / "Pictures" / "Dawnrise"; }
  std::filesystem::path figures() const { return dir_ / "Figures"; }
  void AddFigure(const std::string& name, std::uint16_t toy_id, std::uint16_t variant) {
    dawn::test::WriteFileBytes(figures() / name,
                               dawn::test::FileBytes(dawn::test::FixtureFigure(toy_id, variant)));
  }

  dawn::test::LogCapture log_;
  dawn::test::TempDir dir_;
  Asked asked_;
};

// The first pass brings pictures and passes two to six bring none, so a figure that never answers
// is asked 1 + 5 = 6 times.
TEST_F(LauncherExportsTest, FigurePassesEndFiveEmptyAnswersAfterTheLastPicture) {
  UiThread ui;
  ProvideFirstFigures();
  RunFigurePictureCache(folder(), figures());

  for (std::size_t i : {0u, 1u}) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    // Decoding the file proves that a complete PNG was written, not merely that a file of that
    // name exists.
    EXPECT_TRUE(LoadImageRgba(folder() / (FigureKey(Record(i)) + ".png"), width, height, pixels));
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(asked_.Count(FigureKey(Record(i))), 1) << "answered figures are not asked again";
  }
  EXPECT_FALSE(std::filesystem::exists(folder() / (FigureKey(Record(2)) + ".png")));
  EXPECT_EQ(asked_.Count(FigureKey(Record(2))), 1) << "nor is one with an unusable picture";
  EXPECT_EQ(asked_.Count(FigureKey(Record(3))), 6) << "one pass with pictures, five without";
  EXPECT_TRUE(log_.Has("Portal menu: 2 figure pictures for the launcher in")) << log_.Text();
  // A figure with an unusable picture is passed over, not counted as a failed file.
  EXPECT_EQ(ExportFilesFailed(), 0u);
}

// The limit of five empty passes counts only from a first picture. When none ever comes, the
// larger limit of 60 passes ends the run.
TEST_F(LauncherExportsTest, WithoutAnyPictureAllSixtyFigurePassesRun) {
  UiThread ui;
  SetFigureImageProvider([this](std::uint16_t toy_id, std::uint16_t variant) -> Picture {
    asked_.Note(std::to_string(toy_id) + "-" + std::to_string(variant));
    return nullptr;
  });
  RunFigurePictureCache(folder(), figures());
  EXPECT_EQ(asked_.Count(FigureKey(Record(0))), 60);
  EXPECT_FALSE(log_.Has("figure pictures for the launcher"));
}

TEST_F(LauncherExportsTest, HatsTheirPicturesAndTheirPassLimits) {
  UiThread ui;
  ProvideHats();
  RunFigurePictureCache(folder(), figures());

  // Rows come in order of id. Each stat has an explicit sign, zero included, and decimals only
  // where needed, so 10 becomes +10 and 2.5 stays +2.5. A hat without stats keeps its last tab, so
  // that every row has three columns.
  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "hats.txt"),
            "1\tCap\t+10 A / +2.5 B\n"
            "5\tBare\t\n"
            "300\tCrown\t-3 C / +0 D / +1.5 E\n");
  EXPECT_TRUE(std::filesystem::exists(folder() / "hat-1.png"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "hat-300.png"));
  EXPECT_TRUE(log_.Has("Portal menu: 3 hats (1 pictures) for the launcher")) << log_.Text();
  EXPECT_EQ(asked_.Count("hat 1"), 1) << "a known hat is not asked again";
  EXPECT_EQ(asked_.Count("hat 2"), 4) << "one pass with hats, three without";
  // Hat 300 is found and 301 is never requested, so the search covers ids up to and including 300.
  EXPECT_EQ(asked_.Count("hat 301"), 0);
  EXPECT_EQ(asked_.Count("hat:crown"), 1 + 6) << "with the hats, then six picture passes";
}

// A picture that cannot be written is reported with the system's reason.
TEST_F(LauncherExportsTest, AHatPictureThatCannotBeWrittenSaysWhy) {
  std::filesystem::create_directories(folder());
  // The link's target lies in a folder that does not exist. exists() follows the link and reports
  // no file, so the export tries to write, and the write then fails. The folder made on the line
  // before must be there to hold the link.
  std::filesystem::create_symlink(dir_ / "gone" / "hat-1.png", folder() / "hat-1.png");
  UiThread ui;
  ProvideHats();
  RunFigurePictureCache(folder(), figures());
  const std::string line = "Pictures export: could not write " + (folder() / "hat-1.png").string();
  EXPECT_TRUE(log_.Has(line + ": cannot create a temporary file")) << log_.Text();
  EXPECT_TRUE(log_.Has("(No such file or directory)")) << log_.Text();
}

TEST_F(LauncherExportsTest, AHatListThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  std::filesystem::create_directories(folder());
  std::filesystem::create_symlink(dir_ / "gone" / "hats.txt", folder() / "hats.txt");
  UiThread ui;
  ProvideHats();
  RunFigurePictureCache(folder(), figures());
  EXPECT_TRUE(log_.Has("Pictures export: could not write")) << log_.Text();
  // Exactly one failure: the list is tried once in this run and not once per pass.
  EXPECT_EQ(ExportFilesFailed(), 1u);
  // exists() follows the link, so this holds as long as nothing was created at its target.
  EXPECT_FALSE(std::filesystem::exists(folder() / "hats.txt")) << "the next start asks again";
}

// The hat list on disk acts as the mark that the hats are done, so it is neither requested again
// nor overwritten. Upgrade lists are decided per figure file, so hero.dump still gets its own.
TEST_F(LauncherExportsTest, AnExistingHatListSkipsTheHatsButNotTheUpgradeLists) {
  UiThread ui;
  ProvideHats();
  dawn::test::WriteFileBytes(folder() / "hats.txt", "1\tOld\t\n");
  AddFigure("hero.dump", 3, 0);
  // A tree without groups is still an answer, unlike a null pointer, and so its list is written.
  SetUpgradesProvider(
      [](std::uint16_t, std::uint16_t) { return std::make_shared<const FigureUpgrades>(); });
  RunFigurePictureCache(folder(), figures());
  EXPECT_EQ(asked_.Count("hat 1"), 0);
  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "hats.txt"), "1\tOld\t\n");
  EXPECT_TRUE(std::filesystem::exists(folder() / "upgrades-3-0.txt"));
}

// No UiThread is made here. The providers may run only on the menu's UI thread, so without one the
// export gives up before asking.
TEST_F(LauncherExportsTest, WithoutTheMenusUiThreadNothingIsAskedOrWritten) {
  ProvideFirstFigures();
  ProvideHats();
  RunFigurePictureCache(folder(), figures());
  EXPECT_EQ(asked_.Count(FigureKey(Record(0))), 0);
  EXPECT_TRUE(dawn::test::FolderContents(folder()).empty());
}

TEST_F(LauncherExportsTest, AShutdownWhileAnswersArriveEndsTheRunAtOnce) {
  UiThread ui;
  // The flag is raised on the UI thread in the middle of answering. Even the pictures already
  // handed over must not be written, and the hats that would follow are not started.
  SetFigureImageProvider([](std::uint16_t, std::uint16_t) {
    PortalMenuShuttingDown().store(true);
    return Solid(1, 1);
  });
  ProvideHats();
  RunFigurePictureCache(folder(), figures());
  EXPECT_TRUE(dawn::test::FolderContents(folder()).empty());
  EXPECT_EQ(asked_.Count("hat 1"), 0);
}

// Toy 3 variant 0 in two files: a tree with every kind of group, one picture
// that never comes. Toy 4 has no upgrades; toy 5's list exists.
class UpgradeListsTest : public LauncherExportsTest {
 protected:
  // Runs after the base constructor, so the temporary folder is ready. One copy lies in a
  // subfolder, which shows that the search goes down into folders and that figures are told apart
  // by content, not by file name; notes.txt must be passed over.
  void SetUp() override {
    AddFigure("hero.dump", 3, 0);
    AddFigure("copies/hero again.bin", 3, 0);
    AddFigure("other.dump", 4, 1);
    AddFigure("done.dump", 5, 0);
    dawn::test::WriteFileBytes(figures() / "notes.txt", "no figure");
    dawn::test::WriteFileBytes(folder() / "upgrades-5-0.txt", "kept\n");
    SetUpgradesProvider([this](std::uint16_t toy_id,
                               std::uint16_t variant) -> std::shared_ptr<const FigureUpgrades> {
      asked_.Note("upgrades " + std::to_string(toy_id) + "-" + std::to_string(variant));
      // Null stands for no upgrades yet, so toy 4 is asked for as long as the cycles go on.
      return toy_id == 3 ? tree_ : nullptr;
    });
    // "up:late" is left out on purpose: it keeps the tree incomplete, so the writer must settle
    // for what it has.
    ProvideNamedImages({{"up:bite", Solid(2, 1)}, {"up:dash", Solid(1, 1)}});
  }

  // The tab, carriage return and line feed in the texts would break a file of tab-separated rows
  // if they were written as they are. The last kind, 0xFFFFFFFC, tries a value whose signed 32-bit
  // reading is -4.
  std::shared_ptr<const FigureUpgrades> tree_ =
      std::make_shared<const FigureUpgrades>(FigureUpgrades{{
          {kUpgradeKindAttacks,
           "",
           "",
           {{"Bite", "Bites\thard", 0, -1, -1, "up:bite"}, {"Roar", "Loud\r\n", 300, -1, -1, ""}}},
          {kUpgradeKindBasic, "", "", {{"Dash", "Fast", 500, 2, -1, "up:dash"}}},
          {kUpgradeKindPath, "Fire\tway", "Hot", {{"Blaze", "Burns", 1700, 6, 9, "up:late"}}},
          {kUpgradeKindPath, "Ice", "Cold", {}},
          {0xFFFFFFFCu, "Odd", "", {}},
      }});
};

TEST_F(UpgradeListsTest, AnIncompleteTreeIsWrittenAtItsSixthAnswer) {
  UiThread ui;
  WriteUpgradeCache(folder(), figures());

  // A P row holds the kind and then the number among the path groups, -1 for other kinds, so Fire
  // is 0 and Ice is 1. Pictures are numbered by upgrade across all groups: Bite 0, Roar 1, Dash 2,
  // hence up-3-0-2.png. Roar has no picture and Blaze's never came, so both leave that column
  // empty. Each control character became one space, which gives "Loud" two at its end.
  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "upgrades-3-0.txt"),
            "P\t0\t-1\t\t\n"
            "U\tBite\t0\t-1\t-1\tup-3-0-0.png\tBites hard\n"
            "U\tRoar\t300\t-1\t-1\t\tLoud  \n"
            "P\t1\t-1\t\t\n"
            "U\tDash\t500\t2\t-1\tup-3-0-2.png\tFast\n"
            "P\t2\t0\tFire way\tHot\n"
            "U\tBlaze\t1700\t6\t9\t\tBurns\n"
            "P\t2\t1\tIce\tCold\n"
            "P\t-4\t-1\tOdd\t\n");
  EXPECT_TRUE(std::filesystem::exists(folder() / "up-3-0-0.png"));
  EXPECT_TRUE(std::filesystem::exists(folder() / "up-3-0-2.png"));
  EXPECT_EQ(asked_.Count("upgrades 3-0"), 6) << "two files of one figure, one request each cycle";
  // Toy 4 is asked in the six cycles that toy 3 takes. Only after that list is written do ten
  // cycles in a row bring nothing, which makes 16.
  EXPECT_EQ(asked_.Count("upgrades 4-1"), 6 + 10) << "then ten empty answers end the cycles";
  EXPECT_EQ(asked_.Count("upgrades 5-0"), 0) << "a list that exists is not written again";
  EXPECT_EQ(dawn::test::ReadFileBytes(folder() / "upgrades-5-0.txt"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(folder() / "upgrades-4-1.txt"));
  EXPECT_TRUE(log_.Has("Portal menu: the upgrades of 1 figures for the launcher")) << log_.Text();
}

TEST_F(UpgradeListsTest, AListThatCannotBeWrittenIsNotCounted) {
  // A link into a folder that does not exist: the list is missing, and
  // replacing it through the link fails.
  std::filesystem::create_symlink(dir_ / "gone" / "list.txt", folder() / "upgrades-3-0.txt");
  UiThread ui;
  WriteUpgradeCache(folder(), figures());
  EXPECT_TRUE(log_.Has("Pictures export: could not write")) << log_.Text();
  EXPECT_EQ(ExportFilesFailed(), 1u);
  // The sixth answer triggers the write. Its failure still ends the requests for this figure, or
  // the count would go on rising.
  EXPECT_EQ(asked_.Count("upgrades 3-0"), 6) << "asked again at the next start, not in this one";
  EXPECT_FALSE(log_.Has("the upgrades of")) << log_.Text();
}

TEST_F(UpgradeListsTest, AnswersThatComeTooLateAreDropped) {
  // A UI thread that runs nothing until the writer has given up.
  rex::ui::WindowedAppContext context;
  // The context belongs to this thread and runs no loop, so requests only queue up while the
  // writer waits 1 ms for each.
  SetMenuAppContext(&context);
  SetExportTimings({.answer_wait = 1ms, .pause_step = 0ms});
  WriteUpgradeCache(folder(), figures());
  // Runs the forty queued requests after WriteUpgradeCache has returned. The providers are called
  // and counted only now, yet their answers no longer lead to a file.
  context.ExecutePendingFunctions();
  // Unregistered before the local context goes out of scope, so that no dangling pointer stays
  // behind.
  SetMenuAppContext(nullptr);

  EXPECT_EQ(asked_.Count("upgrades 3-0"), 40) << "every cycle asked, all forty timed out";
  EXPECT_FALSE(std::filesystem::exists(folder() / "upgrades-3-0.txt"));
  EXPECT_FALSE(log_.Has("for the launcher"));
}

// The watchdog ends the process, so the export runs in a death test's child.
// That child (threadsafe style, as the export starts threads) runs this test
// again from its start: the parent makes the folder and names it to the child
// in the environment.
TEST(PictureExportWatchdogDeathTest, AnExportThatCannotFinishEndsWithCodeThreeAndNoTemporary) {
  constexpr const char* kFolderVariable = "DAWN_TEST_WATCHDOG_FOLDER";
  std::optional<dawn::test::TempDir> made;
  // Only the parent finds the variable unset and owns the folder. The child leaves the optional
  // empty and so does not delete the folder on its way out.
  if (std::getenv(kFolderVariable) == nullptr) {
    made.emplace();
    ::setenv(kFolderVariable, made->path().c_str(), 1);
  }
  const std::filesystem::path dir = std::getenv(kFolderVariable);
  const std::filesystem::path folder = dir / "export";
  // The style is a global gtest flag, so it is saved here and put back after the death test.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An answer wait of an hour leaves the one-second watchdog as the only thing that can end the
  // child in time. If it never fires, the child exits with 0 after 30 seconds, which fails the
  // check for the exit code.
  EXPECT_EXIT(
      {
        // A UI thread that never runs what the export asks of it.
        rex::ui::WindowedAppContext context;
        SetMenuAppContext(&context);
        SetExportTimings({.answer_wait = 1h, .pause_step = 0ms, .watchdog_limit = 1s});
        rex::cvar::SetFlagByName("export_pictures", folder.string());
        StartFigurePictureCache(dir / "Pictures", dir / "Figures");
        // Bounded, so a watchdog that never fires fails the test rather than hanging it.
        std::this_thread::sleep_for(30s);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kExportTimedOutExitCode), "not done after 1 s, quitting");
  GTEST_FLAG_SET(death_test_style, style);
  ::unsetenv(kFolderVariable);
  std::error_code error;
  // Only the parent gets here. Its TempDir still holds the folder, so whatever the child left
  // behind can be looked through.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

}  // namespace
}  // namespace brightkins
