#pragma once

// What the flag registry shares with the readers of its sources (the command
// line and the environment, the settings file): the registry itself and the one
// way a source's value reaches a flag. For the flags' own sources only.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rex/cvar.h"

namespace rex::cvar {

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
Registry& GetRegistry();

// Keeps a value a source gave for a name no flag has yet.
void KeepUnclaimed(std::string_view name, std::string_view value, Source source);

// The environment variable of a flag: the prefix and the name in capitals.
std::string EnvironmentVariable(std::string_view prefix, std::string_view name);

enum class Outcome { kTaken, kOutranked, kRefused, kUnknown };

// Applies a value from a source unless a source of higher precedence set the flag.
Outcome Apply(std::string_view name, std::string_view value, Source source);

bool IsKnown(std::string_view name);
std::optional<FlagType> TypeOfFlag(std::string_view name);

// "allowed: a, b" or "from 1 to 2"; empty where any value of the type goes.
std::string AllowedText(const FlagEntry& flag);

}  // namespace rex::cvar
