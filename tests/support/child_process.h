#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dawn::test {

struct ChildResult {
  int exit_code = -1;  // the exit status, or 128 + signal number when killed
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::filesystem::path working_dir;       // empty: the test's own
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  int timeout_seconds = 120;               // the child is killed after this
};

// Runs argv[0] with the arguments argv, capturing both output streams.
// An empty argv list runs the program with no arguments at all (argc 0).
ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const ChildOptions& options = {});

// The environment of a headless run of the program in dir: SDL's dummy
// drivers, and its home, data and config folders inside dir.
inline std::map<std::string, std::string> HeadlessRunEnvironment(const std::filesystem::path& dir) {
  return {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"HOME", (dir / "home").string()},
          {"XDG_DATA_HOME", (dir / "data").string()},
          {"XDG_CONFIG_HOME", (dir / "config").string()}};
}

}  // namespace dawn::test
