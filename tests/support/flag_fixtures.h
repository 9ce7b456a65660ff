#pragma once

// Flags a test needs that the module under test only reads by name: registered
// here unless some linked module registers them already (header-only, for
// suites that link the platform layer).

#include <string>

#include "rex/cvar.h"

namespace dawn::test {

template <typename T>
void EnsureFlag(const char* name, const char* category, const T& default_value,
                rex::cvar::FlagOptions options = {}) {
  if (rex::cvar::GetFlagInfo(name)) {
    return;
  }
  // Lives as long as the registry that points at it.
  auto* storage = new rex::cvar::FlagStorage<T>(default_value);
  rex::cvar::RegisterFlag(
      rex::cvar::MakeFlagEntry<T>(name, category, "", *storage, default_value, std::move(options)));
}

}  // namespace dawn::test
