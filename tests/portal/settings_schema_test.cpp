// The settings schema document, the graphics defaults and the texture pack switch.
#include "portal_rex/settings/settings_schema.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "flag_fixtures.h"
#include "log_capture.h"
#include "rex/cvar.h"
#include "temp_dir.h"

namespace {

using brightkins::Setting;
using brightkins::SettingsPage;
using brightkins::SettingsSchemaJson;

// Registers one flag for each type the expected documents name: bool, string and int (a
// std::int32_t). Their categories differ too, so a row that took the data of another flag would
// show.
class SettingsSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<bool>("test_schema_bool", "Graphics", true);
    rex::cvar::FlagOptions start_only;
    // This lifecycle is what the document reports as "restart": true for test_schema_start; the
    // other two flags, registered without options, give false.
    start_only.lifecycle = rex::cvar::Lifecycle::kStartOnly;
    dawn::test::EnsureFlag<std::string>("test_schema_start", "Core", "a", start_only);
    dawn::test::EnsureFlag<std::int32_t>("test_schema_number", "Portal", 2);
  }
};

// Builds a row tied to a flag by name only. Type, category, default and value in the document
// therefore come from the flag registry, and a name that is not registered makes the row
// disappear.
Setting Row(const char* cvar, const char* en = "label") {
  Setting row;
  row.cvar = cvar;
  row.en = en;
  row.de = "Beschriftung";
  return row;
}

// A row with an action but no flag. It has nothing to write into the schema, so a page holding
// just such rows counts as empty.
Setting ActionOnly() {
  Setting row;
  row.en = "Quit";
  row.action = [] {};
  return row;
}

TEST_F(SettingsSchemaTest, WritesRowsOfKnownFlagsAndLeavesEmptyPagesOut) {
  // Moves the flag off its default so that "default" (true) and "value" (false) differ in the
  // document and cannot be swapped unnoticed.
  rex::cvar::SetFlagByName("test_schema_bool", "false");
  Setting buttons = Row("test_schema_number");
  buttons.buttons = true;
  buttons.enabled_by = "test_schema_bool";
  buttons.options = {{"", "Off", "Aus"}, {"2", "Two", "Zwei"}};
  // First has three rows and keeps two, since no_such_flag is dropped. Actions has an action row
  // and an unknown flag, keeps none, and so vanishes with its title. Last shows that the pages
  // after a dropped one still follow, with the separators right.
  const std::vector<SettingsPage> pages = {
      {"First", "Erste", {Row("test_schema_bool"), Row("no_such_flag"), buttons}},
      {"Actions", "Aktionen", {ActionOnly(), Row("no_such_flag")}},
      {"Last", "Letzte", {Row("test_schema_start")}},
  };
  const std::string document = SettingsSchemaJson(pages, "/home/u/dawnrecomp.toml");
  // Compared as one string, which fixes the order of the members, the spacing and the final
  // newline as well as the values.
  EXPECT_EQ(document,
            R"({"version": 1, "config_file": "/home/u/dawnrecomp.toml", "pages": [)"
            R"({"en": "First", "de": "Erste", "settings": [)"
            R"({"cvar": "test_schema_bool", "en": "label", "de": "Beschriftung", "help_en": "", )"
            R"("help_de": "", "type": "bool", "category": "Graphics", "default": "true", )"
            R"("value": "false", "restart": false, "buttons": false, "enabled_by": "", )"
            R"("options": []}, )"
            R"({"cvar": "test_schema_number", "en": "label", "de": "Beschriftung", )"
            R"("help_en": "", "help_de": "", "type": "int", "category": "Portal", )"
            R"("default": "2", "value": "2", "restart": false, "buttons": true, )"
            R"("enabled_by": "test_schema_bool", "options": [{"value": "", "en": "Off", )"
            R"("de": "Aus"}, {"value": "2", "en": "Two", "de": "Zwei"}]}]}, )"
            R"({"en": "Last", "de": "Letzte", "settings": [)"
            R"({"cvar": "test_schema_start", "en": "label", "de": "Beschriftung", )"
            R"("help_en": "", "help_de": "", "type": "string", "category": "Core", )"
            R"("default": "a", "value": "a", "restart": true, "buttons": false, )"
            R"("enabled_by": "", "options": []}]}]})"
            "\n");
}

TEST_F(SettingsSchemaTest, PresetRowListsThePairsOfEachOption) {
  Setting preset;
  preset.en = "Preset";
  preset.options = {{"low", "Low", "Niedrig"}, {"high", "High", "Hoch"}};
  // A preset row has no flag of its own to read, so this callback supplies the "current" member.
  preset.current = [] { return std::string("high"); };
  // Called with an option's value to get the flags that option sets: "high" gives
  // test_schema_number 3, "low" gives 1. The document spells out the pairs of both options under
  // "presets", keyed by the option's value.
  preset.preset = [](const std::string& value) {
    return brightkins::PresetPairs{{"test_schema_number", value == "high" ? "3" : "1"},
                                   {"no_such_flag", "x"}};
  };
  // With no flag whose lifecycle could decide it, the row's own restart field is what reaches the
  // document.
  preset.restart = true;
  const auto json = nlohmann::json::parse(SettingsSchemaJson({{"P", "P", {preset}}}, "f"));
  const auto& row = json["pages"][0]["settings"][0];
  EXPECT_EQ(row["preset"], true);
  EXPECT_FALSE(row.contains("cvar"));
  EXPECT_EQ(row["current"], "high");
  EXPECT_EQ(row["restart"], true);
  // Each pair grows to four entries: flag, value, category, type. The known flag brings "Portal"
  // and "int"; the unknown one is kept here, unlike in a normal row, with an empty category and
  // the type "string".
  EXPECT_EQ(
      row["presets"]["high"],
      nlohmann::json::parse(
          R"([["test_schema_number", "3", "Portal", "int"], ["no_such_flag", "x", "", "string"]])"));
  EXPECT_EQ(row["presets"]["low"][0][1], "1");
}

TEST_F(SettingsSchemaTest, TextsAreEscapedAndMadeValidUtf8) {
  Setting row = Row("test_schema_bool", "Größe \"x\"\n\x01");
  // \xff can occur nowhere in UTF-8. It must come out as U+FFFD, the bytes EF BF BD, with the text
  // on both sides untouched.
  row.help_en = "bad \xff byte";
  const std::string document = SettingsSchemaJson({{"P", "P", {row}}}, "C:\\Games\\dawn.toml");
  EXPECT_NE(document.find(R"("config_file": "C:\\Games\\dawn.toml")"), std::string::npos);
  // Searched in the raw document, since parsing would undo the escapes: the quotes, the newline
  // and the byte 01 are escaped while the umlaut and ß stay as they are.
  EXPECT_NE(document.find(R"("en": "Größe \"x\"\n\u0001")"), std::string::npos) << document;
  // parse throws on malformed JSON and on invalid UTF-8, so getting past this line already proves
  // the document well formed.
  const auto json = nlohmann::json::parse(document);
  EXPECT_EQ(json["pages"][0]["settings"][0]["help_en"], "bad \xEF\xBF\xBD byte");
}

TEST_F(SettingsSchemaTest, EachByteOfATextIsWrittenAsTheLauncherReadsIt) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"\t\n\r", R"(\t\n\r)"},     {"\"\\", R"(\"\\)"},
      {"\b\f", R"(\u0008\u000c)"}, {std::string("\0\x1f", 2), R"(\u0000\u001f)"},
      {"\x7f/ ü", "\x7f/ ü"},
  };
  for (const Case& c : cases) {
    Setting row = Row("test_schema_bool");
    row.en = c.text;
    const std::string document = SettingsSchemaJson({{"P", "P", {row}}}, "f");
    // Includes the closing quote and the comma, so that a text with something extra at its end
    // does not match.
    const std::string member = "\"en\": \"" + c.written + "\", ";
    EXPECT_NE(document.find(member), std::string::npos) << member << " in " << document;
  }
}

TEST_F(SettingsSchemaTest, NoPagesGiveAnEmptyList) {
  EXPECT_EQ(SettingsSchemaJson({}, "f"),
            "{\"version\": 1, \"config_file\": \"f\", \"pages\": []}\n");
}

TEST(HdTextures, FlagTextsAndRequestQuery) {
  const struct {
    const char* text;
    // The setter accepts all five texts, yet only "yes" and "1" read back as true; "on" and the
    // upper-case "TRUE" give false.
    const char* value;
  } cases[] = {{"yes", "true"}, {"on", "false"}, {"0", "false"}, {"TRUE", "false"}, {"1", "true"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("hd_textures", c.text));
    EXPECT_EQ(rex::cvar::GetFlagByName("hd_textures"), c.value) << c.text;
  }
  EXPECT_FALSE(brightkins::IsSettingsSchemaRequested());
  // A single space is enough to count as a request: what matters is that the flag is not empty,
  // not that it names something.
  rex::cvar::SetFlagByName("settings_schema", " ");
  EXPECT_TRUE(brightkins::IsSettingsSchemaRequested());
}

TEST(GraphicsDefaults, AnisotropicFilteringUnlessASourceSetIt) {
  dawn::test::EnsureFlag<std::int32_t>("anisotropic_override", "GPU", -1);
  brightkins::ApplyGraphicsDefaults();
  EXPECT_EQ(rex::cvar::GetFlagByName("anisotropic_override"), "5");
  // Puts the flag back to the very number it had by default, but now set by a source. The second
  // call must leave it, which a comparison with the default value could not achieve.
  rex::cvar::SetFlagByName("anisotropic_override", "-1");
  brightkins::ApplyGraphicsDefaults();
  EXPECT_EQ(rex::cvar::GetFlagByName("anisotropic_override"), "-1") << "set by the program";
}

TEST(GraphicsDefaults, AValueFromTheSettingsFileIsKeptEvenAtItsDefault) {
  dawn::test::EnsureFlag<std::int32_t>("anisotropic_override", "GPU", -1);
  dawn::test::TempDir dir;
  dawn::test::WriteFileBytes(dir / "s.toml", "[GPU]\nanisotropic_override = -1\n");
  // The file stores the default number itself, so only the record that a file set the flag can
  // keep ApplyGraphicsDefaults from changing it to 5.
  rex::cvar::LoadConfig(dir / "s.toml");
  brightkins::ApplyGraphicsDefaults();
  EXPECT_EQ(rex::cvar::GetFlagByName("anisotropic_override"), "-1");
}

TEST(GraphicsDefaults, AnUnknownFlagIsReported) {
  // The warning appears only while the flag is not registered, so a binary that already has it
  // cannot run this case.
  if (rex::cvar::GetFlagInfo("anisotropic_override")) {
    GTEST_SKIP() << "the GPU plugin's flag is linked in";
  }
  dawn::test::LogCapture log;
  brightkins::ApplyGraphicsDefaults();
  EXPECT_TRUE(log.Has("warning Could not set anisotropic_override to 16x"));
}

class TexturePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<std::string>("texture_replace_dir", "GPU", "");
    std::filesystem::create_directories(pack_);
  }
  // dir_ has to stay first: members are initialized in the order of their declaration, and both
  // paths below are built from it.
  dawn::test::TempDir dir_;
  std::filesystem::path user_data_ = dir_ / "Brightkins" / "Dawnrise";
  std::filesystem::path pack_ = dir_ / "Brightkins" / "Textures" / "Dawnrise";
  dawn::test::LogCapture log_;
};

TEST_F(TexturePackTest, PackUsedWhenOn) {
  brightkins::UseTexturePack(user_data_, "Dawnrise");
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_replace_dir"), pack_.string());
  EXPECT_TRUE(log_.Has("info HD textures from " + pack_.string()));
}

// The pack is looked for from the parent of the user data folder. For Brightkins/Dawnrise that
// parent is already the family folder; for dir_/elsewhere it is dir_, so Brightkins is added
// before Textures/Dawnrise. Both lead to the same pack_.
TEST_F(TexturePackTest, OtherUserDataFolderLooksInTheFamilyFolderBesideIt) {
  brightkins::UseTexturePack(dir_ / "elsewhere", "Dawnrise");
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_replace_dir"), pack_.string());
}

TEST_F(TexturePackTest, OffLeavesTheGamesOwn) {
  // The pack folder does exist here, so it is the switch alone that keeps texture_replace_dir
  // empty, and the log says which folder was passed over.
  rex::cvar::SetFlagByName("hd_textures", "false");
  brightkins::UseTexturePack(user_data_, "Dawnrise");
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_replace_dir"), "");
  EXPECT_TRUE(log_.Has("info HD textures off (hd_textures = false): the game's own, not " +
                       pack_.string()));
}

TEST_F(TexturePackTest, UsersFolderKept) {
  // A folder already in the flag wins over the pack, even though the pack exists and would
  // otherwise be used.
  rex::cvar::SetFlagByName("texture_replace_dir", "/mine");
  brightkins::UseTexturePack(user_data_, "Dawnrise");
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_replace_dir"), "/mine");
}

TEST_F(TexturePackTest, NoPackOrAFileInsteadDoesNothing) {
  // remove deletes the folder because it is empty, which also frees the path for the plain file
  // written below. The first call then meets no pack and the second a file in its place; neither
  // may set the flag or log a line about HD textures.
  std::filesystem::remove(pack_);
  brightkins::UseTexturePack(user_data_, "Dawnrise");
  dawn::test::WriteFileBytes(pack_, "not a folder");
  brightkins::UseTexturePack(user_data_, "Dawnrise");
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_replace_dir"), "");
  EXPECT_FALSE(log_.Has("HD textures"));
}

}  // namespace
