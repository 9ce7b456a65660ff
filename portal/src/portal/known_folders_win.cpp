// The user's standard folders from the shell's known folders.
// windows.h comes first: the shell's headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "portal/known_folders.h"

namespace brightkins::portal {
namespace {

std::filesystem::path ShellFolder(const KNOWNFOLDERID& id) {
  wchar_t* text = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr) {
    folder = text;
  }
  // The shell hands out the buffer even when it fails.
  CoTaskMemFree(text);
  return folder;
}

}  // namespace

std::filesystem::path KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::kDocuments:
      return ShellFolder(FOLDERID_Documents);
    case KnownFolder::kRoamingAppData:
      return ShellFolder(FOLDERID_RoamingAppData);
  }
  return {};
}

}  // namespace brightkins::portal
