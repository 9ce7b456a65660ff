#include "portal_rex/menu_look/menu_language.h"

#include <cstdint>

#include "rex/cvar.h"

REX_DECLARE_FLAG(std::uint32_t, user_language);

namespace brightkins {
namespace {

// German's Xbox 360 language id. The program's language table sits above this
// library, and so does its flag language, which is therefore read by name.
constexpr std::uint32_t kGermanLanguageId = 3;

}  // namespace

bool IsGerman() {
  return FLAGS_user_language.Get() == kGermanLanguageId ||
         rex::cvar::GetFlagByName("language") == "german";
}

}  // namespace brightkins
