#pragma once

// The whole program as a test run starts it: headless, in a child process, on
// the demo game folder, driven by an input script.

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace dawn::test {

// Writes the demo game to dir/"game" and the script to dir/"script.txt", then
// runs the program in dir (its home, data folders and settings file there
// too) on the play scene with the further arguments.
ChildResult RunScriptedProgram(const std::filesystem::path& program, const TempDir& dir,
                               const std::string& script, std::vector<std::string> args = {});

// The settings file of the runs in dir.
std::filesystem::path ScriptedRunSettingsFile(const TempDir& dir);

}  // namespace dawn::test
