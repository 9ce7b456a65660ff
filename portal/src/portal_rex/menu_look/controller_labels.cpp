/*
 * Looks up display text in small constant tables, each scanned from the top until the first match.
 * The number ControllerFamily returns selects the column that ButtonLabel reads. Failed lookups
 * differ: an unknown device becomes family 3, an unknown button gives null, and an unknown key
 * keeps its own name.
 */
#include "portal_rex/menu_look/controller_labels.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace brightkins {
namespace {

// The words must be lower case, because the device name is lowered before the search. A family may
// have several rows.
struct FamilyWords {
  int family;
  std::array<std::string_view, 4> words;
};

// Tested in this order: a name with both "xbox" and "wireless controller" is Xbox.
constexpr FamilyWords kFamilyWords[] = {
    {0, {"xbox", "xinput", "x-box", ""}},
    {1, {"ps3", "ps4", "ps5", ""}},
    {1, {"playstation", "dualshock", "dualsense", "wireless controller"}},
    {2, {"nintendo", "switch", "pro controller", "joy-con"}},
};

// The labels are literals, so callers may keep the pointers. Nintendo's letters are swapped: the
// button "a" is printed "B" there, and "x" is printed "Y".
struct ButtonLabelRow {
  std::string_view button;
  const char* xbox;
  const char* playstation_en;
  const char* playstation_de;
  const char* nintendo;
  const char* other;
};

constexpr ButtonLabelRow kButtonLabels[] = {
    {"a", "A", "Cross", "Kreuz", "B", "A"},
    {"b", "B", "Circle", "Kreis", "A", "B"},
    {"x", "X", "Square", "Quadrat", "Y", "X"},
    {"y", "Y", "Triangle", "Dreieck", "X", "Y"},
    {"lb", "LB", "L1", "L1", "L", "LB"},
    {"rb", "RB", "R1", "R1", "R", "RB"},
    {"lt", "LT", "L2", "L2", "ZL", "LT"},
    {"rt", "RT", "R2", "R2", "ZR", "RT"},
    {"ls", "L3", "L3", "L3", "L3", "L3"},
    {"rs", "R3", "R3", "R3", "R3", "R3"},
    {"back", "Back", "Share", "Share", "-", "Back"},
    {"start", "Start", "Options", "Options", "+", "Start"},
    {"guide", "Xbox", "PS", "PS", "Home", "Guide"},
};

struct KeyCaptionRow {
  std::string_view name;
  const char* us;
  const char* german;
};

constexpr KeyCaptionRow kKeyCaptions[] = {
    {"Escape", "Esc", "Esc"},     {"Backspace", "Bksp", "Rück"}, {"Tab", "Tab", "Tab"},
    {"CapsLock", "Caps", "Caps"}, {"Return", "Enter", "Enter"},  {"Shift", "Shift", "Shift"},
    {"Control", "Ctrl", "Strg"},  {"Alt", "Alt", "Alt"},         {"Space", "Space", "Leertaste"},
    {"Insert", "Ins", "Einfg"},   {"Delete", "Del", "Entf"},     {"Home", "Home", "Pos1"},
    {"End", "End", "Ende"},       {"PageUp", "PgUp", "PgUp"},    {"PageDown", "PgDn", "PgDn"},
    {"Backtick", "`", "Ö"},       {"Minus", "-", "-"},           {"Plus", "=", "+"},
    {"LBracket", "[", "ß"},       {"RBracket", "]", "´"},        {"Backslash", "\\", "^"},
    {"Semicolon", ";", "Ü"},      {"Quote", "'", "Ä"},           {"Comma", ",", ","},
    {"Period", ".", "."},         {"Slash", "/", "#"},
};

}  // namespace

int ControllerFamily(std::string_view device_name) {
  std::string name(device_name);
  // The unsigned char matters: std::tolower is undefined for the negative values that bytes above
  // 127 can have as plain char.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FamilyWords& row : kFamilyWords) {
    for (std::string_view word : row.words) {
      // An empty word would be found in any name and end the search, so it is skipped. "DualSense
      // Wireless Controller" matches "dualsense" and gives 1.
      if (!word.empty() && name.find(word) != std::string::npos) {
        return row.family;
      }
    }
  }
  return 3;
}

const char* ButtonLabel(int family, std::string_view button, bool german) {
  for (const ButtonLabelRow& row : kButtonLabels) {
    if (row.button != button) {
      continue;
    }
    switch (family) {
      case 0:
        return row.xbox;
      case 1:
        return german ? row.playstation_de : row.playstation_en;
      case 2:
        return row.nintendo;
      case 3:
        return row.other;
      // Reached for negative families as well as those above 3.
      default:
        return nullptr;
    }
  }
  return nullptr;
}

std::string KeyCaption(std::string_view key_name, bool german_layout) {
  for (const KeyCaptionRow& row : kKeyCaptions) {
    // The comparison is exact, including case. Names without a row, such as "F5" or "Q", are
    // returned unchanged.
    if (row.name == key_name) {
      return german_layout ? row.german : row.us;
    }
  }
  return std::string(key_name);
}

std::string KeyOfBinding(std::string_view text) {
  const std::size_t plus = text.rfind('+');
  // Without a "+" the whole text is the key; a text that ends in "+" gives an empty one.
  return std::string(plus == std::string_view::npos ? text : text.substr(plus + 1));
}

}  // namespace brightkins
