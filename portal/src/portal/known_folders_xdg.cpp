/*
 * Resolves the documents and settings folders from environment variables and the user's
 * user-dirs.dirs file. KnownFolderPath picks the lookup; for documents the environment is tried
 * first, then the file found through ConfigHome. An empty path tells the caller that no usable
 * folder was found.
 */
#include "portal/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset, so callers fall back the same way in both cases.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// XDG values must be absolute; a relative one is ignored.
std::optional<fs::path> AbsoluteEnvironmentPath(const char* name) {
  auto value = Environment(name);
  if (!value || !fs::path(*value).is_absolute()) {
    return std::nullopt;
  }
  return fs::path(*value);
}

fs::path ConfigHome() {
  if (auto config = AbsoluteEnvironmentPath("XDG_CONFIG_HOME")) {
    return *config;
  }
  if (auto home = Environment("HOME")) {
    return fs::path(*home) / ".config";
  }
  return {};
}

// A user-dirs value: "$HOME/rest" or "/absolute", in double quotes, with
// backslash escapes.
std::optional<fs::path> UserDirsValue(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') {
      break;
    }
    // The escaped character is copied as it stands, so a backslash before a quote keeps that quote
    // from ending the value.
    if (c == '\\' && i + 1 < quoted.size()) {
      text += quoted[++i];
      continue;
    }
    text += c;
  }
  constexpr std::string_view kHomePrefix = "$HOME";
  if (text.starts_with(kHomePrefix)) {
    auto home = Environment("HOME");
    if (!home) {
      return std::nullopt;
    }
    // With HOME set to /home/u, "$HOME/Docs" becomes /home/u/Docs; the check below then refuses
    // the result if HOME itself is relative.
    text = *home + text.substr(kHomePrefix.size());
  }
  if (!fs::path(text).is_absolute()) {
    return std::nullopt;
  }
  return fs::path(text);
}

std::optional<fs::path> UserDirsEntry(std::string_view key) {
  const fs::path config = ConfigHome();
  if (config.empty()) {
    return std::nullopt;
  }
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    std::string_view view(line);
    const auto start = view.find_first_not_of(" \t");
    if (start == std::string_view::npos || view[start] == '#') {
      continue;
    }
    view.remove_prefix(start);
    // The '=' must follow the key directly, so a longer key that merely begins with this one is
    // not taken for it.
    if (view.starts_with(key) && view.substr(key.size()).starts_with('=')) {
      // Like the shell that sources the file: the last assignment wins.
      if (auto value = UserDirsValue(view.substr(key.size() + 1))) {
        // A later line that cannot be used leaves the earlier value in place.
        found = value;
      }
    }
  }
  return found;
}

fs::path XdgDocumentsDir() {
  if (auto set = AbsoluteEnvironmentPath("XDG_DOCUMENTS_DIR")) {
    return *set;
  }
  return UserDirsEntry("XDG_DOCUMENTS_DIR").value_or(fs::path());
}

}  // namespace

fs::path KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::kDocuments:
      return XdgDocumentsDir();
    case KnownFolder::kRoamingAppData:
      return ConfigHome();
  }
  return {};
}

}  // namespace brightkins::portal
