// The flags' sources the program is started with: the command line and the
// environment.

#include <algorithm>
#include <cstdlib>

#include "rex/cvar.h"
#include "rex/cvar_registry.h"

namespace rex::cvar {
namespace {

// Settles whether the argument after a bare bool flag belongs to it. The negative texts are listed
// so that "--name no" hands "no" to the flag instead of setting it to true.
bool LooksLikeBoolText(std::string_view text) {
  static constexpr std::string_view kTexts[] = {"1", "0", "true", "false", "yes", "no"};
  return std::find(std::begin(kTexts), std::end(kTexts), text) != std::end(kTexts);
}

// Only a refusal is a problem to report: an outranked value means the program itself has already
// set the flag, and that value stands.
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

}  // namespace

// A registered flag's type decides whether it takes the next argument. A flag given twice ends
// with the later accepted value, as Apply lets an equal source through.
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
    // Without '=' the position is npos and the name is the whole body. The first '=' splits, so
    // "--a=b=c" gives a the value "b=c".
    const std::string_view name = body.substr(0, equals);
    const std::optional<FlagType> type = TypeOfFlag(name);
    if (!type) {
      // Kept for a flag that registers later; a bare name is taken as "true".
      if (equals != std::string_view::npos) {
        KeepUnclaimed(name, body.substr(equals + 1), Source::kCommandLine);
      } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
        // With no type to go by, the next argument counts as the value unless it starts with "--",
        // so "-5" is kept as a value and the loop skips it.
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
    // Stored before the loop, so a flag registered while it runs looks up its own variable. The
    // lock ends first because ListFlags and Apply take it themselves.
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

}  // namespace rex::cvar
