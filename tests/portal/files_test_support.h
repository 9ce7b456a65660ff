#pragma once

// Helpers for the data-folder, figures-folder and picture tests: a temporary
// environment, the SDK's path flags, and children without root rights.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "portal/brightkin_catalog.h"
#include "rex/cvar.h"

namespace dawn::test {

// Sets and unsets environment variables for one test and puts the old values
// back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (saved_.contains(name)) {
      return;
    }
    const char* value = std::getenv(name.c_str());
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

// The SDK owns user_data_root, cache_root and settings_schema; a test binary
// without them registers stand-ins under the same names.
inline void EnsureStringFlag(const std::string& name) {
  static std::map<std::string, std::unique_ptr<rex::cvar::FlagStorage<std::string>>> storages;
  if (rex::cvar::GetFlagInfo(name)) {
    return;
  }
  auto& storage = storages[name];
  storage = std::make_unique<rex::cvar::FlagStorage<std::string>>(std::string());
  rex::cvar::RegisterFlag(
      rex::cvar::MakeFlagEntry<std::string>(name, "Test", "", *storage, std::string()));
}

inline void SetStringFlag(const std::string& name, const std::string& value) {
  EnsureStringFlag(name);
  rex::cvar::SetFlagByName(name, value);
}

// What the program hands the data-folder migration as writing_schema: whether
// the flag settings_schema names a file.
inline bool SettingsSchemaFlagSet() {
  return !rex::cvar::GetFlagByName("settings_schema").empty();
}

// The series names the catalogue hands to the folder functions.
// The catalogue's series names, in series order.
inline const std::span<const std::string_view> kTestSeriesNames = brightkins::portal::SeriesNames();

// A home folder of the test's own, no XDG variables, the SDK's path flags empty
// and no data-folder notice left from before.
inline void IsolateDataFolders(ScopedEnvironment& env, const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  env.Set("HOME", home.string());
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("XDG_DOCUMENTS_DIR");
  for (const char* flag : {"user_data_root", "cache_root", "settings_schema"}) {
    SetStringFlag(flag, "");
  }
}

// Runs body in a forked child and returns its exit code (-1 when it did not
// exit). Root reads every file whatever its mode, so a test run as root hands
// tree to "nobody" and drops to it in the child first. body must not use gtest
// assertions: it reports through its exit code.
inline int RunUnprivileged(const std::filesystem::path& tree, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      lchown(tree.c_str(), kNobody, kNobody);
      std::error_code error;
      for (std::filesystem::recursive_directory_iterator it(tree, error), end; !error && it != end;
           it.increment(error)) {
        lchown(it->path().c_str(), kNobody, kNobody);
      }
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        _exit(100);
      }
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace dawn::test
