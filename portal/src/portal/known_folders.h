#pragma once

// The user's standard folders as the desktop defines them. One form per
// platform; this build has the XDG form.

#include <filesystem>

namespace brightkins {

enum class KnownFolder {
  kDocuments,
  kRoamingAppData,
};

// The folder, or an empty path when the desktop defines none.
std::filesystem::path KnownFolderPath(KnownFolder folder);

}  // namespace brightkins
