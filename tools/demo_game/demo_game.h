#pragma once

#include <filesystem>
#include <string>

// The demo game folder: a stand-in for the user's extracted disc contents, in the
// formats the program reads from the real game. Every file is byte-stable, so the
// pinned digest of its default.xex never drifts.
namespace dawn::demo {

// The bytes of the demo default.xex.
std::string DemoXexBytes();

// Writes one file of the demo game, creating its folder; false (and why in
// error) when it cannot be written.
bool WriteDemoFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);

// Writes the whole demo game folder into dir (created when missing). On failure
// returns false and says why in error.
bool WriteDemoGame(const std::filesystem::path& dir, std::string& error);

}  // namespace dawn::demo
