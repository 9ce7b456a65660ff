// Every row the settings menu shows, walked page by page in both languages,
// against the flags the program itself defines (this suite links the whole
// program's libraries, so no flag is registered here): each row's flag
// exists, takes every value the row offers, and a row's enabled_by names an
// on/off flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu.h"
#include "rex/cvar.h"
#include "settings_pages.h"
#include "temp_dir.h"

namespace {

using brightkins::Setting;
using brightkins::SettingsPage;

// The flag takes the text: its allowed values hold it, or setting it works
// (the earlier value is put back).
bool Accepts(const rex::cvar::FlagEntry& flag, const std::string& value) {
  if (!flag.allowed_values.empty()) {
    return std::find(flag.allowed_values.begin(), flag.allowed_values.end(), value) !=
           flag.allowed_values.end();
  }
  if (flag.type == rex::cvar::FlagType::kBool) {
    return value == "true" || value == "false";
  }
  const std::string before = flag.to_exact_text();
  const bool taken = rex::cvar::SetFlagByName(flag.name, value);
  rex::cvar::SetFlagByName(flag.name, before);
  return taken;
}

void ExpectFlagTakes(const std::string& where, const std::string& name,
                     const std::vector<std::string>& values) {
  const auto flag = rex::cvar::GetFlagInfo(name);
  ASSERT_TRUE(flag) << where << ": no flag " << name;
  for (const std::string& value : values) {
    EXPECT_TRUE(Accepts(*flag, value))
        << where << ": " << name << " does not take '" << value << "'";
  }
}

class SettingsRowsFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    brightkins::RegisterSettingsMenu(nullptr, nullptr, dawnrecomp::BuildSettingsPages([] {}),
                                     dir_ / "dawnrecomp.toml");
  }
  void TearDown() override { brightkins::settings_menu::State().german = false; }

  dawn::test::TempDir dir_;
};

TEST_F(SettingsRowsFlagsTest, EveryRowOfEveryPageIsBackedByADeclaredFlag) {
  const std::vector<SettingsPage>& pages = brightkins::settings_menu::State().pages;
  ASSERT_GE(pages.size(), 8u) << "the application's pages and the menu's Keyboard and Controller";
  for (const bool german : {false, true}) {
    brightkins::settings_menu::State().german = german;
    for (const SettingsPage& page : pages) {
      const std::string page_title = german ? page.de : page.en;
      EXPECT_FALSE(page_title.empty()) << page.en;
      for (const Setting& row : page.settings) {
        const std::string label = german ? row.de : row.en;
        const std::string where = page.en + " / " + row.en + (german ? " (German)" : "");
        EXPECT_FALSE(label.empty() || (german ? row.help_de : row.help_en).empty()) << where;
        if (!row.cvar.empty()) {
          std::vector<std::string> values;
          for (const auto& option : row.options) {
            values.push_back(option.value);
            EXPECT_FALSE((german ? option.de : option.en).empty()) << where << " " << option.value;
          }
          ExpectFlagTakes(where, row.cvar, values);
        }
        if (row.preset) {
          for (const auto& option : row.options) {
            for (const auto& [name, value] : row.preset(option.value)) {
              ExpectFlagTakes(where + " preset " + option.value, name, {value});
            }
          }
        }
        if (!row.enabled_by.empty()) {
          const auto flag = rex::cvar::GetFlagInfo(row.enabled_by);
          EXPECT_TRUE(flag && flag->type == rex::cvar::FlagType::kBool)
              << where << ": enabled_by " << row.enabled_by << " is not an on/off flag";
        }
        EXPECT_FALSE(row.cvar.empty() && !row.action && !row.buttons && !row.preset)
            << where << ": a row with nothing behind it";
      }
    }
  }
}

}  // namespace
