#include "rex/cvar.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace rex::cvar {
namespace {

struct RegisteredFlag {
  FlagEntry entry;
  Source source = Source::kDefault;
  std::vector<ChangeCallback> callbacks;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, RegisteredFlag, std::less<>> flags;
  // Values the sources gave for names no flag had yet, by source; a flag
  // registered later (a key bind) takes them when it registers.
  std::map<std::string, std::map<Source, std::string>, std::less<>> unclaimed;
  std::optional<std::string> environment_prefix;
};

// Function-local, so flags registered during static initialisation of any
// translation unit find it constructed.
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

struct Change {
  std::string value;
  std::function<void()> on_change;
  std::vector<ChangeCallback> callbacks;
};

enum class Outcome { kTaken, kOutranked, kRefused, kUnknown };

// Applies a value from a source unless a source of higher precedence set the flag.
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

bool LooksLikeBoolText(std::string_view text) {
  static constexpr std::string_view kTexts[] = {"1", "0", "true", "false", "yes", "no"};
  return std::find(std::begin(kTexts), std::end(kTexts), text) != std::end(kTexts);
}

// "allowed: a, b" or "from 1 to 2"; empty where any value of the type goes.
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

void ApplyFromCommandLine(std::string_view name, std::string_view value, LoadReport& report) {
  if (Apply(name, value, Source::kCommandLine) != Outcome::kRefused) {
    return;
  }
  std::string problem =
      "flag --" + std::string(name) + " refused the value '" + std::string(value) + "'";
  const std::optional<FlagEntry> flag = GetFlagInfo(name);
  const std::string allowed = flag ? AllowedText(*flag) : std::string();
  if (!allowed.empty()) {
    problem += " (" + allowed + ")";
  }
  report.problems.push_back(std::move(problem));
}

// A string that is not UTF-8 is stored as the array of its byte values.
std::optional<std::string> ByteArrayText(const toml::array& bytes) {
  std::string text;
  for (const toml::node& element : bytes) {
    const auto* byte = element.as_integer();
    if (byte == nullptr || byte->get() < 0 || byte->get() > 0xFF) {
      return std::nullopt;
    }
    text.push_back(static_cast<char>(byte->get()));
  }
  return text;
}

// Well-formed UTF-8 as TOML takes it: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      point = (point << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string QuotedTomlString(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string StringToml(std::string_view value) {
  if (IsUtf8(value)) {
    return QuotedTomlString(value);
  }
  std::string out = "[";
  const char* separator = "";
  for (const char c : value) {
    out += separator + std::to_string(static_cast<unsigned char>(c));
    separator = ", ";
  }
  out.push_back(']');
  return out;
}

std::string IntegerToml(std::string_view value, long long min, long long max) {
  const std::optional<long long> number = ParseIntegerText(value, min, max);
  return number ? std::to_string(*number) : StringToml(value);
}

std::string DoubleToml(std::string_view value) {
  const std::optional<double> number = ParseDoubleText(value);
  if (!number) {
    return StringToml(value);
  }
  // "-0" would read back as the integer 0.
  return *number == 0 && std::signbit(*number) ? "-0.0" : ExactDoubleText(*number);
}

// A TOML value as the flag text it stands for.
std::optional<std::string> TomlValueText(const toml::node& node) {
  if (const auto* text = node.as_string()) {
    return text->get();
  }
  if (const auto* flag = node.as_boolean()) {
    return flag->get() ? "true" : "false";
  }
  if (const auto* integer = node.as_integer()) {
    return std::to_string(integer->get());
  }
  if (const auto* number = node.as_floating_point()) {
    return ExactDoubleText(number->get());
  }
  if (const auto* bytes = node.as_array()) {
    return ByteArrayText(*bytes);
  }
  return std::nullopt;
}

void ApplyTable(const toml::table& table, const std::string& file, LoadReport& report) {
  for (const auto& [key, node] : table) {
    if (const auto* section = node.as_table()) {
      ApplyTable(*section, file, report);
      continue;
    }
    const std::string name(key.str());
    const std::optional<std::string> text = TomlValueText(node);
    if (!IsKnown(name)) {
      if (text) {
        KeepUnclaimed(name, *text, Source::kSettingsFile);
      }
      continue;
    }
    if (!text || Apply(name, *text, Source::kSettingsFile) == Outcome::kRefused) {
      report.problems.push_back(file + ":" + std::to_string(node.source().begin.line) +
                                ": the value of " + name + " was refused");
    }
  }
}

// The file's text; none for a missing file (no problem) and for anything that
// is not a readable regular file, with the problem. Only regular files are
// opened, so a pipe named like the settings file cannot stall the start.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path,
                                            std::string& problem) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  if (error) {
    problem = "cannot be read (" + error.message() + ")";
    return std::nullopt;
  }
  if (std::filesystem::is_directory(status)) {
    problem = "is a folder, not a settings file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    problem = "is not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

FlagRegistrar::FlagRegistrar(FlagEntry entry) : name_(entry.name) {
  if (!RegisterFlag(std::move(entry))) {
    std::fprintf(stderr, "flag %s is registered twice\n", name_.c_str());
    std::abort();
  }
}

FlagRegistrar::~FlagRegistrar() {
  UnregisterFlag(name_);
}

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
    flags_.push_back(SavedFlag{name, entry.to_exact_text ? entry.to_exact_text() : entry.to_text(),
                               flag.source, flag.callbacks});
  }
  unclaimed_ = registry.unclaimed;
  environment_prefix_ = registry.environment_prefix;
}

void FlagSnapshot::Restore() const {
  Registry& registry = GetRegistry();
  std::vector<std::function<void()>> changed;
  {
    std::lock_guard lock(registry.mutex);
    auto saved = flags_.begin();
    for (auto& [name, flag] : registry.flags) {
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
    registry.unclaimed = unclaimed_;
    registry.environment_prefix = environment_prefix_;
  }
  // Outside the lock, as for any change.
  for (const std::function<void()>& on_change : changed) {
    on_change();
  }
}

LoadReport Init(int argc, const char* const* argv) {
  LoadReport report;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--") || arg.size() == 2) {
      report.problems.push_back("ignored argument '" + std::string(arg) + "'");
      continue;
    }
    const std::string_view body = arg.substr(2);
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const std::optional<FlagType> type = TypeOfFlag(name);
    if (!type) {
      // Kept for a flag that registers later; a bare name is taken as "true".
      if (equals != std::string_view::npos) {
        KeepUnclaimed(name, body.substr(equals + 1), Source::kCommandLine);
      } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
        KeepUnclaimed(name, argv[++i], Source::kCommandLine);
      } else {
        KeepUnclaimed(name, "true", Source::kCommandLine);
      }
      continue;
    }
    if (equals != std::string_view::npos) {
      ApplyFromCommandLine(name, body.substr(equals + 1), report);
    } else if (*type == FlagType::kBool) {
      // A bare bool flag is set; it takes a following value only if that is a bool text.
      if (i + 1 < argc && LooksLikeBoolText(argv[i + 1])) {
        ApplyFromCommandLine(name, argv[++i], report);
      } else {
        ApplyFromCommandLine(name, "true", report);
      }
    } else if (i + 1 < argc) {
      ApplyFromCommandLine(name, argv[++i], report);
    } else {
      report.problems.push_back("flag --" + std::string(name) + " needs a value");
    }
  }
  return report;
}

LoadReport ApplyEnvironment(std::string_view prefix) {
  LoadReport report;
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.environment_prefix = std::string(prefix);
  }
  for (const std::string& name : ListFlags()) {
    const std::string variable = EnvironmentVariable(prefix, name);
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && Apply(name, value, Source::kEnvironment) == Outcome::kRefused) {
      report.problems.push_back(variable + " refused the value '" + value + "'");
    }
  }
  return report;
}

LoadReport LoadConfig(const std::filesystem::path& path) {
  LoadReport report;
  std::string problem;
  const std::optional<std::string> text = ReadSettingsFile(path, problem);
  if (!text) {
    if (!problem.empty()) {
      report.problems.push_back("Settings: " + path.string() + " " + problem +
                                "; the settings are the defaults");
    }
    return report;
  }
  const std::string file = path.string();
  try {
    const toml::table table = toml::parse(*text, file);
    ApplyTable(table, file, report);
  } catch (const toml::parse_error& error) {
    report.problems.push_back("Settings: " + file + ":" +
                              std::to_string(error.source().begin.line) +
                              " does not parse: " + std::string(error.description()));
  }
  return report;
}

bool ParseBoolText(std::string_view text) {
  return text == "1" || text == "yes" || text == "true";
}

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
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string SettingValueToml(FlagType type, std::string_view value) {
  switch (type) {
    case FlagType::kBool:
      return ParseBoolText(value) ? "true" : "false";
    case FlagType::kInt32:
      return IntegerToml(value, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    case FlagType::kUInt32:
      return IntegerToml(value, 0, std::numeric_limits<std::uint32_t>::max());
    case FlagType::kInt64:
      return IntegerToml(value, std::numeric_limits<long long>::min(),
                         std::numeric_limits<long long>::max());
    case FlagType::kUInt64:
      return IntegerToml(value, 0, std::numeric_limits<long long>::max());
    case FlagType::kDouble:
      return DoubleToml(value);
    case FlagType::kString:
      break;
  }
  return StringToml(value);
}

}  // namespace rex::cvar
