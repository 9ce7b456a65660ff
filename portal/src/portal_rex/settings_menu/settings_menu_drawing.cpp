// The settings menu's look: the backdrop, the panel with its tabs and rows,
// the hints and status line, the two boxes, and what the mouse does on them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/settings_menu/key_button_names.h"
#include "portal_rex/settings_menu/menu_drawing.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"

namespace brightkins::settings_menu {
namespace {

// Colours are packed as 0xAABBGGRR, Dear ImGui's default order: in kFailureRed red is e8, green 49
// and blue 2b. kDimmed is white at 5a, about 35 % opacity.
constexpr ImU32 kWhite = 0xffffffff;
constexpr ImU32 kDimmed = 0x5affffff;
constexpr ImU32 kDarkText = 0xff201416;
constexpr ImU32 kHintGrey = 0xff78564e;
constexpr ImU32 kFailureRed = 0xff2b49e8;
// How long "Saved" stays in the status line: 2.5 seconds.
constexpr std::int64_t kSavedShownNs = 2'500'000'000;

// Sizes below are written for a screen 1080 pixels high; OnDraw sets the scale from the real
// height each frame.
float S(float v) {
  return Scaled(v);
}

// The right and bottom edges are outside, so a point on the line between two touching rectangles
// belongs to one of them only.
bool Inside(ImVec2 point, ImVec2 min, ImVec2 max) {
  return point.x >= min.x && point.x < max.x && point.y >= min.y && point.y < max.y;
}

// Hovering selects only while the mouse moves. Otherwise a pointer resting on a row would take the
// selection back each frame from a controller or the keyboard.
bool MouseMoved() {
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  return delta.x != 0 || delta.y != 0;
}

bool Clicked() {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

// While either box is open, the tabs, rows and value boxes beneath it ignore the mouse.
bool BoxOpen(const SettingsMenuDialog& dialog) {
  return dialog.save_prompt_open || dialog.confirm_open;
}

// The same rule Navigate applies to rows that are not actions: a row without enabled_by is
// enabled, and another follows that flag.
bool IsEnabled(const Setting& row) {
  return row.enabled_by.empty() || FlagIsTrue(row.enabled_by);
}

// A key row's value: each key of each entry by its shown name.
std::string KeyValueText(const Setting& row) {
  std::string text;
  for (const std::string& entry : SplitKeyList(row.current ? row.current() : CurrentValue(row))) {
    text += text.empty() ? "" : " / ";
    std::string_view rest = entry;
    // Takes one key per round up to the next plus sign. "Ctrl+F" gives "Ctrl" with "F" left over,
    // then "F" with nothing left, which ends the loop. The flag first lets an entry through once
    // even if it is empty.
    for (bool first = true; first || !rest.empty(); first = false) {
      const std::size_t plus = rest.find('+');
      text += (first ? "" : "+") + KeyDisplayName(rest.substr(0, plus));
      rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    }
  }
  return text;
}

// A key row shows its prompt while it is being captured, else its keys. Another row shows the
// label of its current option; a value that matches no option has index -1 and appears as "Custom"
// if the row computes its own value, or as the raw value if not.
std::string ValueText(const SettingsMenuDialog& dialog, const Setting& row) {
  if (row.key) {
    if (dialog.capture_flag == row.cvar) {
      return std::string(Pick("Press a key ...", "Taste drücken ..."));
    }
    const std::string keys = KeyValueText(row);
    return keys.empty() ? std::string(Pick("none", "keine")) : keys;
  }
  const int index = CurrentOptionIndex(row);
  if (index >= 0) {
    const SettingOption& option = OptionsOf(row)[static_cast<std::size_t>(index)];
    return std::string(Pick(option.en, option.de));
  }
  return row.current ? std::string(Pick("Custom", "Eigene")) : CurrentValue(row);
}

// Box buttons stacked at the given tops; hovering with the mouse moved
// highlights one. Returns the index clicked, or -1.
int DrawBoxButtons(ImDrawList* list, float x0, float x1, const std::vector<float>& tops,
                   const std::vector<std::string_view>& labels, int& choice) {
  // tops and labels must have the same length, as one index serves both.
  for (std::size_t i = 0; i < tops.size(); ++i) {
    const ImVec2 min(x0, tops[i]);
    const ImVec2 max(x1, tops[i] + S(60));
    const bool hovered = Inside(ImGui::GetIO().MousePos, min, max);
    // Only a moving mouse changes the choice, but a click on a button counts even if the pointer
    // is still.
    if (hovered && MouseMoved()) {
      choice = static_cast<int>(i);
    }
    const bool lit = choice == static_cast<int>(i);
    list->AddRectFilled(min, max, lit ? 0x34ffffff : 0x0effffff, S(14));
    if (lit) {
      list->AddRect(min, max, kGoldText, S(14), 0, S(3));
    }
    DrawMenuText(list, BodyFont(), S(23), ImVec2(x0 + S(22), tops[i] + S(15)),
                 lit ? kGoldText : kWhite, labels[i]);
    if (hovered && Clicked()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A box over the dimmed panel; returns its rectangle.
std::pair<ImVec2, ImVec2> DrawBox(ImDrawList* list, ImVec2 min, ImVec2 max, float height) {
  list->AddRectFilled(min, max, 0xaa140604, S(28));
  // At most 760 units wide, and on a narrow panel at least 20 units from each side. The box is
  // then centred in the panel.
  const float width = std::min(max.x - min.x - S(40), S(760));
  const ImVec2 box_min((min.x + max.x - width) / 2, (min.y + max.y - height) / 2);
  const ImVec2 box_max(box_min.x + width, box_min.y + height);
  DrawPanel(list, box_min, box_max);
  return {box_min, box_max};
}

void DrawTabs(SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const std::vector<SettingsPage>& pages = State().pages;
  const float top = min.y + S(100);
  const float height = S(46);
  float x = min.x + S(38);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string_view name = Pick(pages[i].en, pages[i].de);
    const float width = TextSize(BodyFont(), S(22), name).x + S(40);
    // Tabs are as wide as their names, so a long list may not fit. Drawing stops at the first one
    // that would cross the margin; paging still reaches the others.
    if (x + width > max.x - S(38)) {
      return;
    }
    const ImVec2 tab_min(x, top);
    const ImVec2 tab_max(x + width, top + height);
    // Clamped in the same way as in DrawRows and SelectedRow, so tab, list and detail panel agree
    // on the page.
    const bool selected = i == std::min(dialog.page_index, pages.size() - 1);
    list->AddRectFilled(tab_min, tab_max, selected ? kGoldText : 0x1affffff, S(23));
    if (selected) {
      list->AddRect(tab_min, tab_max, 0xffbef0ff, S(23), 0, S(2));
    }
    DrawMenuText(list, BodyFont(), S(22),
                 ImVec2(x + S(20), CenteredTextTop(top + height / 2, S(22))),
                 selected ? kDarkText : kBodyText, name);
    // Starts the new page at its first row with the scroll state reset, exactly as paging in
    // Navigate does.
    if (!BoxOpen(dialog) && Clicked() && Inside(ImGui::GetIO().MousePos, tab_min, tab_max)) {
      dialog.page_index = i;
      dialog.row_index = 0;
      dialog.first_row = 0;
      dialog.last_seen_row = -1;
    }
    x += width + S(12);
  }
}

// The value box of a row that is neither an action nor an information row.
void DrawValueBox(SettingsMenuDialog& dialog, ImDrawList* list, const Setting& row,
                  std::size_t index, ImVec2 row_min, ImVec2 row_max, bool selected) {
  const ImVec2 box_min(row_max.x - S(18) - S(270), row_min.y + S(12));
  const ImVec2 box_max(row_max.x - S(18), row_max.y - S(12));
  list->AddRectFilled(box_min, box_max, selected ? 0xe63c1610 : 0x963c1610, S(20));
  const bool enabled = IsEnabled(row);
  const std::string text = ValueText(dialog, row);
  // Shrinks long text one unit at a time from 21 down to 13 until it fits 190 units, the 270 of
  // the box less 40 on each side for the arrows. The lower limit ends the loop for text that never
  // fits.
  float size = S(21);
  while (TextSize(BodyFont(), size, text).x > S(270) - S(80) && size > S(13)) {
    size -= S(1);
  }
  const ImVec2 text_size = TextSize(BodyFont(), size, text);
  const ImVec2 centre((box_min.x + box_max.x) / 2, (box_min.y + box_max.y) / 2);
  const ImU32 colour = !enabled ? kDimmed : selected ? kGoldText : kWhite;
  DrawMenuText(list, BodyFont(), size,
               ImVec2(centre.x - text_size.x / 2, centre.y - text_size.y / 2), colour, text);
  // A disabled row shows its value dimmed, but gets neither arrows nor a reaction to clicks.
  if (!enabled) {
    return;
  }
  const ImU32 arrows = selected ? kGoldText : kDimmed;
  DrawMenuText(list, BodyFont(), S(24), ImVec2(box_min.x + S(12), box_min.y + S(5)), arrows, "<");
  DrawMenuText(list, BodyFont(), S(24), ImVec2(box_max.x - S(26), box_min.y + S(5)), arrows, ">");
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Ignored while a key is being captured, so a click cannot move the capture to another row.
  if (!BoxOpen(dialog) && dialog.capture_flag.empty() && Clicked() &&
      Inside(mouse, box_min, box_max)) {
    dialog.row_index = index;
    if (row.key) {
      dialog.capture_flag = row.cvar;
    } else {
      // The left half of the box steps back and the right half forward, matching the arrows.
      StepOption(row, mouse.x < centre.x ? -1 : 1);
    }
  }
}

void DrawRows(SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max,
              float list_right) {
  const std::vector<SettingsPage>& pages = State().pages;
  if (pages.empty()) {
    return;
  }
  const std::vector<Setting>& rows = pages[std::min(dialog.page_index, pages.size() - 1)].settings;
  if (rows.empty()) {
    return;
  }
  const float x0 = min.x + S(38);
  const float top = min.y + S(168);
  const float bottom = max.y - S(86);
  const auto count = static_cast<std::int64_t>(rows.size());
  // Rows are 64 units high and start 72 apart. The gap of 8 after the last row is not needed, so
  // it is added to the space first. At 1080 pixels the list is 674.8 high: 682.8 / 72 = 9.48, so
  // nine rows fit. At least one is shown on a very small screen.
  const std::int64_t visible = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::floor((bottom - top + S(8)) / S(72))));
  // Has to come before the loop, which starts at first_row.
  ScrollToKeep(dialog.first_row, dialog.last_seen_row, dialog.wheel_rest,
               static_cast<std::int64_t>(dialog.row_index), visible, count, !BoxOpen(dialog));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (std::int64_t k = dialog.first_row; k < count && k - dialog.first_row < visible; ++k) {
    const Setting& row = rows[static_cast<std::size_t>(k)];
    const auto index = static_cast<std::size_t>(k);
    const ImVec2 row_min(x0, top + static_cast<float>(k - dialog.first_row) * S(72));
    const ImVec2 row_max(list_right, row_min.y + S(64));
    // An open box switches off hovering, and with it both the selection by mouse and the click on
    // an action row.
    const bool hovered = !BoxOpen(dialog) && Inside(mouse, row_min, row_max);
    if (hovered && MouseMoved()) {
      dialog.row_index = index;
    }
    // Compared after the hover check, so a row the mouse has just reached is highlighted in this
    // same frame.
    const bool selected = index == std::min(dialog.row_index, rows.size() - 1);
    const bool enabled = IsEnabled(row);
    list->AddRectFilled(row_min, row_max, selected ? 0x34ffffff : 0x0effffff, S(14));
    if (selected) {
      list->AddRect(row_min, row_max, enabled ? kGoldText : kDimmed, S(14), 0, S(3));
    }
    const std::string_view label = Pick(row.en, row.de);
    DrawMenuText(list, BodyFont(), S(23), ImVec2(row_min.x + S(22), row_min.y + S(17)),
                 enabled ? kWhite : kDimmed, label);
    // The dot marks a change that waits for the next start; StatusLineOf explains it. Its centre
    // is 8 units after the label, which begins at 22, and half-way down the 64-unit row.
    if (ChangedForNextStart(row)) {
      list->AddCircleFilled(
          ImVec2(row_min.x + S(30) + TextSize(BodyFont(), S(23), label).x, row_min.y + S(32)), S(6),
          kGoldText);
    }
    if (row.action) {
      const std::string_view open = Pick("Open", "Öffnen");
      DrawMenuText(
          list, BodyFont(), S(21),
          ImVec2(row_max.x - S(24) - TextSize(BodyFont(), S(21), open).x, row_min.y + S(19)),
          kGoldText, open);
      if (hovered && Clicked()) {
        // Returns right after the action, which may have opened a box or closed the menu, so the
        // rest of the list is not drawn from a state that has changed.
        ActivateRow(dialog, row);
        return;
      }
    } else if (!IsInformationRow(row)) {
      DrawValueBox(dialog, list, row, index, row_min, row_max, selected);
    }
  }
  // The bar shows which part of the list is visible. With 20 rows, 9 visible and first_row 5, it
  // starts at 25 % of the track and is 45 % of it long.
  if (visible < count) {
    const float h = bottom - top;
    const float bar_top =
        top + h * static_cast<float>(dialog.first_row) / static_cast<float>(count);
    list->AddRectFilled(ImVec2(list_right + S(8), bar_top),
                        ImVec2(list_right + S(14), bar_top + h * static_cast<float>(visible) /
                                                                 static_cast<float>(count)),
                        kDimmed, S(3));
  }
}

// glyph names the controller button and key the keyboard's equivalent; DrawButtonHint gets both.
// round is set for the single face buttons and not for the wider labels.
struct Hint {
  std::string_view glyph;
  std::string_view key;
  std::string_view en;
  std::string_view de;
  ImU32 colour;
  bool round;
};

std::vector<Hint> HintsOf(const SettingsMenuDialog& dialog) {
  std::vector<Hint> hints;
  if (BoxOpen(dialog)) {
    hints.push_back({"A", "Enter", "Choose", "Auswählen", 0xff50af4c, true});
    hints.push_back({"B", "Esc", "Back", "Zurück", 0xff2b49e8, true});
  }
  const Setting* row = SelectedRow(dialog);
  if (row != nullptr && row->action) {
    hints.push_back({"A", "Enter", "Open", "Öffnen", 0xff50af4c, true});
  } else if (row == nullptr || !IsInformationRow(*row)) {
    hints.push_back({"< / >", "", "Change", "Ändern", kHintGrey, false});
  }
  // Left out while a box is open, because Navigate then does not page and back leaves the box, not
  // the menu.
  if (!BoxOpen(dialog)) {
    hints.push_back({"LB / RB", "Q / E", "Page", "Seite", kHintGrey, false});
    hints.push_back({"Y", "Y", "Save", "Speichern", 0xff28b4e6, true});
    hints.push_back({"B", "Esc", "Close", "Schließen", 0xff2b49e8, true});
  }
  return hints;
}

// Searches every page, since the status line speaks for the whole menu and not just for the page
// shown.
bool AnyRowChangedForNextStart() {
  for (const SettingsPage& page : State().pages) {
    if (std::any_of(page.settings.begin(), page.settings.end(), ChangedForNextStart)) {
      return true;
    }
  }
  return false;
}

void DrawStatusLine(const SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max,
                    float hints_end) {
  const StatusLine line = StatusLineOf(dialog);
  if (line.text.empty()) {
    return;
  }
  const float right = max.x - S(38);
  const float width = TextSize(BodyFont(), S(19), line.text).x;
  // The colour doubles as the mark of a failed save: no other status line uses this red.
  const bool failure = line.colour == kFailureRed;
  if (!failure || hints_end + width <= right) {
    // Aligned to the right edge, but never starting left of hints_end. With the edge at 1000 and a
    // text 150 wide it starts at 850, or at 900 if the hints reach that far.
    DrawMenuText(list, BodyFont(), S(19),
                 ImVec2(std::max(hints_end, right - width), max.y - S(54) + S(4)), line.colour,
                 line.text);
    return;
  }
  // A failed save's reason names the file: too long beside the hints, it goes
  // above them, wrapped within the panel.
  const float wrap = right - (min.x + S(38));
  // Measured with the same wrap width it is drawn with, so the height covers all lines and the
  // last one ends 8 units above the hints.
  const ImVec2 size = TextSize(BodyFont(), S(19), line.text, wrap);
  DrawMenuText(list, BodyFont(), S(19),
               ImVec2(std::max(min.x + S(38), right - size.x), max.y - S(62) - size.y), line.colour,
               line.text, wrap);
}

void DrawHints(const SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max) {
  float x = min.x + S(38);
  for (const Hint& hint : HintsOf(dialog)) {
    // DrawButtonHint returns the width it used, so x ends up behind the last hint, where the
    // status line may begin.
    x += DrawButtonHint(list, ImVec2(x, max.y - S(54)), hint.glyph, hint.colour,
                        Pick(hint.en, hint.de), hint.round, hint.key);
  }
  if (!BoxOpen(dialog)) {
    DrawStatusLine(dialog, list, min, max, x);
  }
}

void DrawSavePrompt(SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max) {
  // Buttons are 60 units high and 72 apart. The third starts at 294 and ends at 354, which leaves
  // 66 below it in a box of 420; another button would need a taller box.
  const auto [box_min, box_max] = DrawBox(list, min, max, S(420));
  DrawOutlinedText(list, TitleFont(), S(36), ImVec2(box_min.x + S(36), box_min.y + S(28)),
                   kGoldText, Pick("Save changes?", "Änderungen speichern?"), S(2));
  DrawMenuText(list, BodyFont(), S(21), ImVec2(box_min.x + S(36), box_min.y + S(88)), kBodyText,
               Pick("You changed settings that are not saved yet.",
                    "Du hast Einstellungen geändert, die noch nicht gespeichert sind."),
               box_max.x - box_min.x - S(72));
  const int clicked =
      DrawBoxButtons(list, box_min.x + S(36), box_max.x - S(36),
                     {box_min.y + S(150), box_min.y + S(222), box_min.y + S(294)},
                     {Pick("Save", "Speichern"), Pick("Don't save", "Nicht speichern"),
                      Pick("Back to the settings", "Zurück zu den Einstellungen")},
                     dialog.save_prompt_choice);
  if (clicked >= 0) {
    // This may close the menu. The dialog object still lives until the posted deletion, so the
    // rest of the frame can finish drawing.
    dialog.AnswerSavePrompt(clicked);
  }
}

void DrawConfirmation(SettingsMenuDialog& dialog, ImDrawList* list, ImVec2 min, ImVec2 max) {
  const auto [box_min, box_max] = DrawBox(list, min, max, S(300));
  DrawOutlinedText(list, TitleFont(), S(36), ImVec2(box_min.x + S(36), box_min.y + S(28)),
                   kGoldText, Pick(dialog.confirm_question_en, dialog.confirm_question_de), S(2));
  const int clicked = DrawBoxButtons(
      list, box_min.x + S(36), box_max.x - S(36), {box_min.y + S(110), box_min.y + S(182)},
      {Pick("Yes", "Ja"), Pick("No", "Nein")}, dialog.confirm_choice);
  // Index 0 is yes and 1 is no, as in confirm_choice. No only hides the box and leaves the menu as
  // it was.
  if (clicked == 0) {
    dialog.ConfirmYes();
  } else if (clicked == 1) {
    dialog.confirm_open = false;
  }
}

}  // namespace

// Returns the first line that applies, so the order is the priority: failed save, fresh save,
// unsaved changes, changes for the next start, launcher note. An empty text means nothing is
// drawn.
StatusLine StatusLineOf(const SettingsMenuDialog& dialog) {
  // The failure shows only while something is unsaved, so it disappears once the remaining changes
  // are gone, even without another save.
  if (!dialog.save_failure.empty() && HasUnsavedChanges()) {
    return {std::string(Pick("Settings could not be saved: ",
                             "Einstellungen konnten nicht gespeichert werden: ")) +
                dialog.save_failure,
            kFailureRed};
  }
  // saved_at is 0 until a save stores something, and the first test keeps that 0 from being read
  // as a time.
  if (dialog.saved_at > 0 && dialog.Now() - dialog.saved_at < kSavedShownNs) {
    return {std::string(Pick("Saved", "Gespeichert")), 0xff82dc78};
  }
  if (HasUnsavedChanges()) {
    return {std::string(Pick("Not saved yet: Y saves", "Noch nicht gespeichert: Y speichert")),
            kGoldText};
  }
  if (AnyRowChangedForNextStart()) {
    return {std::string(Pick("Changes marked with a dot apply at the next start",
                             "Mit Punkt markierte Änderungen gelten ab dem nächsten Start")),
            kGoldText};
  }
  if (State().launcher_filtered) {
    return {std::string(Pick("Graphics and start-up settings: in the hub before starting",
                             "Grafik und Start-Einstellungen: im Hub vor dem Start")),
            kHintGrey};
  }
  return {};
}

// Falls back to English when there is no German text. The result is a view of one of the
// arguments, so the chosen string must outlive it; string literals and the rows' own labels do.
std::string_view Pick(std::string_view en, std::string_view de) {
  return State().german && !de.empty() ? de : en;
}

bool IsInformationRow(const Setting& row) {
  return row.buttons && row.cvar.empty() && !row.action;
}

// Returns null without pages or rows. Otherwise the pointer leads into the shared pages and holds
// only as long as they are not changed.
const Setting* SelectedRow(const SettingsMenuDialog& dialog) {
  const std::vector<SettingsPage>& pages = State().pages;
  if (pages.empty()) {
    return nullptr;
  }
  const std::vector<Setting>& rows = pages[std::min(dialog.page_index, pages.size() - 1)].settings;
  return rows.empty() ? nullptr : &rows[std::min(dialog.row_index, rows.size() - 1)];
}

void SettingsMenuDialog::Draw(ImGuiIO& io) {
  const float width = io.DisplaySize.x;
  const float height = io.DisplaySize.y;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  // Focus is requested on the first drawn frame only; asking on each frame would take it from any
  // other window continually.
  if (focus_next) {
    ImGui::SetNextWindowFocus();
    focus_next = false;
  }
  ImGui::Begin("##settings_menu", nullptr, kMenuWindowFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Taken before anything is added to the list, so the fade at the end covers the backdrop and all
  // that follows.
  const int first_vertex = list->VtxBuffer.Size;
  list->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), 0x781e0a06);
  const ImVec2 min(0.06f * width, 0.07f * height);
  const ImVec2 max(0.94f * width, 0.93f * height);
  DrawPanel(list, min, max);
  DrawOutlinedText(list, TitleFont(), S(46), ImVec2(min.x + S(38), min.y + S(20)), kGoldText,
                   Pick("SETTINGS", "EINSTELLUNGEN"), S(2.5f));
  DrawTabs(*this, list, min, max);
  // The list takes the left 60 % of the panel; the detail panel gets the rest, less a gap of 30
  // units.
  const float list_right = min.x + 0.6f * (max.x - min.x);
  DrawRows(*this, list, min, max, list_right);
  DrawDetailPanel(list, ImVec2(list_right + S(30), min.y + S(168)),
                  ImVec2(max.x - S(38), max.y - S(86)));
  DrawHints(*this, list, min, max);
  // The prompt comes before the confirmation because a yes there can open the prompt. It is then
  // first drawn on the next frame, so one click cannot answer both.
  if (save_prompt_open) {
    DrawSavePrompt(*this, list, min, max);
  }
  if (confirm_open) {
    DrawConfirmation(*this, list, min, max);
  }
  // The fade runs over 0.15 seconds from opened_at: 75 ms after opening the value is 0.5, and it
  // reaches 1 at 150 ms.
  FadeVertices(list, first_vertex, static_cast<float>(Now() - opened_at) / 1e9f / 0.15f);
  ImGui::End();
}

}  // namespace brightkins::settings_menu
