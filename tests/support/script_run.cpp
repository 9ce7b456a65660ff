#include "script_run.h"

#include <gtest/gtest.h>

#include "demo_game.h"

namespace dawn::test {
namespace {

// After the test's script: a run whose awaited line never comes ends soon after
// the script, not at the harness's limit. A run that ends by itself, or by the
// script's own quit, never gets here.
constexpr const char* kScriptEnd = "\nwait 20\nlog the script has ended: the run ends here\nquit\n";

}  // namespace

ChildResult RunScriptedProgram(const std::filesystem::path& program, const TempDir& dir,
                               const std::string& script, std::vector<std::string> args) {
  std::string error;
  if (!dawn::demo::WriteDemoGame(dir / "game", error)) {
    ADD_FAILURE() << "no demo game: " << error;
    return {};
  }
  WriteFileBytes(dir / "script.txt", script + kScriptEnd);
  std::vector<std::string> argv = {"dawnrecomp", "--game_data_root=" + (dir / "game").string(),
                                   "--title_scene=play", "--portal_audio=off",
                                   // The same run at any load: its waits are simulated time.
                                   "--title_simulated_clock=true",
                                   "--input_script=" + (dir / "script.txt").string(),
                                   // Beside the executable it would carry one run's stored
                                   // settings into the next.
                                   "--config_file=" + ScriptedRunSettingsFile(dir).string()};
#ifdef _WIN32
  // The profile's known folders are the wine prefix's, shared by every run:
  // the run's data folder (figure lists, recent figures) is its own.
  argv.push_back("--user_data_root=" + (dir / "data").string());
#endif
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(program, argv,
                  {.working_dir = dir.path(),
                   .env = HeadlessRunEnvironment(dir.path()),
                   // On the simulated clock a loaded machine makes a run slower,
                   // never different, and every run ends after its script: the
                   // limit only catches a hang.
                   .timeout_seconds = 600});
}

std::filesystem::path ScriptedRunSettingsFile(const TempDir& dir) {
  return dir / "dawnrecomp.toml";
}

}  // namespace dawn::test
