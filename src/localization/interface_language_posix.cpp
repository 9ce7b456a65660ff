// The interface language from the locale variables, where no display language
// can be asked.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "language.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 5> kLocaleLanguages = {{
    {"de", 0x07},
    {"en", 0x09},
    {"es", 0x0A},
    {"fr", 0x0C},
    {"it", 0x10},
}};

// The first locale variable set, in their order of precedence, with its value.
struct LocaleSource {
  const char* variable = nullptr;
  std::string_view value;
};

LocaleSource InterfaceLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return {variable, value};
    }
  }
  return {};
}

// The primary language of a locale ("de_DE.UTF-8" gives German); 0 when unknown.
std::uint16_t LocaleLanguage(std::string_view locale) {
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
  for (const auto& [name, id] : kLocaleLanguages) {
    if (code == name) {
      return id;
    }
  }
  return 0;
}

}  // namespace

std::uint16_t UserInterfaceLanguage() {
  const LocaleSource source = InterfaceLocale();
  if (source.variable == nullptr) {
    REXLOG_INFO("core", "Language: auto, no locale variable is set");
    return 0;
  }
  REXLOG_INFO("core", "Language: auto, from the locale variable {} ({})", source.variable,
              source.value);
  return LocaleLanguage(source.value);
}

}  // namespace dawnrecomp
