// The right-hand panel of the settings menu: the selected row's name, help,
// choices and restart note, and for button rows the controller or keyboard
// with what each button or key does.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "portal_rex/menu_look/controller_diagrams.h"
#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/settings_menu/key_button_names.h"
#include "portal_rex/settings_menu/menu_drawing.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins::settings_menu {
namespace {

// Colours are in ImGui's default packing of alpha, blue, green, red: 0xff201416 is opaque with red
// 0x16, green 0x14 and blue 0x20.
constexpr ImU32 kWhite = 0xffffffff;
constexpr ImU32 kDarkText = 0xff201416;
constexpr ImU32 kGameKeyColour = 0xffe0bcb2;

float S(float v) {
  return Scaled(v);
}

// Ties a keybind flag to the label its keys get in the keyboard picture. Several flags may share a
// label, as the four directions of a stick do.
struct GameBind {
  std::string_view flag;
  std::string_view en;
  std::string_view de;
};

// The game's own controls on the keyboard, in the order they are labelled.
constexpr GameBind kGameBinds[] = {
    {"keybind_a", "A", ""},
    {"keybind_b", "B", ""},
    {"keybind_x", "X", ""},
    {"keybind_y", "Y", ""},
    {"keybind_left_trigger", "LT", ""},
    {"keybind_right_trigger", "RT", ""},
    {"keybind_left_shoulder", "LB", ""},
    {"keybind_right_shoulder", "RB", ""},
    {"keybind_lstick_up", "Move", "Laufen"},
    {"keybind_lstick_down", "Move", "Laufen"},
    {"keybind_lstick_left", "Move", "Laufen"},
    {"keybind_lstick_right", "Move", "Laufen"},
    {"keybind_lstick_press", "L3", ""},
    {"keybind_rstick_up", "Camera", "Kamera"},
    {"keybind_rstick_down", "Camera", "Kamera"},
    {"keybind_rstick_left", "Camera", "Kamera"},
    {"keybind_rstick_right", "Camera", "Kamera"},
    {"keybind_rstick_press", "R3", ""},
    {"keybind_dpad_up", "D-pad", "Kreuz"},
    {"keybind_dpad_down", "D-pad", "Kreuz"},
    {"keybind_dpad_left", "D-pad", "Kreuz"},
    {"keybind_dpad_right", "D-pad", "Kreuz"},
    {"keybind_back", "Back", ""},
    {"keybind_start", "Start", ""},
    {"keybind_guide", "Guide", ""},
};

// Builds the row's help, led by a note naming the row that has to be on first when enabled_by
// names a flag that is off.
std::string HelpText(const SettingsMenuDialog& dialog, const Setting& row) {
  std::string help;
  if (!row.enabled_by.empty() && !FlagIsTrue(row.enabled_by)) {
    // The enabling row may sit on another page, so all pages are searched. When no row has that
    // flag the note is left out.
    for (const SettingsPage& page : State().pages) {
      const auto enabler = std::find_if(page.settings.begin(), page.settings.end(),
                                        [&](const Setting& r) { return r.cvar == row.enabled_by; });
      if (enabler != page.settings.end()) {
        help = State().german ? "Nur mit „" + enabler->de + "“ an. "
                              : "Only with \"" + enabler->en + "\" on. ";
        break;
      }
    }
  }
  // In keyboard mode the information row gets a text about keys in place of its own help; the note
  // built above still leads it.
  if (dialog.keyboard_mode && IsInformationRow(row)) {
    return help + std::string(Pick(
                      "Every menu key on the keyboard, and the keys you play with: each shows the "
                      "controller button it stands for (settings keybind_* in the settings file).",
                      "Alle Menü-Tasten auf der Tastatur und die Tasten, mit denen du spielst: Auf "
                      "jeder steht die Controller-Taste, für die sie steht (Einstellungen "
                      "keybind_* in der Einstellungsdatei)."));
  }
  return help + std::string(Pick(row.help_en, row.help_de));
}

// The choices as chips, the current one lit; returns the y below them.
float DrawChips(ImDrawList* list, const Setting& row, ImVec2 min, ImVec2 max, float y) {
  const std::vector<SettingOption>& options = OptionsOf(row);
  const int current = CurrentOptionIndex(row);
  float x = min.x + S(24);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string_view label = Pick(options[i].en, options[i].de);
    const float width = TextSize(BodyFont(), S(18), label).x;
    // A chip is its text plus 28 wide, with a gap of 12 to the next. In a panel 600 wide at scale
    // 1, texts of 100 give chips at 24, 164, 304 and 444; a fifth would start at 584, pass the
    // right limit of 576 and so move to the next line, 42 lower.
    if (x + width + S(28) > max.x - S(24)) {
      x = min.x + S(24);
      y += S(42);
    }
    // A value that matches no option gives a negative index, so no chip is lit.
    const bool lit = static_cast<int>(i) == current;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + width + S(28), y + S(34)),
                        lit ? kGoldText : 0x1effffff, S(17));
    DrawMenuText(list, BodyFont(), S(18), ImVec2(x + S(14), y + S(6)), lit ? kDarkText : kWhite,
                 label);
    x += width + S(40);
  }
  // The last line's chips are 34 high, which leaves a gap of 20 before whatever follows.
  return y + S(54);
}

// A row counts when it says so itself or when its flag's lifecycle is anything but immediate. Rows
// without a flag, or with one the registry does not know, count only through their own restart
// mark.
bool AppliesAtNextStart(const Setting& row) {
  if (row.restart) {
    return true;
  }
  if (row.cvar.empty()) {
    return false;
  }
  const auto flag = rex::cvar::GetFlagInfo(row.cvar);
  return flag && flag->lifecycle != rex::cvar::Lifecycle::kImmediate;
}

// Draws the note as a pill with 12 of padding on each side of the text, in gold once the row has a
// change waiting for the next start. Returns the y below it, gap included.
float DrawRestartBadge(ImDrawList* list, const Setting& row, ImVec2 min, float y) {
  const bool changed = ChangedForNextStart(row);
  const std::string_view text =
      changed ? Pick("Changed: applies at the next start", "Geändert: gilt ab dem nächsten Start")
              : Pick("Applies at the next start", "Gilt ab dem nächsten Start");
  const float width = TextSize(BodyFont(), S(18), text).x;
  list->AddRectFilled(ImVec2(min.x + S(24), y), ImVec2(min.x + S(48) + width, y + S(32)),
                      changed ? kGoldText : 0x28ffffff, S(16));
  DrawMenuText(list, BodyFont(), S(18), ImVec2(min.x + S(36), y + S(5)),
               changed ? kDarkText : kWhite, text);
  return y + S(48);
}

// Collects the button rows of the open page that have a flag to read a value from. The pointers
// lead into State().pages and hold only as long as those pages are not changed.
std::vector<const Setting*> ButtonRowsOfPage(const SettingsMenuDialog& dialog) {
  std::vector<const Setting*> rows;
  const std::vector<SettingsPage>& pages = State().pages;
  // The clamp takes a page_index past the end to the last page; it needs at least one page, since
  // size() - 1 wraps around on an empty list.
  for (const Setting& row : pages[std::min(dialog.page_index, pages.size() - 1)].settings) {
    if (row.buttons && !row.cvar.empty()) {
      rows.push_back(&row);
    }
  }
  return rows;
}

// Adds exactly one legend line either way: the explanation of the labels, or the note that
// keyboard play is off, in which case no key is labelled.
void AddGameKeyLabels(std::vector<LegendLine>& legend, std::vector<KeyLabel>& key_labels) {
  if (!FlagIsTrue("mnk_mode")) {
    legend.push_back({kGameKeyColour,
                      std::string(Pick("Playing with the keyboard is off (mnk_mode)",
                                       "Spielen mit der Tastatur ist aus (mnk_mode)")),
                      {}});
    return;
  }
  for (const GameBind& bind : kGameBinds) {
    // One flag can list several keys, and each of them gets the same label.
    for (const std::string& entry :
         SplitKeyList(rex::cvar::GetFlagByName(std::string(bind.flag)))) {
      key_labels.push_back(
          {KeyOfBinding(entry), kGameKeyColour, std::string(Pick(bind.en, bind.de))});
    }
  }
  legend.push_back({kGameKeyColour,
                    std::string(Pick("The game: the controller button on each key",
                                     "Das Spiel: die Controller-Taste auf jeder Taste")),
                    {}});
}

std::string EntriesText(const std::vector<ButtonEntry>& entries) {
  std::string text;
  for (const ButtonEntry& entry : entries) {
    text += (text.empty() ? "" : " / ") + ButtonEntryText(entry);
  }
  return text;
}

// For the information row this gives one line per button row of the page, so the picture shows all
// of them at once. For another row it gives one line per entry of its value, so alternatives such
// as two button combinations get different colours.
std::vector<LegendLine> ControllerLegend(const SettingsMenuDialog& dialog, const Setting& row) {
  std::vector<LegendLine> legend;
  if (IsInformationRow(row)) {
    for (const Setting* button_row : ButtonRowsOfPage(dialog)) {
      std::vector<ButtonEntry> entries = ParseButtonEntries(CurrentValue(*button_row));
      std::string text = std::string(Pick(button_row->en, button_row->de)) + ": " +
                         (entries.empty() ? std::string(Pick("off", "aus")) : EntriesText(entries));
      // The text has to be complete before this, since the entries are moved into the line.
      legend.push_back({LegendColour(legend.size()), std::move(text), std::move(entries)});
    }
    return legend;
  }
  // The selected option's value comes first; without one, the row's own current() is asked if it
  // has one, and the stored value is the last resort.
  const int index = CurrentOptionIndex(row);
  const std::string value = index >= 0    ? OptionsOf(row)[static_cast<std::size_t>(index)].value
                            : row.current ? row.current()
                                          : CurrentValue(row);
  for (ButtonEntry& entry : ParseButtonEntries(value)) {
    // Members in braces are initialised from left to right, so the text is made before entry is
    // moved away.
    legend.push_back({LegendColour(legend.size()), ButtonEntryText(entry), {std::move(entry)}});
  }
  return legend;
}

// The game's own controller picture with pulsing rings on the marked buttons;
// false when it cannot be used for this controller.
bool DrawGameControllerPicture(ImDrawList* list, const std::vector<LegendLine>& legend, float x0,
                               float x1, float y, float lower_edge) {
  const ControllerPicture& picture = State().controller_picture;
  if (picture.picture_name.empty() || State().controller_family != kFamilyXbox ||
      picture.width <= 0 || picture.height <= 0) {
    return false;
  }
  rex::ui::ImmediateTexture* texture = TextureByName(picture.picture_name);
  if (texture == nullptr) {
    return false;
  }
  // The smaller ratio makes the picture fit in both directions. Both divisors were checked to be
  // above zero.
  const float scale = std::min((x1 - x0) / picture.width, (lower_edge - y) / picture.height);
  // With too little room nothing is drawn, yet the answer is true, so the caller does not try the
  // drawn picture in the same small space.
  if (scale <= 0.15f) {
    return true;
  }
  const ImVec2 origin((x0 + x1 - picture.width * scale) / 2, y);
  ImGuiCompat::AddImage(list, texture, origin,
                        ImVec2(origin.x + picture.width * scale, y + picture.height * scale));
  const float pulse = std::sin(4.0f * static_cast<float>(ImGui::GetTime()));
  // The sine runs from -1 to 1, so the fill's alpha swings between 50 and 100 of 255.
  const auto alpha = static_cast<ImU32>((pulse * 0.5f + 0.5f) * 50.0f + 50.0f);
  std::map<std::string, int> marks;
  for (const LegendLine& line : legend) {
    for (const ButtonEntry& entry : line.entries) {
      for (const std::string& button : entry.button_names) {
        const auto spot = std::find_if(picture.spots.begin(), picture.spots.end(),
                                       [&](const auto& s) { return s.button == button; });
        // A button that has no spot in the picture is skipped.
        if (spot == picture.spots.end()) {
          continue;
        }
        // Counts how often a button was marked so far, so that lines sharing a button get rings
        // around each other. A spot radius of 20 at scale 1 gives rings of 25, 32 and 39; only the
        // innermost is filled, as further fills would cover each other.
        const int ring = marks[button]++;
        const ImVec2 centre(origin.x + spot->x * scale, origin.y + spot->y * scale);
        const float radius = spot->radius * scale + S(5) + S(7) * static_cast<float>(ring);
        if (ring == 0) {
          // Keeps the line's colour and swaps its alpha for the pulsing one.
          list->AddCircleFilled(centre, radius,
                                (line.colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT));
        }
        list->AddCircle(centre, radius, line.colour, 0, S(3.5f));
      }
    }
  }
  return true;
}

// Numbers the rings per button as the game's picture does, and leaves placing the marks to
// DrawControllerPicture.
void DrawDrawnControllerPicture(ImDrawList* list, const std::vector<LegendLine>& legend, ImVec2 min,
                                ImVec2 max) {
  std::vector<ControllerHighlight> marks;
  std::map<std::string, int> rings;
  for (const LegendLine& line : legend) {
    for (const ButtonEntry& entry : line.entries) {
      for (const std::string& button : entry.button_names) {
        marks.push_back({button, line.colour, rings[button]++});
      }
    }
  }
  DrawControllerPicture(list, min, max, State().controller_family, marks);
}

// Draws one line of dot and text per entry, 34 apart. An empty legend means an action switched
// off, which is said in words.
void DrawLegend(ImDrawList* list, const std::vector<LegendLine>& legend, float x0, float x1,
                float start, bool keyboard) {
  if (legend.empty() && !keyboard) {
    DrawMenuText(list, BodyFont(), S(20), ImVec2(x0, start + S(4)), kBodyText,
                 Pick("Off: no controller button", "Aus: keine Controller-Taste"));
    return;
  }
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const float top = start + static_cast<float>(i) * S(34);
    // Keyboard lines bring their own colours, because the line about the game's keys does not use
    // the palette; controller lines take theirs from their position.
    const ImU32 colour = keyboard ? legend[i].colour : LegendColour(i);
    list->AddCircleFilled(ImVec2(x0 + S(10), top + S(16)), S(9), colour);
    float size = S(20);
    // Long texts shrink one step at a time from 20 to no less than 14.
    while (TextSize(BodyFont(), size, legend[i].text).x > x1 - x0 - S(30) && size > S(14)) {
      size -= S(1);
    }
    DrawMenuText(list, BodyFont(), size, ImVec2(x0 + S(30), top + S(4)), kWhite, legend[i].text);
  }
}

// Gathers the legend first, because its number of lines decides how much height is left for the
// picture above it.
void DrawButtonPicture(const SettingsMenuDialog& dialog, ImDrawList* list, const Setting& row,
                       ImVec2 min, ImVec2 max, float y) {
  const float x0 = min.x + S(24);
  const float x1 = max.x - S(24);
  const float bottom = max.y - S(20);
  std::vector<LegendLine> legend;
  std::vector<KeyLabel> key_labels;
  if (dialog.keyboard_mode) {
    if (IsInformationRow(row)) {
      // The menu's own binds come before the game's keys, so their palette colours start at the
      // first one.
      for (const Setting* button_row : ButtonRowsOfPage(dialog)) {
        AddBindLegend(legend, key_labels, *button_row);
      }
    } else {
      AddBindLegend(legend, key_labels, row);
    }
    AddGameKeyLabels(legend, key_labels);
  } else {
    legend = ControllerLegend(dialog, row);
  }
  // At least one line is reserved, which an empty legend needs for its "Off" text. Three lines
  // above a bottom of 900 at scale 1 start at 798 and let the picture reach down to 786.
  const float lines = static_cast<float>(std::max<std::size_t>(1, legend.size()));
  const float lower_edge = bottom - lines * S(34) - S(12);
  float legend_start = bottom - lines * S(34);
  if (dialog.keyboard_mode) {
    std::vector<KeyHighlight> keys;
    for (KeyLabel& label : key_labels) {
      keys.push_back({std::move(label.key), label.colour, std::move(label.label)});
    }
    const float height =
        DrawKeyboardPicture(list, ImVec2(x0, y), ImVec2(x1, lower_edge), keys, State().german);
    // The keyboard picture reports the height it used, so the legend follows right below it
    // instead of staying at the bottom edge.
    legend_start = y + height + S(24);
  } else if (!DrawGameControllerPicture(list, legend, x0, x1, y, lower_edge)) {
    DrawDrawnControllerPicture(list, legend, ImVec2(x0, y), ImVec2(x1, lower_edge));
  }
  DrawLegend(list, legend, x0, x1, legend_start, dialog.keyboard_mode);
}

}  // namespace

// Lays the panel out from top to bottom: y is the next free position, and each part that is drawn
// moves it on. Without a selected row only the background appears.
void SettingsMenuDialog::DrawDetailPanel(ImDrawList* list, ImVec2 min, ImVec2 max) {
  FillGradientRect(list, min, max, 0xeb783428, 0xeb421a14, S(20), 0);
  list->AddRect(min, max, 0x28ffffff, S(20), 0, S(1.5f));
  const Setting* row = SelectedRow(*this);
  if (row == nullptr) {
    return;
  }
  const std::string_view title = Pick(row->en, row->de);
  DrawOutlinedText(list, TitleFont(), S(34), ImVec2(min.x + S(24), min.y + S(24)), kWhite, title,
                   S(2));
  float y = min.y + S(24) + TextSize(TitleFont(), S(34), title).y + S(16);
  const std::string help = HelpText(*this, *row);
  if (!help.empty()) {
    const float wrap = max.x - min.x - S(48);
    DrawMenuText(list, BodyFont(), S(21), ImVec2(min.x + S(24), y), kBodyText, help, wrap);
    // Measured with the same wrap width as it was drawn, so that y ends up below the last wrapped
    // line.
    y += TextSize(BodyFont(), S(21), help, wrap).y + S(22);
  }
  // Rows that run an action and information rows have no value to choose, so they get no chips.
  if (!row->action && !IsInformationRow(*row)) {
    y = DrawChips(list, *row, min, max, y);
  }
  if (AppliesAtNextStart(*row)) {
    y = DrawRestartBadge(list, *row, min, y);
  }
  if (row->buttons) {
    DrawButtonPicture(*this, list, *row, min, max, y);
  }
}

}  // namespace brightkins::settings_menu
