/*
 * Builds the settings menu's pages once and opens its dialog on a key or a controller combination.
 * RegisterSettingsMenu keeps the drawer and context in file globals, puts the keyboard and
 * controller pages among the application's, filters the result for a launcher start and records
 * start values before it installs the two triggers. Each trigger notes in the shared menu state
 * how the menu was opened and then goes through OpenSettingsMenu, which allows one dialog at a
 * time. A dialog that closes itself has its deletion posted to the UI thread, while shutdown
 * deletes it directly.
 */
#include "portal_rex/settings_menu/settings_menu.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "portal_rex/dev_overlays/problem_note.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "rex/ui/windowed_app_context.h"

REX_DEFINE_FLAG(std::int32_t, game_volume, 100, "Audio", "The game's volume, 0-100 %",
                {.range = rex::cvar::Range{0, 100}});
REX_DEFINE_FLAG(bool, show_fps, false, "UI",
                "Shows the game's frame rate in the top left corner (F3 switches it too)");
REX_DEFINE_FLAG(std::uint32_t, restart_wait_pid, 0, "Launcher",
                "Set by F4's \"Spiel neu starten\": the new game waits for this process to end "
                "first");
// Read once, in RegisterSettingsMenu: a change after that no longer affects which pages and rows
// exist.
REX_DEFINE_FLAG(bool, started_by_launcher, false, "Launcher",
                "Started by the Lanternhall launcher: the settings menu leaves out the Graphics "
                "page and the start-up settings, which the launcher sets");

namespace brightkins {
namespace {

using settings_menu::SettingsMenuDialog;
using settings_menu::State;

// Ties a cvar name to its row label in both languages. The order in the tables below is the order
// of the rows on the page.
struct FlagLabel {
  const char* flag;
  const char* en;
  const char* de;
};

constexpr FlagLabel kKeybindRows[] = {
    {"keybind_a", "A button", "A-Taste"},
    {"keybind_b", "B button", "B-Taste"},
    {"keybind_x", "X button", "X-Taste"},
    {"keybind_y", "Y button", "Y-Taste"},
    {"keybind_lstick_up", "Move up", "Laufen: hoch"},
    {"keybind_lstick_down", "Move down", "Laufen: runter"},
    {"keybind_lstick_left", "Move left", "Laufen: links"},
    {"keybind_lstick_right", "Move right", "Laufen: rechts"},
    {"keybind_rstick_up", "Camera up", "Kamera: hoch"},
    {"keybind_rstick_down", "Camera down", "Kamera: runter"},
    {"keybind_rstick_left", "Camera left", "Kamera: links"},
    {"keybind_rstick_right", "Camera right", "Kamera: rechts"},
    {"keybind_left_trigger", "Left trigger (LT)", "Linker Trigger (LT)"},
    {"keybind_right_trigger", "Right trigger (RT)", "Rechter Trigger (RT)"},
    {"keybind_left_shoulder", "Left shoulder (LB)", "Linke Schultertaste (LB)"},
    {"keybind_right_shoulder", "Right shoulder (RB)", "Rechte Schultertaste (RB)"},
    {"keybind_lstick_press", "Left stick press (L3)", "Linken Stick drücken (L3)"},
    {"keybind_rstick_press", "Right stick press (R3)", "Rechten Stick drücken (R3)"},
    {"keybind_dpad_up", "D-pad up", "Steuerkreuz hoch"},
    {"keybind_dpad_down", "D-pad down", "Steuerkreuz runter"},
    {"keybind_dpad_left", "D-pad left", "Steuerkreuz links"},
    {"keybind_dpad_right", "D-pad right", "Steuerkreuz rechts"},
    {"keybind_back", "Back", "Back"},
    {"keybind_start", "Start", "Start"},
};

constexpr FlagLabel kPadMapRows[] = {
    {"pad_map_a", "A button", "A-Taste"},
    {"pad_map_b", "B button", "B-Taste"},
    {"pad_map_x", "X button", "X-Taste"},
    {"pad_map_y", "Y button", "Y-Taste"},
    {"pad_map_lb", "Left shoulder (LB)", "Linke Schultertaste (LB)"},
    {"pad_map_rb", "Right shoulder (RB)", "Rechte Schultertaste (RB)"},
    {"pad_map_lt", "Left trigger (LT)", "Linker Trigger (LT)"},
    {"pad_map_rt", "Right trigger (RT)", "Rechter Trigger (RT)"},
    {"pad_map_ls", "Left stick press (L3)", "Linken Stick drücken (L3)"},
    {"pad_map_rs", "Right stick press (R3)", "Rechten Stick drücken (R3)"},
};

// One text serves every key row. It describes how ListenForKey treats Escape and Delete, so a
// change there needs a change in both languages here.
constexpr const char* kKeyRowHelpEn =
    "The key that plays this controller button.\nA (or a click), then the key you want.\nEsc: "
    "keeps the old one.\nDelete: puts the default back.\n\nY saves.";
constexpr const char* kKeyRowHelpDe =
    "Die Taste, die diese Controller-Taste spielt.\nA (oder ein Klick), dann die gewünschte Taste "
    "drücken.\nEsc: lässt die alte.\nEntf: holt die Standardtaste zurück.\n\nY speichert.";
constexpr const char* kButtonRowHelpEn =
    "What this button does in the game.\nAs printed: its own job.\nAnother button: that button's "
    "job, e.g. RB on B for the ability; B keeps its own.\nNothing: the button does nothing.";
constexpr const char* kButtonRowHelpDe =
    "Was diese Taste im Spiel macht.\nWie aufgedruckt: ihre eigene Aufgabe.\nEine andere Taste: "
    "deren Aufgabe, z. B. RB auf B für die Fähigkeit; B behält seine eigene.\nNichts: Die Taste "
    "macht nichts.";
constexpr const char* kVibrationHelpEn =
    "How strongly this player's controller vibrates.\n\nIt buzzes briefly at each change, so you "
    "feel the new strength.";
constexpr const char* kVibrationHelpDe =
    "Wie stark der Controller dieses Spielers vibriert.\n\nBei jeder Änderung vibriert er kurz, "
    "so spürst du die neue Stärke.";

// Neither pointer is owned here; RegisterSettingsMenu sets both. While the drawer is null,
// OpenSettingsMenu does nothing.
rex::ui::ImGuiDrawer* g_drawer = nullptr;
rex::ui::WindowedAppContext* g_context = nullptr;
// Not destroyed at exit: by then the drawer it is registered with has gone.
SettingsMenuDialog* g_open_dialog = nullptr;

bool IsRegistered(const char* flag) {
  return rex::cvar::GetFlagInfo(flag).has_value();
}

// Goes through ApplySetting, as a captured key does, so the new values take the same path as a
// change made on a single row. Flags that are not registered are skipped.
void PutEveryKeyBack() {
  for (const FlagLabel& row : kKeybindRows) {
    if (const auto flag = rex::cvar::GetFlagInfo(row.flag)) {
      settings_menu::ApplySetting(row.flag, flag->default_value);
    }
  }
}

SettingsPage KeyboardPage() {
  SettingsPage page{"Keyboard", "Tastatur", {}};
  for (const FlagLabel& row : kKeybindRows) {
    if (IsRegistered(row.flag)) {
      Setting key = FlagSetting(row.flag, row.en, row.de, kKeyRowHelpEn, kKeyRowHelpDe);
      // Marks the row for key capture: Navigate then waits for a key press where another row would
      // step through options.
      key.key = true;
      // Ties the row to mnk_mode: while that flag is not true the row is drawn dimmed and Navigate
      // ignores changes to it.
      key.enabled_by = "mnk_mode";
      page.settings.push_back(std::move(key));
    }
  }
  // The reset row only makes sense below at least one key row. Without any, the page stays empty
  // and InsertAfter drops it.
  if (!page.settings.empty()) {
    Setting reset = FlagSetting(
        "", "Put every key back", "Alle Tasten zurücksetzen",
        "Every key on this page back to the one it had at first. Y saves, B leaves them as they "
        "were.",
        "Alle Tasten dieser Seite wieder auf die, die sie am Anfang hatten. Y speichert, B lässt "
        "sie, wie sie waren.");
    reset.immediate = true;
    reset.action = PutEveryKeyBack;
    page.settings.push_back(std::move(reset));
  }
  return page;
}

std::vector<SettingOption> ButtonMapOptions() {
  return {{"", "As printed", "Wie aufgedruckt"},
          {"a", "A", "A"},
          {"b", "B", "B"},
          {"x", "X", "X"},
          {"y", "Y", "Y"},
          {"lb", "LB", "LB"},
          {"rb", "RB", "RB"},
          {"lt", "LT", "LT"},
          {"rt", "RT", "RT"},
          {"ls", "L3", "L3"},
          {"rs", "R3", "R3"},
          {"off", "Nothing", "Nichts"}};
}

// Eleven choices: off, then 10 to 100 in steps of ten. The stored value is the bare number and
// only the label has the percent sign, e.g. "30" is shown as "30 %".
std::vector<SettingOption> VibrationOptions() {
  std::vector<SettingOption> options{{"0", "Off", "Aus"}};
  for (int percent = 10; percent <= 100; percent += 10) {
    const std::string value = std::to_string(percent);
    options.push_back({value, value + " %", value + " %"});
  }
  return options;
}

SettingsPage ControllerPage() {
  SettingsPage page{"Controller", "Controller", {}};
  for (const FlagLabel& row : kPadMapRows) {
    if (IsRegistered(row.flag)) {
      page.settings.push_back(FlagSetting(row.flag, row.en, row.de, kButtonRowHelpEn,
                                          kButtonRowHelpDe, ButtonMapOptions()));
    }
  }
  // Builds the flag name from the player number, pad_rumble_p1 and pad_rumble_p2; a player whose
  // flag is not registered gets no row.
  for (int player = 1; player <= 2; ++player) {
    const std::string flag = "pad_rumble_p" + std::to_string(player);
    if (IsRegistered(flag.c_str())) {
      const std::string number = std::to_string(player);
      page.settings.push_back(FlagSetting(flag.c_str(), ("Vibration, player " + number).c_str(),
                                          ("Vibration, Spieler " + number).c_str(),
                                          kVibrationHelpEn, kVibrationHelpDe, VibrationOptions()));
    }
  }
  return page;
}

// Compares the English title, which stays the same whatever language is shown. The iterator is
// good only until the next insert or erase on pages.
std::vector<SettingsPage>::iterator PageTitled(std::vector<SettingsPage>& pages,
                                               std::string_view en) {
  return std::find_if(pages.begin(), pages.end(),
                      [&](const SettingsPage& page) { return page.en == en; });
}

// Puts the page right after the one titled anchor, or at the end without it.
void InsertAfter(std::vector<SettingsPage>& pages, std::string_view anchor, SettingsPage page) {
  // A page without rows is left out, so it cannot serve as an anchor for a later page either.
  if (page.settings.empty()) {
    return;
  }
  // at + 1 is valid only for a page that was found; past the end it would be undefined, hence the
  // separate case.
  auto at = PageTitled(pages, anchor);
  pages.insert(at == pages.end() ? at : at + 1, std::move(page));
}

// A row belongs to the launcher when it is marked for a restart or when its flag does not take
// effect immediately. Rows without a cvar and rows whose flag is not registered are kept unless
// marked for a restart.
bool LauncherSetsIt(const Setting& row) {
  if (row.restart) {
    return true;
  }
  const std::optional<rex::cvar::FlagEntry> flag =
      row.cvar.empty() ? std::nullopt : rex::cvar::GetFlagInfo(row.cvar);
  return flag && flag->lifecycle != rex::cvar::Lifecycle::kImmediate;
}

// The last step has to follow the row filter, because that filter can empty a page. With no empty
// pages left, each remaining tab has a row to select.
void LeaveOutWhatTheLauncherSets(std::vector<SettingsPage>& pages) {
  std::erase_if(pages, [](const SettingsPage& page) { return page.en == "Graphics"; });
  for (SettingsPage& page : pages) {
    std::erase_if(page.settings, LauncherSetsIt);
  }
  std::erase_if(pages, [](const SettingsPage& page) { return page.settings.empty(); });
}

std::vector<SettingsPage> ArrangePages(std::vector<SettingsPage> pages) {
  const auto game = PageTitled(pages, "Game");
  if (game != pages.end()) {
    // Moves the game page to the front and keeps the others in order: Controls, Graphics, Game
    // becomes Game, Controls, Graphics.
    std::rotate(pages.begin(), game, game + 1);
  }
  // The order of these two calls matters, since the second looks for the page the first inserts.
  // If no key flag is registered there is no Keyboard page, and Controller goes to the end.
  InsertAfter(pages, "Controls", KeyboardPage());
  InsertAfter(pages, "Keyboard", ControllerPage());
  return pages;
}

// The global is cleared before the dialog is destroyed, so nothing that runs in the destructor can
// find a half-destroyed dialog through it. With no dialog open this does nothing.
void DeleteOpenDialog() {
  std::unique_ptr<SettingsMenuDialog> dialog(std::exchange(g_open_dialog, nullptr));
}

void OpenSettingsMenu() {
  if (g_open_dialog != nullptr || g_drawer == nullptr) {
    return;
  }
  bool start_later = false;
  // Another menu holds the input. If it refuses to close, this one does not open; if it agrees,
  // the dialog is created in waiting state and starts itself from OnDraw once IsMenuOpen turns
  // false.
  if (IsMenuOpen()) {
    if (!CloseOpenMenu()) {
      return;
    }
    start_later = true;
  }
  auto dialog = std::make_unique<SettingsMenuDialog>(g_drawer, g_context, start_later);
  // Close can run in the middle of the dialog's own OnDraw, so deleting it here would destroy the
  // object whose method is still running. The deletion is posted for later instead.
  dialog->on_closed = [] {
    if (g_context != nullptr) {
      g_context->CallInUIThreadDeferred(DeleteOpenDialog);
    }
  };
  // The language is settled at each opening and before the first frame is drawn, as Pick reads it
  // for every text.
  State().german = IsGerman();
  if (!start_later) {
    dialog->Start();
  }
  g_open_dialog = dialog.release();
}

void OnSettingsMenuKey() {
  if (g_open_dialog != nullptr) {
    return;  // the open menu closes itself on its key
  }
  // Both flags are set each time, because they keep their values from the previous opening and
  // Start reads them to choose between key and button hints.
  State().opened_by_keyboard = true;
  State().opened_by_combination = false;
  OpenSettingsMenu();
}

// On the controller-polling thread: only posts.
void OnSettingsMenuCombination(rex::input::DeviceId device, std::uint32_t /*player*/) {
  if (g_context == nullptr) {
    return;
  }
  // The shared menu state belongs to the UI thread, so it is written inside the posted call. The
  // device id is captured by value because this function has returned by then.
  g_context->CallInUIThread([device] {
    State().opened_by_keyboard = false;
    State().opening_device = device;
    State().opened_by_combination = true;
    OpenSettingsMenu();
  });
}

}  // namespace

void RegisterSettingsMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                          std::vector<SettingsPage> pages, std::filesystem::path settings_file) {
  // The globals come first: the handlers installed at the end rely on them.
  g_drawer = drawer;
  g_context = context;
  InitProblemNote(drawer, context);
  settings_menu::MenuState& state = State();
  state.settings_file = std::move(settings_file);
  settings_menu::ApplyVolumeFlag();
  if (context != nullptr && FLAGS_show_fps.Get()) {
    context->CallInUIThreadDeferred(settings_menu::ToggleFpsDisplay);
  }
  // Arranging comes before the launcher filter so that the added keyboard and controller rows are
  // filtered too.
  state.pages = ArrangePages(std::move(pages));
  state.launcher_filtered = FLAGS_started_by_launcher.Get();
  if (state.launcher_filtered) {
    LeaveOutWhatTheLauncherSets(state.pages);
  }
  // Taken after the filter, so only rows that are really shown have a start value. Rows without a
  // cvar, such as plain actions, have nothing to record.
  state.start_values.clear();
  for (const SettingsPage& page : state.pages) {
    for (const Setting& row : page.settings) {
      if (!row.cvar.empty()) {
        state.start_values[row.cvar] = rex::cvar::GetFlagByName(row.cvar);
      }
    }
  }
  // Installed last, when pages and start values are complete, so an opening cannot meet a
  // half-built menu.
  SetComboHandler(kSettingsMenu, OnSettingsMenuCombination);
  rex::ui::RegisterBind("bind_settings_menu", "F4", "Open or close the settings menu",
                        OnSettingsMenuKey);
}

void SetControllerPicture(ControllerPicture&& picture) {
  ControllerPicture& kept = State().controller_picture;
  // Handing in the kept picture itself has to end here, since the reset on the last line would
  // otherwise wipe it.
  if (&picture == &kept) {
    return;
  }
  kept.picture_name = std::move(picture.picture_name);
  kept.spots = std::move(picture.spots);
  kept.width = picture.width;
  kept.height = picture.height;
  // Moving the two containers leaves width and height behind in the argument; the reset clears
  // them along with whatever the moves left.
  picture = ControllerPicture{};
}

// Deletes at once rather than posting: a posted call might run only after the drawer has gone. The
// dialog's destructor gives the input back if the menu was still open.
void ShutdownSettingsMenu() {
  DeleteOpenDialog();
  ShutdownProblemNote();
}

}  // namespace brightkins
