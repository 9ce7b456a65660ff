// The language choice at start and the menus' language.
#include "language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "log_capture.h"
#include "portal_rex/menu_look/menu_language.h"
#include "rex/cvar.h"

namespace {

void UseLocale(const char* lang) {
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", lang, 1);
}

TEST(ApplyLanguageSetting, TurnsTheChoiceIntoTheGamesLanguageId) {
  const struct {
    const char* language;
    const char* locale;
    const char* user_language;
    const char* line;
  } cases[] = {
      {"auto", "de_DE.UTF-8", "3", "info Language: german (id 3)"},
      {"AUTO", "es_ES.UTF-8", "5", "info Language: spanish (id 5)"},
      {"Auto", "fr_CA", "4", "info Language: french (id 4)"},
      {"auto", "it_IT@euro", "6", "info Language: italian (id 6)"},
      {"auto", "pt_BR.UTF-8", "1", "info Language: english (id 1)"},
      {"auto", "ja_JP.UTF-8", "1", "info Language: english (id 1)"},
      {"auto", "C", "1", "info Language: english (id 1)"},
      {"German", "C", "3", "info Language: german (id 3)"},
      {"GERMAN", "C", "3", "info Language: german (id 3)"},
      {"french", "de_DE", "4", "info Language: french (id 4)"},
      {"7", "C", "7", "info Language: raw id 7"},
      {"007", "C", "7", "info Language: raw id 7"},
      {"4294967295", "C", "4294967295", "info Language: raw id 4294967295"},
      {"4294967296", "C", "1",
       "warning Language: '4294967296' is not a known name or a number; using English"},
      {"-1", "C", "1", "warning Language: '-1' is not"},
      {"+3", "C", "1", "warning Language: '+3' is not"},
      {"3a", "C", "1", "warning Language: '3a' is not"},
      {" 3", "C", "1", "warning Language: ' 3' is not"},
      {"", "C", "1", "warning Language: '' is not"},
      {"Klingon", "C", "1", "warning Language: 'klingon' is not"},
  };
  for (const auto& c : cases) {
    UseLocale(c.locale);
    rex::cvar::SetFlagByName("user_language", "1");
    rex::cvar::SetFlagByName("language", c.language);
    dawn::test::LogCapture log;
    dawnrecomp::ApplyLanguageSetting();
    EXPECT_EQ(rex::cvar::GetFlagByName("user_language"), c.user_language) << c.language;
    EXPECT_TRUE(log.Has(c.line)) << c.language << "\n" << log.Text();
    EXPECT_EQ(log.Has("Language: auto, "), std::string(c.language) == "auto" ||
                                               std::string(c.language) == "AUTO" ||
                                               std::string(c.language) == "Auto");
  }
}

TEST(ApplyLanguageSetting, LocaleVariablesInTheirOrder) {
  rex::cvar::SetFlagByName("user_language", "1");
  setenv("LC_ALL", "fr_FR", 1);
  setenv("LC_MESSAGES", "de_DE", 1);
  setenv("LANG", "it_IT", 1);
  rex::cvar::SetFlagByName("language", "auto");
  dawn::test::LogCapture log;
  dawnrecomp::ApplyLanguageSetting();
  EXPECT_EQ(rex::cvar::GetFlagByName("user_language"), "4");
  EXPECT_TRUE(log.Has("info Language: auto, from the locale variable LC_ALL (fr_FR)"))
      << log.Text();
  rex::cvar::SetFlagByName("user_language", "1");
  setenv("LC_ALL", "", 1);
  dawnrecomp::ApplyLanguageSetting();
  EXPECT_EQ(rex::cvar::GetFlagByName("user_language"), "3");
  EXPECT_TRUE(log.Has("info Language: auto, from the locale variable LC_MESSAGES (de_DE)"))
      << log.Text();
  rex::cvar::SetFlagByName("user_language", "1");
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    unsetenv(variable);
  }
  dawnrecomp::ApplyLanguageSetting();
  EXPECT_EQ(rex::cvar::GetFlagByName("user_language"), "1");
  EXPECT_TRUE(log.Has("info Language: auto, no locale variable is set")) << log.Text();
}

// Windows language identifiers: only the primary language (low 10 bits) counts.
TEST(InterfaceLanguageName, ByThePrimaryLanguageOfTheIdentifier) {
  const struct {
    std::uint16_t language;
    const char* name;
  } cases[] = {
      {0x0407, "german"},  {0x0C07, "german"},  {0x0807, "german"},  {0x040A, "spanish"},
      {0x0C0A, "spanish"}, {0x040C, "french"},  {0x0410, "italian"}, {0x0409, "english"},
      {0x0416, "english"}, {0x0411, "english"}, {0x0000, "english"}, {0xFC07, "german"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dawnrecomp::InterfaceLanguageName(c.language), c.name) << std::hex << c.language;
  }
}

TEST(ApplyLanguageSetting, ADirectlySetUserLanguageWins) {
  rex::cvar::SetFlagByName("user_language", "5");
  rex::cvar::SetFlagByName("language", "not even valid");
  dawn::test::LogCapture log;
  dawnrecomp::ApplyLanguageSetting();
  EXPECT_EQ(rex::cvar::GetFlagByName("user_language"), "5");
  EXPECT_TRUE(log.Has("info Language: user_language already set directly (5); leaving it alone"));
}

TEST(IsGerman, FromEitherFlag) {
  const struct {
    const char* user_language;
    const char* language;
    bool german;
  } cases[] = {
      {"3", "english", true}, {"1", "german", true},  {"1", "German", false},
      {"30", "auto", false},  {"4", "french", false}, {"1", "auto", false},
  };
  for (const auto& c : cases) {
    rex::cvar::SetFlagByName("user_language", c.user_language);
    rex::cvar::SetFlagByName("language", c.language);
    EXPECT_EQ(brightkins::IsGerman(), c.german) << c.user_language << " " << c.language;
  }
}

}  // namespace
