/*
 * Turns the text flag language into the numeric id in user_language. The order of the attempts
 * matters: an id set directly wins, "auto" is replaced by the name of the interface language, the
 * name is looked up, then the text is read as a number, and English is the last resort. The two
 * tables join through the names, from Windows primary language to name and from name to console
 * id.
 */
#include "language.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, language, "auto", "Game",
                "Game text/voice language: auto (the Windows display language if it is one of the "
                "following, else English), english, french, german, spanish, italian. A raw Xbox "
                "360 language ID (a number) also works, for languages the disc supports that "
                "aren't confirmed here yet.");
REX_DECLARE_FLAG(std::uint32_t, user_language);

namespace dawnrecomp {
namespace {

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kLanguageIds = {{
    {"english", 1},
    {"german", 3},
    {"french", 4},
    {"spanish", 5},
    {"italian", 6},
}};

// Primary language identifiers of interface languages, as Windows numbers them.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 4> kInterfaceLanguages = {{
    {0x07, "german"},
    {0x0A, "spanish"},
    {0x0C, "french"},
    {0x10, "italian"},
}};

std::optional<std::uint32_t> RawLanguageId(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap: 4294967295 passes, 4294967296 is
    // refused.
    if (value > 0xFFFFFFFFu) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string_view InterfaceLanguageName(std::uint16_t language) {
  // Drops the regional bits: 0x0C07, German for Austria, becomes 0x07.
  const std::uint16_t primary = language & 0x3FF;
  for (const auto& [id, name] : kInterfaceLanguages) {
    if (id == primary) {
      return name;
    }
  }
  return "english";
}

std::optional<std::uint32_t> LanguageId(std::string_view name) {
  for (const auto& [known, id] : kLanguageIds) {
    if (name == known) {
      return id;
    }
  }
  return std::nullopt;
}

void ApplyLanguageSetting() {
  if (rex::cvar::HasNonDefaultValue("user_language")) {
    REXLOG_INFO("core", "Language: user_language already set directly ({}); leaving it alone",
                FLAGS_user_language.Get());
    return;
  }
  std::string choice = FLAGS_language.Get();
  // Lets "German" match the lower-case table; only ASCII letters change.
  for (char& c : choice) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (choice == "auto") {
    // Each name this can return is in kLanguageIds, so "auto" never gets as far as the number or
    // the warning.
    choice = InterfaceLanguageName(UserInterfaceLanguage());
  }
  if (const std::optional<std::uint32_t> id = LanguageId(choice)) {
    FLAGS_user_language.Set(*id);
    REXLOG_INFO("core", "Language: {} (id {})", choice, *id);
    return;
  }
  if (const std::optional<std::uint32_t> raw = RawLanguageId(choice)) {
    FLAGS_user_language.Set(*raw);
    REXLOG_INFO("core", "Language: raw id {}", *raw);
    return;
  }
  REXLOG_WARN("core", "Language: '{}' is not a known name or a number; using English", choice);
  FLAGS_user_language.Set(1);
}

}  // namespace dawnrecomp
