// A user whose folders hold non-ASCII letters ("Jürgen"): flag texts naming
// files and folders are UTF-8 and reach the Windows file calls unchanged. The
// whole program makes a new figure in the shared figures folder below the
// user folder, saves the game's progress back into it and lists it in the
// menu at the next start, with its log file in the user folder; the
// launcher's schema run writes its file there.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "portal/path_names.h"
#include "script_run.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

using brightkins::portal::PathFromUtf8;
using brightkins::portal::PathToUtf8;

namespace fs = std::filesystem;

// The figure files below the folder (the shared figures folder is one below
// the user folder).
std::vector<fs::path> FigureFilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".dump") {
      files.push_back(it->path());
    }
  }
  return files;
}

// The figure the line "Portal menu: player 1 places NAME" names; empty without one.
std::string PlacedFigure(const std::string& log) {
  std::smatch match;
  return std::regex_search(log, match, std::regex("Portal menu: player 1 places ([^\\r\\n]+)"))
             ? match[1].str()
             : std::string();
}

class NonAsciiFolders : public ::testing::Test {
 protected:
  ChildResult RunScript(const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--user_data_root=" + PathToUtf8(user_ / "Dawnrise"),
                 "--portal_menu_auto_open=false", "--portal_menu_open_delay_ms=1000"});
    return RunScriptedProgram(DAWNRECOMP_EXE, dir_, script, std::move(args));
  }

  TempDir dir_;
  const fs::path user_ = dir_ / PathFromUtf8("J\xC3\xBCrgen \xC3\x96zt\xC3\xBCrk");
};

// Opens the menu for player 1, confirms the selected figure and lets the
// title read it and write to it.
const char* kPlaceTheFirstFigure =
    "wait 3\n"
    "hold guide 300\n"
    "wait 2.5; log the menu is up\n"
    "hold a 250\nwait 0.3\nhold a 250\n"
    "wait 4; log placed\n"
    "quit\n";

TEST_F(NonAsciiFolders, ANewFigureIsMadeSavedBackAndListedAgain) {
  const ChildResult made = RunScript(kPlaceTheFirstFigure, {});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  const std::string figure = PlacedFigure(made.err);
  ASSERT_FALSE(figure.empty()) << made.err;
  EXPECT_EQ(made.err.find("could not create a figure file"), std::string::npos) << made.err;
  EXPECT_NE(made.err.find("Portal: saved changes back to slot 0's figure file"), std::string::npos)
      << made.err;
  const std::vector<fs::path> files = FigureFilesBelow(user_);
  ASSERT_EQ(files.size(), 1u) << made.err;
  EXPECT_EQ(PathToUtf8(files[0].stem()), figure);
  EXPECT_EQ(fs::file_size(files[0]), 1024u);
  EXPECT_TRUE(fs::is_regular_file(user_ / "Dawnrise" / "dawnrecomp.log"));

  // Only figures with files are listed: the one made is the one placed, from its file.
  const ChildResult listed = RunScript(kPlaceTheFirstFigure, {"--portal_menu_owned_only=true"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(PlacedFigure(listed.err), figure) << listed.err;
  EXPECT_EQ(FigureFilesBelow(user_), files);
}

TEST_F(NonAsciiFolders, TheSchemaIsWrittenWithTheSettingsFilesName) {
  const fs::path schema = user_ / PathFromUtf8("sch\xC3\xA9ma.json");
  const fs::path settings = user_ / PathFromUtf8("r\xC3\xA9glages.toml");
  fs::create_directories(user_);
  ChildOptions options;
  options.working_dir = dir_.path();
  options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.timeout_seconds = 60;
  const ChildResult result = RunChild(DAWNRECOMP_EXE,
                                      {"dawnrecomp", "--config_file=" + PathToUtf8(settings),
                                       "--settings_schema=" + PathToUtf8(schema)},
                                      options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_TRUE(fs::is_regular_file(schema)) << result.err;
  const auto json = nlohmann::json::parse(ReadFileBytes(schema));
  EXPECT_EQ(json["config_file"], PathToUtf8(settings));
}

}  // namespace
}  // namespace dawn::test
