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

// The file the writer leaves in every demo game folder, so that writing it
// again can tell its own folder from a user's game folder.
inline constexpr const char* kDemoMarkerName = ".dawn-demo-game";

// True when dir does not exist, is empty, or holds the writer's marker or the
// demo default.xex: a folder the writer may fill without destroying anybody's
// files.
bool MayWriteDemoGameInto(const std::filesystem::path& dir);

// Writes the whole demo game folder into dir (created when missing), with the
// marker. On failure returns false and says why in error.
bool WriteDemoGame(const std::filesystem::path& dir, std::string& error);

}  // namespace dawn::demo
