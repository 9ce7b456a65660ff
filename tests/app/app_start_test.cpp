// The program as the user starts it, headless, as child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_game.h"
#include "figure_fixtures.h"
#include "pinned_digest.h"
#include "temp_dir.h"
#include "unprivileged_child.h"

namespace {

using dawn::test::ChildOptions;
using dawn::test::ChildResult;
using dawn::test::RunChild;

// The same text as in FormatCheckMessage for status 2, after the path. A change of wording there
// has to be repeated here.
constexpr const char* kAdvice =
    "\nPut your extracted Brightkins: Dawnrise disc contents in the game folder (default.xex must "
    "be at its top level).";

// Every test gets a temporary folder of its own, which is also the child's working directory, so
// relative paths such as the default game folder resolve inside it. The tests judge a run from
// outside: by its exit code, its output and the files it leaves.
class AppStartTest : public ::testing::Test {
 protected:
  ChildOptions Options() const {
    return {.working_dir = dir_.path(),
            .env = dawn::test::HeadlessRunEnvironment(dir_.path()),
            .timeout_seconds = 60};
  }

  // The program name goes in front as argv[0]. Tests that change the environment or start through
  // a shell call RunChild themselves and pass the full argument list.
  ChildResult Run(const std::filesystem::path& program, std::vector<std::string> args) const {
    args.insert(args.begin(), "dawnrecomp");
    return RunChild(program, args, Options());
  }

  // The folder gets default.xex and nothing else, which is enough for tests that end at the digest
  // check or need a game without its other files. Runs of the title use WriteDemoGame instead.
  std::filesystem::path WriteGame(const std::string& folder, const std::string& xex_bytes) {
    dawn::test::WriteFileBytes(dir_ / folder / "default.xex", xex_bytes);
    return dir_ / folder;
  }

  // Flipping one bit keeps the file readable and its size the same but changes its SHA-256, so the
  // check must report another build and not an unreadable file.
  static std::string ChangedXex() {
    std::string bytes = dawn::demo::DemoXexBytes();
    bytes[100] ^= 0x20;
    return bytes;
  }

  dawn::test::TempDir dir_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// This counts occurrences, not lines, and overlapping ones too, since the search resumes one
// character further on: "aa" is found twice in "aaa". It gives a count of log lines when part
// occurs once in a line.
int Lines(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(AppStartTest, TheDemoGameRunsAndEndsWithTheTitle) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  const ChildResult result =
      Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(), "--title_scene=play",
                           "--title_frames=30", "--title_paced=false"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Only the presence of these lines is checked, not their order. The last one shows that the
  // game's thread ran to its end.
  for (const char* line : {"default.xex verified", "Window: created", "Title: ends after 30 frames",
                           "The game's main thread has ended"}) {
    EXPECT_TRUE(Contains(result.err, line)) << line << "\n" << result.err;
  }
  EXPECT_FALSE(Contains(result.err, "[error]")) << result.err;
}

// What a user without a screen is told: that nothing is shown, and why; that a
// title without a frame limit runs until it is stopped.
TEST_F(AppStartTest, ARunWithoutAScreenSaysSo) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  struct Case {
    std::map<std::string, std::string> env;
    std::string line;
  };
  // The first case keeps the headless environment as it is. The second, on systems other than
  // Windows, replaces two of its variables, and its expected text stops before the driver's name,
  // so any fallback driver passes.
  std::vector<Case> cases = {
      {{}, "Window: no display; nothing is shown (SDL video driver dummy)"},
  };
#ifndef _WIN32
  // An X display that cannot be opened: SDL falls back to a headless driver.
  cases.push_back({{{"DISPLAY", ":999"}, {"SDL_VIDEODRIVER", ""}},
                   "Window: the display :999 could not be opened; nothing is shown (SDL video "
                   "driver "});
#endif
  for (const Case& c : cases) {
    // The options are built anew for each case, so variables set for one case do not reach the
    // next.
    ChildOptions options = Options();
    for (const auto& [name, value] : c.env) {
      options.env[name] = value;
    }
    const ChildResult result =
        RunChild(DAWNRECOMP_EXE,
                 {"dawnrecomp", "--game_data_root=" + (dir_ / "game").string(),
                  "--title_scene=boot", "--title_frames=3", "--title_paced=false"},
                 options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, c.line)) << result.err;
  }
}

// The portal front in the whole program: the title reads the figure placed from
// portal_figure and its progress is saved back into the file.
TEST_F(AppStartTest, TheTitleWritesProgressBackIntoThePortalFigure) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  const auto figure_file = dir_ / "Hero.dump";
  // The original bytes are kept in memory, because the program rewrites the file and nothing else
  // would be left to compare with.
  const std::string placed = dawn::test::FileBytes(dawn::test::FixtureFigure(0x0123, 0x0000));
  dawn::test::WriteFileBytes(figure_file, placed);
  const ChildResult result =
      Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(), "--title_scene=play",
                           "--title_frames=90", "--title_paced=false", "--portal_audio=off",
                           "--portal_figure=" + figure_file.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "Portal: saved changes back to slot 0's figure file"))
      << result.err;
  const std::string saved = dawn::test::ReadFileBytes(figure_file);
  // The size is checked first, since a file cut short would also differ from the original. Which
  // bytes changed is left open: the test asks only that a save reached the file.
  ASSERT_EQ(saved.size(), 1024u);
  EXPECT_NE(saved, placed);
}

// A restarted game is started with the old game's process id; the program
// knows the flag (the old game has long gone here, so nothing is waited for).
TEST_F(AppStartTest, TheRestartMarkIsAFlagOfTheProgram) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  const ChildResult result =
      Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(), "--title_scene=play",
                           "--title_frames=5", "--restart_wait_pid=4194304"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // An unknown flag is looked for in the log as well, so the test does not depend on how such a
  // flag affects the exit code.
  EXPECT_FALSE(Contains(result.err, "unknown flag")) << result.err;
}

TEST_F(AppStartTest, SkipIntroCutsTheLogoMoviesToOneFrame) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  const ChildResult result =
      Run(DAWNRECOMP_EXE,
          {"--game_data_root=" + (dir_ / "game").string(), "--skip_intro", "--title_scene=boot",
           "--title_frames=120", "--title_paced=false", "--log_level=debug"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Each logo movie needs two lines: the one about skipping, and the title's own, which shows that
  // the movie still plays, but for one frame. The check after the loop makes sure that the opening
  // movie is not cut along with them.
  for (const char* movie : {"movies/quillmark.bik", "movies/norbay.bik", "movies/tinwhistle.bik"}) {
    EXPECT_TRUE(Contains(result.err, std::string("Skipping movie ") + movie)) << result.err;
    EXPECT_TRUE(Contains(result.err, std::string("Title: movie ") + movie + " plays 1 frames"))
        << result.err;
  }
  EXPECT_FALSE(Contains(result.err, "Skipping movie movies/opening.bik")) << result.err;
}

// The exit code is 2 in all three cases, although CheckXex tells another build (1) from an
// unreadable file (2), so the message is what separates them.
TEST_F(AppStartTest, AFailedCheckEndsWithTwoBeforeAnyWindow) {
  const auto changed = WriteGame("changed", ChangedXex());
  // This makes default.xex itself a directory: the path exists, but there is no file content to
  // hash.
  std::filesystem::create_directories(dir_ / "folder" / "default.xex");
  struct Case {
    std::string game;
    std::string message_part;
  } cases[] = {
      {changed.string(), "default.xex is not the supported build.\nExpected SHA-256: "},
      {(dir_ / "missing").string(),
       "Cannot read " + (dir_ / "missing" / "default.xex").string() + kAdvice},
      {(dir_ / "folder").string(),
       "Cannot read " + (dir_ / "folder" / "default.xex").string() + kAdvice},
  };
  for (const Case& c : cases) {
    const ChildResult result = Run(DAWNRECOMP_EXE, {"--game_data_root=" + c.game});
    EXPECT_EQ(result.exit_code, 2) << c.game << "\n" << result.err;
    EXPECT_TRUE(Contains(result.err, c.message_part)) << result.err;
    // The line naming the file is expected even when the file is missing, so it has to be logged
    // before the outcome is known. The path is built with filesystem so that its separators match
    // the platform's.
    const std::string checked = (std::filesystem::path(c.game) / "default.xex").string();
    EXPECT_TRUE(Contains(result.err, "Checking " + checked + " against the pinned")) << result.err;
    EXPECT_FALSE(Contains(result.err, "Window: created")) << result.err;
  }
}

// The temporary working directory has no rom folder, so the run fails at once, and the relative
// path in the message reveals the default that was used.
TEST_F(AppStartTest, WithoutAGameFolderTheFolderIsRom) {
  const ChildResult result = Run(DAWNRECOMP_EXE, {});
  EXPECT_EQ(result.exit_code, 2);
  const std::string read = (std::filesystem::path("rom") / "default.xex").string();
  EXPECT_TRUE(Contains(result.err, "Cannot read " + read + kAdvice)) << result.err;
}

TEST_F(AppStartTest, HelpListsTheFlagsWithTheirTextsAndEndsWithZero) {
  // Both spellings must give the same help, on standard output and not in the log.
  for (const char* ask : {"--help", "-h"}) {
    ChildResult result = Run(DAWNRECOMP_EXE, {ask});
    std::erase(result.out, '\r');  // Windows writes text with CR LF
    EXPECT_EQ(result.exit_code, 0) << ask << "\n" << result.err;
    EXPECT_TRUE(Contains(result.out, "  --game_data_root=\n      Folder of the game's files\n"))
        << result.out;
    // The bracket is left open on purpose in the expected text, so scenes listed after portal do
    // not break the test.
    EXPECT_TRUE(Contains(result.out, "(allowed: boot, play, movies, prompts, hooks, portal"))
        << result.out;
    EXPECT_FALSE(Contains(result.err, "Checking ")) << "no game is checked\n" << result.err;
  }
}

TEST_F(AppStartTest, ARefusedValueNamesTheAllowedOnes) {
  // Two bad values are passed in one run and both must be reported, so the first refusal may not
  // stop the reading of flags. The exit code is not checked.
  const ChildResult result = Run(DAWNRECOMP_EXE, {"--title_scene=bogus", "--ui_scale=99"});
  EXPECT_TRUE(
      Contains(result.err, "flag --title_scene refused the value 'bogus' (allowed: boot, play, "))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "flag --ui_scale refused the value '99' (from 0.25 to 8)"))
      << result.err;
}

// The program's own settings file lies next to the executable, so the test runs
// a copy of the executable in a folder of its own.
TEST_F(AppStartTest, ConfigFileReplacesTheSettingsFileNextToTheExecutable) {
  const std::filesystem::path built = DAWNRECOMP_EXE;
  // The copy keeps the built file's name, including an extension where the platform has one.
  const auto program = dir_ / "bin" / built.filename();
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(built, program);
  // The log level serves as the sign of which file was read: "error" hides the "Checking" line and
  // "info" lets it through. Both files must therefore set the same key to different values.
  const std::string beside_text = "[Logging]\nlog_level = \"error\"\n";
  dawn::test::WriteFileBytes(dir_ / "bin" / "dawnrecomp.toml", beside_text);
  dawn::test::WriteFileBytes(dir_ / "other.toml", "[Logging]\nlog_level = \"info\"\n");
  // A changed executable ends both runs at the digest check with exit code 2, so no title has to
  // run for this test.
  const auto game = WriteGame("game", ChangedXex());

  const ChildResult beside = Run(program, {"--game_data_root=" + game.string()});
  EXPECT_EQ(beside.exit_code, 2);
  EXPECT_FALSE(Contains(beside.err, "Checking ")) << "the file beside the program is read";

  const ChildResult other = Run(program, {"--game_data_root=" + game.string(),
                                          "--config_file=" + (dir_ / "other.toml").string()});
  EXPECT_EQ(other.exit_code, 2);
  EXPECT_TRUE(Contains(other.err, "Checking ")) << other.err;
  // The settings file beside the program must also stay as it was, byte for byte, when another one
  // is named.
  EXPECT_EQ(dawn::test::ReadFileBytes(dir_ / "bin" / "dawnrecomp.toml"), beside_text);
}

// The launcher asks for the schema: written before any window, without the
// executable check (the folder has no default.xex at all).
TEST_F(AppStartTest, SettingsSchemaIsWrittenAndEndsTheProgram) {
  const auto schema = dir_ / "schema.json";
  const ChildResult result = Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "empty").string(),
                                                  "--settings_schema=" + schema.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(Contains(result.err, "Checking ")) << result.err;
  EXPECT_FALSE(Contains(result.err, "Window: created")) << result.err;
  // parse throws on malformed text and at throws on a missing key; the test framework reports
  // either as a failure of this test.
  const auto json = nlohmann::json::parse(dawn::test::ReadFileBytes(schema));
  // Without this check an empty page list would pass, because the loop below would have nothing to
  // look at.
  ASSERT_FALSE(json.at("pages").empty());
  for (const auto& page : json.at("pages")) {
    EXPECT_FALSE(page.at("en").get<std::string>().empty());
    EXPECT_FALSE(page.at("de").get<std::string>().empty());
    EXPECT_FALSE(page.at("settings").empty()) << page.at("en");
  }

  // The parent folders do not exist and the schema writer is expected not to create them. The exit
  // code is 1 here, unlike the 2 of a failed game check.
  const ChildResult unwritable =
      Run(DAWNRECOMP_EXE, {"--settings_schema=" + (dir_ / "no" / "such" / "folder.json").string()});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_TRUE(Contains(unwritable.err, "Settings schema: cannot write")) << unwritable.err;
}

// A full disk (here a file-size limit of 4 KB) fails the write and says so; the
// schema written before stays whole, and the signal of the limit kills nothing.
TEST_F(AppStartTest, ASchemaThatDoesNotFitKeepsTheOneBefore) {
#ifdef _WIN32
  // The skip returns from the test, so on Windows the rest is compiled but not run.
  GTEST_SKIP() << "the file-size limit is set by a POSIX shell";
#endif
  const auto schema = dir_ / "schema.json";
  dawn::test::WriteFileBytes(schema, "{\"version\": 1, \"pages\": []}\n");
  // After the -c text, sh takes the next argument as $0 and the others as $@, so the program's
  // path and flags need no quoting inside the script. exec replaces the shell: the limit stays in
  // force and the exit code is the program's own.
  const ChildResult result = RunChild(
      "/bin/sh",
      {"sh", "-c", "ulimit -f 4; exec \"$0\" \"$@\"", DAWNRECOMP_EXE,
       "--game_data_root=" + (dir_ / "empty").string(), "--settings_schema=" + schema.string()},
      Options());
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // The reason in brackets is the system's text for a write past the limit. It can appear only if
  // the program outlives the signal and handles the failed write.
  EXPECT_TRUE(Contains(result.err, "Settings schema: cannot write " + schema.string() +
                                       " (cannot write it (File too large))"))
      << result.err;
  EXPECT_EQ(dawn::test::ReadFileBytes(schema), "{\"version\": 1, \"pages\": []}\n");
  // The dot at the end of the prefix leaves schema.json itself out and catches a temporary file
  // named after it, which a failed write has to remove.
  for (const std::filesystem::path& name : dawn::test::FolderContents(dir_.path())) {
    EXPECT_FALSE(name.string().starts_with("schema.json.")) << name << " is left behind";
  }
}

// Under a file-size limit the log file soon cannot grow: its writes fail and
// the run goes on to its end instead of being killed by the limit's signal.
TEST_F(AppStartTest, AFileSizeLimitKillsNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the file-size limit is set by a POSIX shell";
#endif
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  // The limit is set in the shell and kept through exec, as in the schema test. The exit code and
  // the line about the main thread's end together show a complete run, not just one that was not
  // killed.
  const ChildResult result =
      RunChild("/bin/sh",
               {"sh", "-c", "ulimit -f 2; exec \"$0\" \"$@\"", DAWNRECOMP_EXE,
                "--game_data_root=" + (dir_ / "game").string(), "--title_scene=play",
                "--title_frames=30", "--title_paced=false"},
               Options());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "The game's main thread has ended")) << result.err;
}

#ifndef _WIN32
// With a process limit no thread starts: every background writer is skipped
// with a line, and the game's main thread, which nothing could replace, ends
// the run through the fatal-error path instead of leaving it running forever.
TEST_F(AppStartTest, NoThreadsEndTheRunThroughTheFatalPath) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  // These strings are made before the call and outlive it, because the lambda hands their c_str()
  // pointers to execve.
  const auto log = dir_ / "run.log";
  const std::string game = "--game_data_root=" + (dir_ / "game").string();
  const std::string settings = "--config_file=" + (dir_ / "dawnrecomp.toml").string();
  const std::string home = "HOME=" + dir_.path().string();
  const std::string data = "XDG_DATA_HOME=" + (dir_ / "data").string();
  // Linux does not enforce the process limit for root, so the program has to run as an ordinary
  // user for the limit to bite. The codes 100 to 102 mark a failed preparation and cannot be
  // confused with the expected 2.
  const std::optional<int> exit_code = dawn::test::RunUnprivileged(
      [&] {
        // Standard output and standard error both go into the log file, which is read back once
        // the run is over.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
          return 100;
        }
        // A limit of zero does not stop the process that is already running, and execve creates no
        // new one, so the program still starts. Its first attempt to create a thread is what
        // fails.
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
          return 101;
        }
        const char* argv[] = {"dawnrecomp",         game.c_str(),        settings.c_str(),
                              "--title_scene=play", "--title_frames=30", nullptr};
        // execve replaces the whole environment, so only these four variables reach the program.
        // Both arrays must end with a null pointer.
        const char* env[] = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", home.c_str(),
                             data.c_str(), nullptr};
        execve(DAWNRECOMP_EXE, const_cast<char**>(argv), const_cast<char**>(env));
        // execve returns only when it fails, so this code means that the program never started.
        return 102;
      },
      {dir_.path()});
  // No value means that the run could not be made at all, which is a reason to skip and not a
  // failure.
  if (!exit_code) {
    GTEST_SKIP() << "no unprivileged user to run the program as";
  }
  const std::string text = dawn::test::ReadFileBytes(log);
  EXPECT_EQ(*exit_code, 2) << text;
  // The first two texts end at the open bracket, leaving the reason for the failure free. They
  // show that the writers were skipped, and the last two that the main thread's failure ended the
  // run.
  for (const char* line :
       {"Title music: cannot start its writer (", "Pictures: cannot start the picture cache (",
        "Threads: cannot start guest thread 'Main XThread'",
        "The game could not be started: its main thread cannot be created."}) {
    EXPECT_TRUE(Contains(text, line)) << line << "\n" << text;
  }
}
#endif

// The Controls page's rows name the menu input layer's flags, so the program
// keeps them (a row whose flag no code declares is left out).
TEST_F(AppStartTest, TheSchemasControlsPageHoldsTheInputFlags) {
  const auto schema = dir_ / "schema.json";
  const ChildResult result = Run(DAWNRECOMP_EXE, {"--settings_schema=" + schema.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> controls;
  const auto json = nlohmann::json::parse(dawn::test::ReadFileBytes(schema));
  // The page is found by its English title. If it is missing or renamed, controls stays empty and
  // each flag below is reported as absent.
  for (const auto& page : json.at("pages")) {
    if (page.at("en") == "Controls") {
      for (const auto& setting : page.at("settings")) {
        // A row without a cvar adds an empty string instead of throwing, and that matches none of
        // the flags.
        controls.push_back(setting.value("cvar", ""));
      }
    }
  }
  // Only presence is tested: the page may hold further rows, in any order.
  for (const char* flag : {"portal_menu_open_buttons", "portal_item_off_buttons",
                           "player_menu_buttons", "settings_menu_buttons", "keyboard_player"}) {
    EXPECT_NE(std::find(controls.begin(), controls.end(), flag), controls.end()) << flag;
  }
}

// The schema lists the graphics options of the plugin the game would run with,
// so the plugin is loaded before the schema is written.
TEST_F(AppStartTest, TheSchemaWriterLoadsTheGpuPlugin) {
  const ChildResult result =
      Run(DAWNRECOMP_EXE, {"--settings_schema=" + (dir_ / "schema.json").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // No backend is given in this run, so the plugin is asked for with "any"; the next test covers a
  // chosen one.
  EXPECT_TRUE(Contains(result.err, "GPU: xenos (software stand-in) for backend any")) << result.err;
}

TEST_F(AppStartTest, TheChosenGpuBackendLoadsThePlugin) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  for (const std::string backend : {"vulkan", "d3d12"}) {
    const ChildResult result =
        Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(),
                             "--gpu_backend=" + backend, "--title_scene=play", "--title_frames=5"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Exactly one line is expected, so the plugin must not be loaded twice. Together with the
    // check below, this rules out a first load with the default before the chosen backend is
    // applied.
    EXPECT_EQ(Lines(result.err, "GPU: xenos (software stand-in) for backend " + backend), 1)
        << result.err;
    EXPECT_FALSE(Contains(result.err, "for backend any")) << result.err;
  }
}

// This build's graphics have no Direct3D 12 to record GPU crashes: the switch
// says so in one line, and only when it is on.
TEST_F(AppStartTest, GpuCrashDiagnosticsAreReportedUnavailable) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  struct Case {
    const char* value;
    int lines;
  };
  // The table fixes which spellings switch the option on: "true" and "yes" give one line, while
  // "TRUE" and "on" give none, just like "false". The run must end with 0 in every case.
  for (const Case c :
       {Case{"true", 1}, Case{"yes", 1}, Case{"TRUE", 0}, Case{"on", 0}, Case{"false", 0}}) {
    const ChildResult result = Run(
        DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(),
                         std::string("--gpu_crash_diagnostics=") + c.value, "--title_frames=5"});
    EXPECT_EQ(result.exit_code, 0) << c.value << result.err;
    EXPECT_EQ(Lines(result.err, "GPU crash diagnostics: D3D12 DRED is not available"), c.lines)
        << c.value << result.err;
  }
}

// A little-endian field of a file's bytes.
std::uint32_t LeField(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// The launcher asks for the title music before any window: the demo game's
// four seconds of tone become a 16-bit stereo WAV file at 44,100 Hz.
TEST_F(AppStartTest, TheTitleMusicExportWritesTheDemoGamesTrack) {
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir_ / "game", error)) << error;
  // The test does not create the out folder, so the export has to do it.
  const auto wav = dir_ / "out" / "title_music.wav";
  const ChildResult result = Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "game").string(),
                                                  "--export_title_music=" + wav.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "Title music: 205913188 (2 ch, 44100 Hz, 4.0 s)")) << result.err;
  EXPECT_TRUE(Contains(result.err, "Title music: " + wav.string() + " written")) << result.err;
  EXPECT_FALSE(Contains(result.err, "[warning]")) << result.err;
  EXPECT_FALSE(Contains(result.err, "Window: created")) << result.err;
  const std::string bytes = dawn::test::ReadFileBytes(wav);
  // Four seconds are 176,400 frames. At two channels of two bytes each that is 705,600 bytes of
  // sound, and the 44-byte header brings the file to 705,644.
  constexpr std::uint32_t kFrames = 4 * 44100;
  ASSERT_EQ(bytes.size(), 44 + kFrames * 4);
  // The three pieces are the fixed texts of the header; the size at byte 4 and the fields from 16
  // to 35 lie between them and are checked by number below.
  EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(8, 8) + bytes.substr(36, 4), "RIFFWAVEfmt data");
  struct Field {
    const char* name;
    std::size_t at;
    int size;
    std::uint32_t value;
  };
  // The RIFF size leaves out the first 8 bytes of the file, hence 36 and not 44 plus the data. The
  // bytes a second are the rate times the block size, 44100 * 4 = 176,400.
  for (const Field f :
       {Field{"RIFF size", 4, 4, 36 + kFrames * 4}, Field{"fmt size", 16, 4, 16},
        Field{"format", 20, 2, 1}, Field{"channels", 22, 2, 2}, Field{"rate", 24, 4, 44100},
        Field{"bytes a second", 28, 4, 44100 * 4}, Field{"block", 32, 2, 4},
        Field{"bits", 34, 2, 16}, Field{"data size", 40, 4, kFrames * 4}}) {
    EXPECT_EQ(LeField(bytes, f.at, f.size), f.value) << f.name;
  }
  // Sound mid-track, not silence.
  EXPECT_NE(LeField(bytes, 44 + kFrames * 2 + 100, 2), 0u);
}

// A game without the audio package has no title music: exit code 2, nothing
// at the path.
TEST_F(AppStartTest, TheTitleMusicExportOfAGameWithoutItFailsWithExitCode2) {
  // The executable is the unchanged demo one, so the export cannot fail for being another build.
  // That matters because a failed game check also ends with 2; the messages below tie the code to
  // the missing music.
  WriteGame("bare", dawn::demo::DemoXexBytes());
  const auto wav = dir_ / "out" / "title_music.wav";
  const std::string text = wav.string();
  const ChildResult result = Run(DAWNRECOMP_EXE, {"--game_data_root=" + (dir_ / "bare").string(),
                                                  "--export_title_music=" + text});
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_TRUE(Contains(result.err,
                       "Title music: 205913188 in audio/streaming.pck not found or not decoded"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "Title music: " + text + " not written")) << result.err;
  EXPECT_FALSE(Contains(result.err, "Window: created")) << result.err;
  // No file may stay at the path, so that a caller cannot take a partial or empty one for the
  // track.
  EXPECT_FALSE(std::filesystem::exists(wav));
}

}  // namespace
