/*
 * Holds the program's table of named flags and settles which source's value a flag takes. A value
 * goes through Apply, which checks its rank, the allowed values and the range, hands the text to
 * the flag's own parser, and announces a changed text after unlocking. Values for names without a
 * flag wait in the unclaimed map until RegisterFlag claims them and replays them through Apply.
 * One mutex guards the flags, the unclaimed values and the environment prefix, so the locked
 * sections call none of the functions here that lock it themselves.
 */
#include "rex/cvar.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "rex/cvar_registry.h"

namespace rex::cvar {
namespace {

// Checks a text against the flag's restrictions before its parser sees it. Allowed values are
// compared as exact text, so with "1" listed, "1.0" is refused. A text that is no number passes
// the range check and is left to the parser.
bool IsAllowed(const FlagEntry& entry, std::string_view value) {
  if (!entry.allowed_values.empty() &&
      std::find(entry.allowed_values.begin(), entry.allowed_values.end(), value) ==
          entry.allowed_values.end()) {
    return false;
  }
  if (entry.range && entry.type != FlagType::kString && entry.type != FlagType::kBool) {
    const std::optional<double> number = ParseDoubleText(value);
    // Written so that NaN, which compares false both ways, is refused too.
    if (number && !(*number >= entry.range->min && *number <= entry.range->max)) {
      return false;
    }
  }
  return true;
}

// What Apply needs for its callbacks, copied under the lock, so a callback may unregister the flag
// or add another callback while the loop runs.
struct Change {
  std::string value;
  std::function<void()> on_change;
  std::vector<ChangeCallback> callbacks;
};

}  // namespace

// Flags register during static initialisation, whose order across files is not defined, so the
// registry is built on first use. It is never deleted, so registrars destroyed at exit still find
// it.
Registry& GetRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

void KeepUnclaimed(std::string_view name, std::string_view value, Source source) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.unclaimed[std::string(name)][source] = std::string(value);
}

std::string EnvironmentVariable(std::string_view prefix, std::string_view name) {
  std::string variable(prefix);
  for (const char c : name) {
    variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return variable;
}

Outcome Apply(std::string_view name, std::string_view value, Source source) {
  Registry& registry = GetRegistry();
  std::optional<Change> change;
  {
    std::lock_guard lock(registry.mutex);
    const auto found = registry.flags.find(name);
    if (found == registry.flags.end()) {
      return Outcome::kUnknown;
    }
    RegisteredFlag& flag = found->second;
    // Equal rank passes, so the later of two command-line values wins. A settings file value (1)
    // is turned away once the command line (3) has set the flag.
    if (source != Source::kProgram && static_cast<int>(flag.source) > static_cast<int>(source)) {
      return Outcome::kOutranked;
    }
    if (!IsAllowed(flag.entry, value)) {
      return Outcome::kRefused;
    }
    const std::string before = flag.entry.to_text();
    if (!flag.entry.parse(value)) {
      return Outcome::kRefused;
    }
    // The source is recorded even when the text stays the same, so a command-line value equal to
    // the default still shuts out a settings file read afterwards.
    flag.source = source;
    std::string after = flag.entry.to_text();
    if (after != before) {
      change = Change{std::move(after), flag.entry.on_change, flag.callbacks};
    }
  }
  // Outside the lock, so a callback may read and set flags itself.
  if (change) {
    if (change->on_change) {
      change->on_change();
    }
    for (const ChangeCallback& callback : change->callbacks) {
      callback(name, change->value);
    }
  }
  return Outcome::kTaken;
}

bool IsKnown(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.flags.contains(name);
}

std::optional<FlagType> TypeOfFlag(std::string_view name) {
  const std::optional<FlagEntry> entry = GetFlagInfo(name);
  return entry ? std::optional(entry->type) : std::nullopt;
}

std::string AllowedText(const FlagEntry& flag) {
  if (!flag.allowed_values.empty()) {
    std::string text = "allowed: ";
    for (std::size_t i = 0; i < flag.allowed_values.size(); ++i) {
      text += (i == 0 ? "" : ", ") + flag.allowed_values[i];
    }
    return text;
  }
  if (flag.range) {
    return "from " + ExactDoubleText(flag.range->min) + " to " + ExactDoubleText(flag.range->max);
  }
  return {};
}

FlagRegistrar::FlagRegistrar(FlagEntry entry) : name_(entry.name) {
  if (!RegisterFlag(std::move(entry))) {
    std::fprintf(stderr, "flag %s is registered twice\n", name_.c_str());
    std::abort();
  }
}

FlagRegistrar::~FlagRegistrar() {
  UnregisterFlag(name_);
}

// Gathers under the lock what the sources hold for the name and applies it after unlocking, since
// Apply locks for itself. A value that Apply refuses is dropped without a report, and the one
// accepted before it stays in force.
bool RegisterFlag(FlagEntry entry) {
  Registry& registry = GetRegistry();
  const std::string name = entry.name;
  std::map<Source, std::string> given;
  {
    std::lock_guard lock(registry.mutex);
    if (registry.flags.contains(name)) {
      return false;
    }
    if (entry.parse) {
      entry.parse(entry.default_value);
    }
    registry.flags.emplace(name, RegisteredFlag{std::move(entry), Source::kDefault, {}});
    if (const auto found = registry.unclaimed.find(name); found != registry.unclaimed.end()) {
      given = std::move(found->second);
      registry.unclaimed.erase(found);
    }
    // ApplyEnvironment sets the prefix; a flag registered before that call is reached by its loop
    // over the registered flags instead.
    if (registry.environment_prefix) {
      const char* value =
          std::getenv(EnvironmentVariable(*registry.environment_prefix, name).c_str());
      if (value != nullptr) {
        given[Source::kEnvironment] = value;
      }
    }
  }
  // In rising precedence, as if the flag had existed when the sources were read.
  for (const auto& [source, value] : given) {
    // With "2" from the settings file and "5" from the command line, the flag goes from its
    // default to 2 and then to 5, and on_change runs for each change.
    Apply(name, value, source);
  }
  return true;
}

void UnregisterFlag(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  if (found != registry.flags.end()) {
    registry.flags.erase(found);
  }
}

std::string GetFlagByName(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  return found == registry.flags.end() ? std::string() : found->second.entry.to_text();
}

std::string GetFlagExactText(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  if (found == registry.flags.end()) {
    return {};
  }
  const FlagEntry& entry = found->second.entry;
  return entry.to_exact_text ? entry.to_exact_text() : entry.to_text();
}

bool SetFlagByName(std::string_view name, std::string_view value) {
  return Apply(name, value, Source::kProgram) == Outcome::kTaken;
}

std::optional<FlagEntry> GetFlagInfo(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  if (found == registry.flags.end()) {
    return std::nullopt;
  }
  return found->second.entry;
}

bool HasNonDefaultValue(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  return found != registry.flags.end() &&
         found->second.entry.to_text() != found->second.entry.default_value;
}

Source GetFlagSource(std::string_view name) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  return found == registry.flags.end() ? Source::kDefault : found->second.source;
}

std::vector<std::string> ListFlags() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::string> names;
  for (const auto& [name, flag] : registry.flags) {
    names.push_back(name);
  }
  return names;
}

// Works on copies and locks per call, so a flag unregistered in between is simply left out.
std::string FlagHelpText() {
  std::map<std::string, std::vector<FlagEntry>> by_category;
  for (const std::string& name : ListFlags()) {
    if (std::optional<FlagEntry> flag = GetFlagInfo(name)) {
      by_category[flag->category].push_back(std::move(*flag));
    }
  }
  std::string text;
  for (const auto& [category, flags] : by_category) {
    text += "\n" + category + ":\n";
    for (const FlagEntry& flag : flags) {
      text += "  --" + flag.name + "=" + flag.default_value + "\n";
      if (!flag.help.empty()) {
        text += "      " + flag.help + "\n";
      }
      if (const std::string allowed = AllowedText(flag); !allowed.empty()) {
        text += "      (" + allowed + ")\n";
      }
    }
  }
  return text;
}

std::vector<std::string> ListUnclaimedCommandLineFlags() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::string> names;
  for (const auto& [name, values] : registry.unclaimed) {
    if (values.contains(Source::kCommandLine)) {
      names.push_back(name);
    }
  }
  return names;
}

// A callback for a name that is not registered yet is dropped, so the flag must come first.
void RegisterChangeCallback(std::string_view name, ChangeCallback callback) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.flags.find(name);
  if (found != registry.flags.end()) {
    found->second.callbacks.push_back(std::move(callback));
  }
}

FlagSnapshot::FlagSnapshot() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  for (const auto& [name, flag] : registry.flags) {
    const FlagEntry& entry = flag.entry;
    // The exact text matters for doubles: 0.0000001 saved with six decimals would come back as 0.
    flags_.push_back(SavedFlag{name, entry.to_exact_text ? entry.to_exact_text() : entry.to_text(),
                               flag.source, flag.callbacks});
  }
  unclaimed_ = registry.unclaimed;
  environment_prefix_ = registry.environment_prefix;
}

// Writes through the parsers directly, past Apply's ranks, since a saved value may come from a
// lower source than the present one. Flags unregistered since the snapshot are not brought back.
void FlagSnapshot::Restore() const {
  Registry& registry = GetRegistry();
  std::vector<std::function<void()>> changed;
  {
    std::lock_guard lock(registry.mutex);
    auto saved = flags_.begin();
    for (auto& [name, flag] : registry.flags) {
      // Both lists are in name order, so one forward pass pairs them. With a and c saved and a, b
      // and c registered, b finds c waiting, does not match and gets its default; c then matches.
      while (saved != flags_.end() && saved->name < name) {
        ++saved;
      }
      const bool known = saved != flags_.end() && saved->name == name;
      FlagEntry& entry = flag.entry;
      const std::string& text = known ? saved->exact_text : entry.default_value;
      const std::string before = entry.to_exact_text ? entry.to_exact_text() : entry.to_text();
      if (before != text && entry.parse && entry.parse(text) && entry.on_change) {
        changed.push_back(entry.on_change);
      }
      flag.source = known ? saved->source : Source::kDefault;
      flag.callbacks = known ? saved->callbacks : std::vector<ChangeCallback>{};
    }
    // Values claimed by a flag registered since the snapshot become unclaimed again, so a later
    // registration can take them.
    registry.unclaimed = unclaimed_;
    registry.environment_prefix = environment_prefix_;
  }
  // Outside the lock, as for any change.
  for (const std::function<void()>& on_change : changed) {
    on_change();
  }
}

bool ParseBoolText(std::string_view text) {
  return text == "1" || text == "yes" || text == "true";
}

// strtod needs a terminated string, which a view does not promise, hence the copy. The end check
// refuses a partly read text such as "1.5x". "inf" and "nan" are read as numbers, which is why
// IsAllowed has to deal with NaN.
std::optional<double> ParseDoubleText(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> ParseIntegerText(std::string_view text, long long min, long long max) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && text[at] == '-') {
    negative = true;
    ++at;
  }
  const std::size_t digits_start = at;
  unsigned long long magnitude = 0;
  // 2^63 is one more than the largest long long and exactly the magnitude of the smallest, so it
  // is let through here and refused below only without a minus sign.
  constexpr unsigned long long kLimit = 1ULL << 63;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    magnitude = magnitude * 10 + static_cast<unsigned long long>(text[at] - '0');
    if (magnitude > kLimit) {
      return std::nullopt;
    }
    ++at;
  }
  if (at == digits_start) {
    return std::nullopt;
  }
  if (!negative && magnitude == kLimit) {
    return std::nullopt;
  }
  // Negating in unsigned arithmetic avoids signed overflow for 2^63. For "-5", 0 - 5 wraps to 2^64
  // - 5, which converts to -5.
  const long long value =
      negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  if (value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

std::string DoubleToText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// "inf" and "nan" are TOML's words too; a whole number stays a number ("1").
std::string ExactDoubleText(double value) {
  char text[64];
  // to_chars writes no terminator, so the string is built up to the end it returns. The shortest
  // form of a double fits the buffer easily.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace rex::cvar
