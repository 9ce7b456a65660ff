#pragma once

// The user's standard folders as the desktop defines them. One form per
// platform: the XDG form on Linux, the shell's known folders on Windows.

#include <filesystem>

namespace brightkins::portal {

enum class KnownFolder {
  kDocuments,
  kRoamingAppData,
};

// The folder, or an empty path when the desktop defines none.
std::filesystem::path KnownFolderPath(KnownFolder folder);

}  // namespace brightkins::portal
