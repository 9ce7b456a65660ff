// Keys and controller buttons as the settings menu names them, in both
// languages and each controller family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/settings_menu/key_button_names.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "rex/ui/keys.h"

namespace {

namespace menu = brightkins::settings_menu;
using menu::ButtonEntry;
using Names = std::vector<std::string>;

// Language and controller family live in one menu state shared by the whole process, so each test
// changes them through Speak and the destructor puts back English and family 0 for whatever test
// runs next.
class KeyButtonNames : public ::testing::Test {
 protected:
  ~KeyButtonNames() override {
    menu::State().german = false;
    menu::State().controller_family = 0;
    // The binds a test registers, and their flags with the test's empty
    // defaults, would outlive it and leave a later menu without its key.
    rex::ui::ReleaseBinds();
  }
  // Leaving out the family also resets it to 0, so Speak(false) after a test of another family
  // returns to the defaults of the fixture.
  void Speak(bool german, int family = 0) {
    menu::State().german = german;
    menu::State().controller_family = family;
  }
};

// Spaces go from inside a name as well as around it, so "Control + F4" stays one entry,
// "Control+F4"; only a comma separates entries, and a part that is empty once its spaces are gone
// gives none.
TEST_F(KeyButtonNames, SplitKeyListDropsSpacesAndEmptyNames) {
  EXPECT_EQ(menu::SplitKeyList("F4,,F10 "), (Names{"F4", "F10"}));
  EXPECT_EQ(menu::SplitKeyList("F4, F10"), (Names{"F4", "F10"}));
  EXPECT_EQ(menu::SplitKeyList("Control + F4"), (Names{"Control+F4"}));
  EXPECT_TRUE(menu::SplitKeyList("").empty());
  EXPECT_TRUE(menu::SplitKeyList(" , ,").empty());
}

// Every key the platform names reads back as itself, and shows as its US
// character, its menu name or its own name.
TEST_F(KeyButtonNames, EveryKeyOfTheKeyTableHasItsText) {
  int named = 0;
  // Codes run from 1 to 255; those without a name are skipped, not failed.
  for (int code = 1; code < 256; ++code) {
    const auto key = static_cast<rex::ui::VirtualKey>(code);
    const std::string name = rex::ui::VirtualKeyToString(key);
    if (name.empty()) {
      continue;
    }
    ++named;
    // The name must lead back to the same code, so two codes sharing one name would fail here for
    // at least one of them.
    EXPECT_EQ(rex::ui::ParseVirtualKey(name), key) << name;
    const std::string shown = menu::KeyDisplayName(name);
    // 0x30 to 0x39 and 0x41 to 0x5A are the ASCII codes of the digits and capital letters; the
    // other codes are punctuation keys. size() counts bytes, so each of these keys must show
    // exactly one single-byte character.
    const bool character_key = (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A) ||
                               (code >= 0xBA && code <= 0xC0) || (code >= 0xDB && code <= 0xDE) ||
                               code == 0xE2;
    if (character_key) {
      EXPECT_EQ(shown.size(), 1u) << name << " shows " << shown;
    } else {
      EXPECT_FALSE(shown.empty()) << name;
    }
  }
  // Guards the loop itself: if the key table returned empty names, every code would be skipped and
  // the checks above would pass without testing anything.
  EXPECT_GT(named, 90);
}

// "Back" and "Backspace" are two names for one key and must show the same text. Names match by
// exact case: "space" is not "Space", and like any unknown name it comes back unchanged instead of
// empty.
TEST_F(KeyButtonNames, KeyDisplayNameInBothLanguages) {
  const struct {
    const char* key;
    const char* en;
    const char* de;
  } cases[] = {
      {"A", "A", "A"},
      {"Semicolon", ";", ";"},
      {"Quote", "'", "'"},
      {"Oem102", "\\", "\\"},
      {"7", "7", "7"},
      {"Space", "Space", "Leertaste"},
      {"Back", "Backspace", "Rücktaste"},
      {"Backspace", "Backspace", "Rücktaste"},
      {"Return", "Enter", "Enter"},
      {"Escape", "Esc", "Esc"},
      {"Delete", "Delete", "Entf"},
      {"Up", "Up", "Pfeil hoch"},
      {"Right", "Right", "Pfeil rechts"},
      {"Control", "Ctrl", "Strg"},
      {"Shift", "Shift", "Umschalt"},
      {"F4", "F4", "F4"},
      {"space", "space", "space"},
      {"NoSuchKey", "NoSuchKey", "NoSuchKey"},
  };
  for (const auto& c : cases) {
    Speak(false);
    EXPECT_EQ(menu::KeyDisplayName(c.key), c.en) << c.key;
    Speak(true);
    EXPECT_EQ(menu::KeyDisplayName(c.key), c.de) << c.key;
  }
}

// "hold_" marks the whole entry, so " Hold_Back+Start" is one held chord of two buttons, with case
// and spaces evened out. Without the underscore "holdx" is a plain name. Names are not checked
// against real buttons here, so "nothing" passes, and "a++b" loses its empty part, whereas
// menu_input::ParseEntries rejects that text with a warning.
TEST_F(KeyButtonNames, ParseButtonEntriesReadsChordsAndHolds) {
  const struct {
    const char* text;
    std::vector<ButtonEntry> entries;
  } cases[] = {
      {"guide,back+start,hold_back",
       {{{"guide"}, false}, {{"back", "start"}, false}, {{"back"}, true}}},
      {" Hold_Back+Start", {{{"back", "start"}, true}}},
      {"hold_", {}},
      {",,,", {}},
      {"", {}},
      {"a++b, ,x", {{{"a", "b"}, false}, {{"x"}, false}}},
      {"holdx", {{{"holdx"}, false}}},
      {"hold_nothing", {{{"nothing"}, true}}},
  };
  for (const auto& c : cases) {
    const std::vector<ButtonEntry> parsed = menu::ParseButtonEntries(c.text);
    // Stops before the loop below can index past the end of the shorter list.
    ASSERT_EQ(parsed.size(), c.entries.size()) << c.text;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].button_names, c.entries[i].button_names) << c.text;
      EXPECT_EQ(parsed[i].hold, c.entries[i].hold) << c.text;
    }
  }
}

// The stored names do not depend on the controller; only the shown text does. So "a" reads Cross
// for family 1 but B for family 2. The hold word goes before the button in English and after it in
// German, and a name without a label, such as "turbo", is shown in capitals.
TEST_F(KeyButtonNames, CombinationTextsAsTheMenuShowsThem) {
  const struct {
    const char* text;
    int family;
    bool german;
    const char* shown;
  } cases[] = {
      {"back+start", 0, false, "Back + Start"},
      {"hold_back", 0, false, "hold Back"},
      {"hold_back", 0, true, "Back halten"},
      {"guide", 0, false, "Xbox button"},
      {"guide", 1, false, "PS button"},
      {"guide", 1, true, "PS-Taste"},
      {"guide", 2, false, "Home button"},
      {"guide", 3, true, "Guide-Taste"},
      {"a", 1, false, "Cross"},
      {"a", 1, true, "Kreuz"},
      {"a", 2, false, "B"},
      {"back+rb", 1, false, "Share + R1"},
      {"ls+rs", 2, false, "L3 + R3"},
      {"up+down", 0, true, "Steuerkreuz hoch + Steuerkreuz runter"},
      {"left", 0, false, "D-pad left"},
      {"hold_turbo", 0, false, "hold TURBO"},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, because neighbouring rows change language and family
    // independently.
    Speak(c.german, c.family);
    const std::vector<ButtonEntry> entries = menu::ParseButtonEntries(c.text);
    ASSERT_EQ(entries.size(), 1u) << c.text;
    EXPECT_EQ(menu::ButtonEntryText(entries[0]), c.shown) << c.text << " family " << c.family;
  }
}

TEST_F(KeyButtonNames, TheLegendNamesTheKeysOfEachMenu) {
  // The binds come first because their flags are set by name just below.
  for (const char* bind :
       {"bind_player_menu", "bind_settings_menu", "bind_portal_item_off", "bind_portal_menu"}) {
    rex::ui::RegisterBind(bind, "", "", [] {});
  }
  // One flag holding two bindings: the legend shows both in full, while the key labels take only
  // the key itself, F10 for Control+F10.
  rex::cvar::SetFlagByName("bind_settings_menu", "F4, Control+F10");
  rex::cvar::SetFlagByName("bind_player_menu", "Backspace");
  rex::cvar::SetFlagByName("bind_portal_menu", "");
  rex::cvar::SetFlagByName("bind_portal_item_off", "F5");
  brightkins::Setting settings =
      brightkins::ButtonSetting("settings_menu_buttons", "Settings", "Einstellungen", "", "", {});
  brightkins::Setting player =
      brightkins::ButtonSetting("player_menu_buttons", "Player menu", "", "", "", {});
  brightkins::Setting portal =
      brightkins::ButtonSetting("portal_menu_open_buttons", "Portal menu", "", "", "", {});
  // A setting that has no key bind of its own; AddBindLegend has to pass over it without adding a
  // line or a key.
  brightkins::Setting other = brightkins::FlagSetting("keyboard_player", "Keyboard", "", "", "");

  std::vector<menu::LegendLine> legend;
  std::vector<menu::KeyLabel> keys;
  // The language is read when a line is added, not when its setting is built, so the same portal
  // setting gives a German and then an English line.
  Speak(true);
  menu::AddBindLegend(legend, keys, settings);
  menu::AddBindLegend(legend, keys, other);
  menu::AddBindLegend(legend, keys, player);
  menu::AddBindLegend(legend, keys, portal);
  Speak(false);
  menu::AddBindLegend(legend, keys, portal);
  // Five calls, four lines: the keyboard_player setting adds none.
  ASSERT_EQ(legend.size(), 4u);
  EXPECT_EQ(legend[0].text, "Einstellungen: F4 / Control+F10");
  // The legend uses the short caption of KeyCaption, "Rück", not the "Rücktaste" that
  // KeyDisplayName gives.
  EXPECT_EQ(legend[1].text, "Player menu: Rück") << "no German label: the English one";
  EXPECT_EQ(legend[2].text, "Portal menu: keine Taste");
  EXPECT_EQ(legend[3].text, "Portal menu: no key");
  // A line's colour follows from its position in the legend, not from its setting, and the keys
  // named in a line share its colour.
  EXPECT_EQ(legend[0].colour, 0xff54c4f4u);
  EXPECT_EQ(legend[1].colour, 0xffffc85au);
  EXPECT_EQ(legend[3].colour, 0xffc878f0u);
  // Two keys from the settings line and one from the player line; the portal lines have an empty
  // flag and so mark no key.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, "F4");
  EXPECT_EQ(keys[1].key, "F10");
  EXPECT_EQ(keys[1].colour, 0xff54c4f4u);
  EXPECT_EQ(keys[2].key, "Backspace");
  EXPECT_TRUE(keys[2].label.empty());

  menu::AddBindLegend(legend, keys, settings);
  EXPECT_EQ(legend[4].colour, 0xff54c4f4u) << "the fifth line takes the first colour again";
}

// Needs no fixture, since language and family are passed as arguments. "Wireless Controller" alone
// is family 1 but with "Xbox" in front it is family 0, so the longer name must not be caught by
// the shorter match. Unknown and empty names fall to family 3.
TEST(ControllerLabels, FamiliesAndTheirButtonNames) {
  const struct {
    const char* name;
    int family;
  } families[] = {
      {"Xbox Wireless Controller", 0},
      {"XInput Controller #1", 0},
      {"PS4 Controller", 1},
      {"Sony DualSense", 1},
      {"Wireless Controller", 1},
      {"Nintendo Switch Pro", 2},
      {"Joy-Con (L)", 2},
      {"Generic USB Pad", 3},
      {"", 3},
  };
  for (const auto& c : families) {
    EXPECT_EQ(brightkins::ControllerFamily(c.name), c.family) << c.name;
  }
  EXPECT_STREQ(brightkins::ButtonLabel(1, "y", true), "Dreieck");
  EXPECT_STREQ(brightkins::ButtonLabel(2, "start", false), "+");
  EXPECT_STREQ(brightkins::ButtonLabel(3, "guide", false), "Guide");
  // A null pointer, not an empty string, means there is no label: here for a family beyond 3, and
  // below for a D-pad direction, which ButtonEntryText words by itself.
  EXPECT_EQ(brightkins::ButtonLabel(4, "a", false), nullptr);
  EXPECT_EQ(brightkins::ButtonLabel(0, "up", false), nullptr);
  EXPECT_EQ(brightkins::KeyCaption("Backspace", true), "Rück");
  EXPECT_EQ(brightkins::KeyCaption("F4", true), "F4");
  EXPECT_EQ(brightkins::KeyOfBinding("Control+F4"), "F4");
  EXPECT_EQ(brightkins::KeyOfBinding("F4"), "F4");
}

}  // namespace
