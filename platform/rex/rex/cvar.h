#pragma once

// Flags: named settings with a type, a category (their section in the settings
// file), help, a default and optional allowed values or range. A flag's value can
// come from its default, the settings file, the environment, the command line or
// the program; the command line wins over the environment, which wins over the
// settings file, which wins over the default. Anything set by the program
// (SetFlagByName) wins over all of them. All functions are safe from any thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rex::cvar {

// Numeric codes are part of the contract: the settings file quotes type 6 values,
// the settings schema maps 0 to bool, 1-4 to int, 5 to float.
enum class FlagType : int {
  kBool = 0,
  kInt32 = 1,
  kUInt32 = 2,
  kInt64 = 3,
  kUInt64 = 4,
  kDouble = 5,
  kString = 6,
};

// 1: applies at once. 2: read at start only. 0: the flag may refuse a new value
// while running; the settings file still stores it for the next start.
enum class Lifecycle : int {
  kStoredForRestart = 0,
  kImmediate = 1,
  kStartOnly = 2,
};

// Where the current value came from, in rising precedence. Only kDefault is
// tested by callers; kProgram is what SetFlagByName records.
enum class Source : int {
  kDefault = 0,
  kSettingsFile = 1,
  kEnvironment = 2,
  kCommandLine = 3,
  kProgram = 4,
};

struct Range {
  double min = 0;
  double max = 0;
};

struct FlagEntry {
  std::string name;
  FlagType type = FlagType::kString;
  std::string category;
  std::string help;
  // Takes a text; returns false (and keeps the value) when the text is refused.
  std::function<bool(std::string_view)> parse;
  // The value as text, as the settings file stores it.
  std::function<std::string()> to_text;
  // The value as text that reads back to the very same value: a double in its
  // shortest exact form (to_text shows six decimals); to_text for the others.
  std::function<std::string()> to_exact_text;
  // Runs after every change of the value.
  std::function<void()> on_change;
  std::string default_value;
  // When not empty, the only texts the flag takes.
  std::vector<std::string> allowed_values;
  Lifecycle lifecycle = Lifecycle::kImmediate;
  // Numeric flags outside the range are refused.
  std::optional<Range> range;
};

// Registers a flag for the lifetime of the object (a static object at namespace
// scope registers at static initialisation and unregisters at exit).
class FlagRegistrar {
 public:
  explicit FlagRegistrar(FlagEntry entry);
  ~FlagRegistrar();
  FlagRegistrar(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(const FlagRegistrar&) = delete;

 private:
  std::string name_;
};

// Adds a flag to the registry; its value is set from its default text.
// Returns false when a flag of that name is registered already.
bool RegisterFlag(FlagEntry entry);
void UnregisterFlag(std::string_view name);

// The flag's current value as text; empty for an unknown name.
std::string GetFlagByName(std::string_view name);
// The flag's current value as text that reads back to the same value; empty
// for an unknown name.
std::string GetFlagExactText(std::string_view name);
// True when the flag took the value.
bool SetFlagByName(std::string_view name, std::string_view value);
// A copy of the flag's registration, or no value for an unknown name.
std::optional<FlagEntry> GetFlagInfo(std::string_view name);
// True when the value's text differs from the default text.
bool HasNonDefaultValue(std::string_view name);
Source GetFlagSource(std::string_view name);
// Every registered flag's name, sorted.
std::vector<std::string> ListFlags();
// Every registered flag for a --help listing: by category, then by name, each
// as "--name=default" with its help text and allowed values below.
std::string FlagHelpText();

using ChangeCallback = std::function<void(std::string_view name, std::string_view value)>;
// Called on the changing thread, with the new text, after each change.
void RegisterChangeCallback(std::string_view name, ChangeCallback callback);

// The whole registry's state at one moment: every flag's value and source, its
// change callbacks, and the values the sources kept for flags not registered
// yet. Restore puts all of it back, so that what one user of the flags changed
// (a test) does not carry over to the next. A flag registered after the
// snapshot goes back to its default. A restored flag's own on_change runs (it
// keeps what it drives, such as the log level, in step); the change callbacks
// do not, since a callback added after the snapshot is gone and one from before
// saw the value that is restored.
class FlagSnapshot {
 public:
  FlagSnapshot();
  void Restore() const;

 private:
  struct SavedFlag {
    std::string name;
    std::string exact_text;
    Source source = Source::kDefault;
    std::vector<ChangeCallback> callbacks;
  };
  std::vector<SavedFlag> flags_;
  std::map<std::string, std::map<Source, std::string>, std::less<>> unclaimed_;
  std::optional<std::string> environment_prefix_;
};

// Problems found while reading a source; the sources are read before logging
// starts, so the caller logs them later.
struct LoadReport {
  std::vector<std::string> problems;
};

// Command line: "--name=value", "--name value", or a bare "--name" for a bool.
// Values of names no flag has yet are kept, and so are unknown keys of the
// settings file: a flag registered later (a key bind) takes them then, in the
// same precedence. The environment is looked up again for such a flag.
LoadReport Init(int argc, const char* const* argv);
// Command-line flags that no registered flag has claimed (for a warning once
// every flag is registered).
std::vector<std::string> ListUnclaimedCommandLineFlags();
// Environment: the variable prefix + the upper-case name, e.g. DAWNRECOMP_PORTAL_MODE.
LoadReport ApplyEnvironment(std::string_view prefix = "DAWNRECOMP_");
// Settings file (TOML): keys are matched by name in any section. A missing file
// is no problem; a file that does not parse is one problem naming file, line and
// reason, and no value of it is taken.
LoadReport LoadConfig(const std::filesystem::path& path);

// Text conversions every typed flag uses.
bool ParseBoolText(std::string_view text);                     // exactly "1", "yes" or "true"
std::optional<double> ParseDoubleText(std::string_view text);  // the whole text, else none
std::optional<long long> ParseIntegerText(std::string_view text, long long min, long long max);
std::string DoubleToText(double value);     // "%f"
std::string ExactDoubleText(double value);  // the shortest text that reads back the same

// The TOML form of a flag value as the settings file stores it, which
// LoadConfig reads back to the same value: bool as true/false, numbers as
// numbers, every other value (and a number that does not read as its type) as
// a quoted string with escapes, so no value can break a line; a string that is
// not UTF-8 (a file name may be any bytes) as the array of its byte values.
std::string SettingValueToml(FlagType type, std::string_view value);

// The value of a typed flag. Reads and writes are safe from any thread.
template <typename T>
class FlagStorage {
 public:
  explicit FlagStorage(T value) : value_(std::move(value)) {}
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

// Every member has a default, so a definition names only the options it sets.
struct FlagOptions {
  std::vector<std::string> allowed_values{};
  Lifecycle lifecycle = Lifecycle::kImmediate;
  std::optional<Range> range{};
  std::function<void()> on_change{};
  // When set, a text it refuses is refused before the type's own conversion.
  std::function<bool(std::string_view)> accepts{};
};

template <typename T>
FlagEntry MakeFlagEntry(std::string name, std::string category, std::string help,
                        FlagStorage<T>& storage, const T& default_value, FlagOptions options = {});

}  // namespace rex::cvar

namespace rex::cvar {

// A typed handle on a flag's value, read like a variable: FLAGS_name.Get(), or
// FLAGS_name where a T is expected. Set writes the value alone: no source is
// recorded and no change callback runs (SetFlagByName does both).
template <typename T>
class Flag {
 public:
  using StorageAccessor = FlagStorage<T>& (*)();
  constexpr explicit Flag(StorageAccessor storage) : storage_(storage) {}
  T Get() const { return storage_().Get(); }
  operator T() const { return Get(); }  // NOLINT(google-explicit-constructor)
  void Set(T value) const { storage_().Set(std::move(value)); }

 private:
  StorageAccessor storage_;
};

}  // namespace rex::cvar

// Declares a flag defined in another file: one line gives the typed handle
// FLAGS_<name>. Declare and define at the same namespace scope.
#define REX_DECLARE_FLAG(ctype, name)                         \
  ::rex::cvar::FlagStorage<ctype>& FLAGS_##name##_storage_(); \
  extern const ::rex::cvar::Flag<ctype> FLAGS_##name

// Defines a flag, registers it at static initialisation and gives the handle
// FLAGS_<name>. The options (FlagOptions) may be left out.
#define REX_DEFINE_FLAG(ctype, name, default_value, category, help, ...)                \
  REX_DECLARE_FLAG(ctype, name);                                                        \
  ::rex::cvar::FlagStorage<ctype>& FLAGS_##name##_storage_() {                          \
    static ::rex::cvar::FlagStorage<ctype> storage{ctype(default_value)};               \
    return storage;                                                                     \
  }                                                                                     \
  constinit const ::rex::cvar::Flag<ctype> FLAGS_##name{&FLAGS_##name##_storage_};      \
  static const ::rex::cvar::FlagRegistrar FLAGS_##name##_registrar_ {                   \
    ::rex::cvar::MakeFlagEntry<ctype>(#name, category, help, FLAGS_##name##_storage_(), \
                                      ctype(default_value) __VA_OPT__(, ) __VA_ARGS__)  \
  }

#include "rex/cvar_inl.h"
