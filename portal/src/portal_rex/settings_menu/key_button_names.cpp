/*
 * Turns the text of key and button flags into names a player can read, and into the legend lines
 * and key labels the settings menu draws. Lists are cut at commas, stripped of spaces and, for
 * buttons, cut again at plus signs; the resulting names are then looked up in the tables below.
 * Language and controller family are read from the menu's shared State() at each call, so a change
 * of either shows in the next text made.
 */
#include "portal_rex/settings_menu/key_button_names.h"

#include <algorithm>
#include <cctype>

#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/cvar.h"
#include "rex/ui/keys.h"

namespace brightkins::settings_menu {
namespace {

// LegendColour repeats these four from the start, so a fifth line has the first line's colour
// again.
constexpr ImU32 kLegendPalette[] = {0xff54c4f4, 0xffffc85a, 0xff82dc78, 0xffc878f0};

struct NamedText {
  std::string_view name;
  const char* en;
  const char* de;
};

// Names are compared exactly, capitals included. The two spellings of the backspace key lead to
// the same text.
constexpr NamedText kKeyNames[] = {
    {"Back", "Backspace", "Rücktaste"}, {"Backspace", "Backspace", "Rücktaste"},
    {"Space", "Space", "Leertaste"},    {"Return", "Enter", "Enter"},
    {"Escape", "Esc", "Esc"},           {"Delete", "Delete", "Entf"},
    {"Up", "Up", "Pfeil hoch"},         {"Down", "Down", "Pfeil runter"},
    {"Left", "Left", "Pfeil links"},    {"Right", "Right", "Pfeil rechts"},
    {"Control", "Ctrl", "Strg"},        {"Shift", "Shift", "Umschalt"},
};

constexpr NamedText kDpadNames[] = {
    {"up", "D-pad up", "Steuerkreuz hoch"},
    {"down", "D-pad down", "Steuerkreuz runter"},
    {"left", "D-pad left", "Steuerkreuz links"},
    {"right", "D-pad right", "Steuerkreuz rechts"},
};

// Indexed by controller family, 0 to 3, so the order must match the family numbers; the name field
// is not read.
constexpr NamedText kGuideNames[] = {
    {"", "Xbox button", "Xbox-Taste"},
    {"", "PS button", "PS-Taste"},
    {"", "Home button", "Home-Taste"},
    {"", "Guide button", "Guide-Taste"},
};

struct BindOfRow {
  std::string_view row_flag;
  const char* bind;
};

// Leads from the flag holding a row's controller buttons to the flag holding the keys for the same
// action. A button row missing here gets no line in the keyboard legend.
constexpr BindOfRow kBindsOfRows[] = {
    {"player_menu_buttons", "bind_player_menu"},
    {"settings_menu_buttons", "bind_settings_menu"},
    {"portal_item_off_buttons", "bind_portal_item_off"},
    {"portal_menu_open_buttons", "bind_portal_menu"},
};

const char* InLanguage(const NamedText& text) {
  return State().german ? text.de : text.en;
}

// The character a key position prints on a US keyboard; 0 for none. Stands in
// for the name the system's US layout gives the key's scan code.
char UsCharacterOfKey(rex::ui::VirtualKey code) {
  // The codes of digits and capital letters equal their ASCII characters: 0x41 is 'A'.
  if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A)) {
    return static_cast<char>(code);
  }
  switch (code) {
    case 0xBA:
      return ';';
    case 0xBB:
      return '=';
    case 0xBC:
      return ',';
    case 0xBD:
      return '-';
    case 0xBE:
      return '.';
    case 0xBF:
      return '/';
    case 0xC0:
      return '`';
    case 0xDB:
      return '[';
    case 0xDC:
      return '\\';
    case 0xDD:
      return ']';
    case 0xDE:
      return '\'';
    case 0xE2:
      return '\\';
    default:
      return 0;
  }
}

// Tries the guide button's name for the family, then the controller's own label, then the D-pad
// names. What is left is shown in capitals, "foo" as "FOO". The comparisons expect lower case,
// which ParseButtonEntries provides.
std::string ButtonText(std::string_view button) {
  const int family = State().controller_family;
  if (button == "guide" && family >= 0 && family <= 3) {
    return InLanguage(kGuideNames[family]);
  }
  if (const char* label = ButtonLabel(family, button, State().german)) {
    return label;
  }
  for (const NamedText& dpad : kDpadNames) {
    if (dpad.name == button) {
      return InLanguage(dpad);
    }
  }
  std::string upper(button);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

// Cuts at the separator, dropping empty pieces.
std::vector<std::string> Pieces(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further separator find gives npos, which the minimum turns into the end of the
    // text; start then passes the end and the loop stops.
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) {
      pieces.emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return pieces;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace

// "Space, ,Return" gives "Space" and "Return": a piece made of spaces alone is empty once they are
// removed and is dropped. Capitals are kept, as the key names need them.
std::vector<std::string> SplitKeyList(std::string_view keys) {
  std::vector<std::string> names;
  for (std::string& piece : Pieces(keys, ',')) {
    std::string name = WithoutSpaces(std::move(piece));
    if (!name.empty()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// A key that prints a character is shown as that character; others go through the name table, and
// a name found in neither is returned unchanged.
std::string KeyDisplayName(std::string_view key_name) {
  if (const char character = UsCharacterOfKey(rex::ui::ParseVirtualKey(key_name))) {
    return std::string(1, character);
  }
  for (const NamedText& key : kKeyNames) {
    if (key.name == key_name) {
      return InLanguage(key);
    }
  }
  return std::string(key_name);
}

// Commas separate alternatives, plus signs the buttons pressed together. "Hold_LB+RB, back" gives
// a held entry of lb and rb and a plain entry of back.
std::vector<ButtonEntry> ParseButtonEntries(std::string_view text) {
  std::vector<ButtonEntry> entries;
  for (std::string& piece : Pieces(text, ',')) {
    std::string entry_text = WithoutSpaces(std::move(piece));
    // Lowering the case comes first, so the prefix is recognised in any spelling.
    std::transform(entry_text.begin(), entry_text.end(), entry_text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ButtonEntry entry;
    if (entry_text.size() > 4 && entry_text.starts_with("hold_")) {
      entry.hold = true;
      entry_text.erase(0, 5);
    }
    entry.button_names = Pieces(entry_text, '+');
    // A lone "hold_" has no button left after the prefix is cut and is dropped.
    if (!entry.button_names.empty()) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

// A held entry of two buttons reads "hold LB + RB" in English, while German puts the word last:
// "LB + RB halten".
std::string ButtonEntryText(const ButtonEntry& entry) {
  std::string text;
  for (const std::string& button : entry.button_names) {
    if (!text.empty()) {
      text += " + ";
    }
    text += ButtonText(button);
  }
  if (!entry.hold) {
    return text;
  }
  return State().german ? text + " halten" : "hold " + text;
}

ImU32 LegendColour(std::size_t index) {
  return kLegendPalette[index % std::size(kLegendPalette)];
}

void AddBindLegend(std::vector<LegendLine>& legend, std::vector<KeyLabel>& key_labels,
                   const Setting& row) {
  const auto bind = std::find_if(std::begin(kBindsOfRows), std::end(kBindsOfRows),
                                 [&](const BindOfRow& b) { return b.row_flag == row.cvar; });
  if (bind == std::end(kBindsOfRows)) {
    return;
  }
  const bool german = State().german;
  LegendLine line;
  // Taken before the line is added, so its index in the legend picks the colour; the key labels
  // below share it, which ties keys to their line.
  line.colour = LegendColour(legend.size());
  line.text = (german && !row.de.empty() ? row.de : row.en) + ": ";
  const std::vector<std::string> keys = SplitKeyList(rex::cvar::GetFlagByName(bind->bind));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    line.text += (i > 0 ? " / " : "") + KeyCaption(keys[i], german);
    key_labels.push_back({KeyOfBinding(keys[i]), line.colour, ""});
  }
  // An action without keys still gets its line, so it can be seen as unassigned.
  if (keys.empty()) {
    line.text += german ? "keine Taste" : "no key";
  }
  legend.push_back(std::move(line));
}

}  // namespace brightkins::settings_menu
