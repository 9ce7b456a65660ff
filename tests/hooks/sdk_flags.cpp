#include "sdk_flags.h"

#include <list>
#include <string>

#include "rex/cvar.h"

namespace dawn::test {
namespace {

template <typename T>
void EnsureFlag(const char* name, const char* category, T default_value) {
  if (rex::cvar::GetFlagInfo(name)) {
    return;
  }
  static std::list<rex::cvar::FlagStorage<T>> storages;  // live as long as the registry
  rex::cvar::FlagStorage<T>& storage = storages.emplace_back(default_value);
  rex::cvar::RegisterFlag(
      rex::cvar::MakeFlagEntry<T>(name, category, "test stand-in", storage, default_value));
}

}  // namespace

void EnsureSdkFlags() {
  EnsureFlag<std::string>("resolution", "Display", "");
  EnsureFlag<bool>("present_letterbox", "Display", true);
  EnsureFlag<bool>("present_use_actual_aspect", "Display", true);
  EnsureFlag<std::int32_t>("edram_tile_count", "GPU", 2048);
}

}  // namespace dawn::test
