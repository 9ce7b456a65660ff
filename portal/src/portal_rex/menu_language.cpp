/*
 * Reports German when either of two language flags says so, compared exactly.
 */
#include "portal_rex/menu_language.h"

#include "rex/cvar.h"

namespace brightkins {

bool IsGerman() {
  return rex::cvar::GetFlagByName("user_language") == "3" ||
         rex::cvar::GetFlagByName("language") == "german";
}

}  // namespace brightkins
