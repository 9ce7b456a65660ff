// The interface language Windows shows its user: the display language.
#include <windows.h>

#include <cstdint>

#include "language.h"
#include "rex/logging.h"

namespace dawnrecomp {

std::uint16_t UserInterfaceLanguage() {
  const LANGID language = GetUserDefaultUILanguage();
  REXLOG_INFO("core", "Language: auto, from the Windows display language");
  return language;
}

}  // namespace dawnrecomp
