/*
 * Puts together the pages of the settings menu as plain data: BuildSettingsPages calls one builder
 * after another, and the order of the calls is the order of the pages. Most rows come from
 * FlagRow, which ties a flag's name to texts in two languages and, where given, a list of values;
 * others come ready-made from the brightkins library. The code here reads no flag itself. The one
 * thing passed in from outside is the callback all_settings, which is handed down to the last
 * page.
 */
#include "settings_pages.h"

#include <utility>

#include "graphics_page.h"
#include "portal_rex/achievements/achievements_ui.h"
#include "portal_rex/player_menu/player_menu.h"
#include "portal_rex/settings_menu/settings_actions.h"
#include "setting_rows.h"

namespace dawnrecomp {
namespace {

using brightkins::Setting;
using brightkins::SettingsPage;

SettingsPage FrameRatePage() {
  SettingsPage page{"Frame rate", "Bildrate", {}};
  // Refers to the list inside page, so each push_back fills the page that is returned.
  auto& rows = page.settings;
  // The choice sets the time for a frame: about 33.3 ms at 30, 16.7 ms at 60 and 6.9 ms at 144.
  rows.push_back(FlagRow(
      "frame_rate_limit", "Frame rate", "Bildrate",
      "The game was made for 30 FPS and keeps its normal speed with more.\nBest: your screen's "
      "refresh rate. If your PC can't reach it, the game simply runs as fast as it can.\n\nA few "
      "effects (the shine over \"Press Start\", the portal screen's light) run faster above 30.",
      "Das Spiel ist für 30 FPS gemacht und läuft mit mehr normal schnell.\nAm besten: die "
      "Bildwiederholrate deines Bildschirms. Schafft dein PC das nicht, läuft das Spiel einfach "
      "so schnell, wie er kann.\n\nEinige Effekte (der Glanz über „Drücke Start“, das Licht am "
      "Portal-Bildschirm) laufen über 30 schneller.",
      {{"30", "30 (as on the console)", "30 (wie auf der Konsole)"},
       {"60", "60", "60"},
       {"120", "120", "120"},
       {"144", "144", "144"},
       {"165", "165", "165"},
       {"200", "200", "200"},
       {"240", "240", "240"}}));
  // Without a list of options FlagRow makes an on/off row, and without marks the row asks for no
  // restart.
  rows.push_back(FlagRow(
      "vsync", "VSync", "VSync",
      "Waits for the screen before showing a frame.\nOn: the picture never tears in two when the "
      "camera moves.\nOff: reacts a tiny bit faster but may tear.",
      "Wartet vor jedem Bild auf den Bildschirm.\nAn: Das Bild reißt bei Kamerabewegungen nie in "
      "zwei Teile.\nAus: reagiert minimal schneller, kann aber reißen."));
  // The help text of the gpu_backend row speaks of "the render path above", so this row has to
  // stay before that one.
  rows.push_back(FlagRow(
      "render_target_path_d3d12", "Render path", "Renderpfad",
      "How the Xbox 360's graphics memory is copied.\nFast (RTV): the one to use.\nExact (ROV): "
      "bit for bit, about a third fewer frames. Only for comparing graphics errors.",
      "Wie der Grafikspeicher der Xbox 360 nachgebildet wird.\nSchnell (RTV): der "
      "richtige.\nGenau (ROV): Bit für Bit, rund ein Drittel weniger Bilder. Nur zum Vergleichen "
      "bei Grafikfehlern.",
      {{"rtv", "Fast (RTV)", "Schnell (RTV)"}, {"rov", "Exact (ROV)", "Genau (ROV)"}}));
  // Values count from 0 and labels from 1: "0" is shown as GPU 1. "-1" is no index but the
  // automatic choice. The list is fixed and not taken from the cards in the PC, so it offers two
  // on every machine.
  rows.push_back(FlagRow(
      "d3d12_adapter", "Graphics card", "Grafikkarte",
      "Which graphics card draws the game, for PCs with more than one.",
      "Welche Grafikkarte das Spiel zeichnet, für PCs mit mehreren.",
      {{"-1", "Automatic", "Automatisch"}, {"0", "GPU 1", "GPU 1"}, {"1", "GPU 2", "GPU 2"}}));
  // That "any" means D3D12 is stated only in the label; the text has to be kept true by hand if
  // the automatic choice changes.
  rows.push_back(FlagRow(
      "gpu_backend", "Graphics interface", "Grafikschnittstelle",
      "How the game talks to the graphics card.\nD3D12: the tested one, and the only one with the "
      "render path above.\nVulkan: just as fast, to try if D3D12 causes trouble (crashes, "
      "graphics errors).",
      "Wie das Spiel mit der Grafikkarte spricht.\nD3D12: die getestete und die einzige mit dem "
      "Renderpfad oben.\nVulkan: genauso schnell, zum Ausprobieren, falls D3D12 Probleme macht "
      "(Abstürze, Grafikfehler).",
      {{"any", "Automatic (D3D12)", "Automatisch (D3D12)"},
       {"d3d12", "D3D12", "D3D12"},
       {"vulkan", "Vulkan", "Vulkan"}}));
  return page;
}

SettingsPage GamePage() {
  SettingsPage page{"Game", "Spiel", {}};
  auto& rows = page.settings;
  // Apart from "auto" these values must be names in kLanguageIds: ApplyLanguageSetting would take
  // another word for an unknown one, warn and use English. It runs once at start, hence the
  // restart mark. The languages are labelled in their own words in both menu languages, so that
  // players find theirs even in a menu they cannot read.
  rows.push_back(
      FlagRow("language", "Language", "Sprache",
              "Text and voices.\nAutomatic: the language of Windows, if the game has it.",
              "Texte und Stimmen.\nAutomatisch: die Sprache von Windows, wenn das Spiel "
              "sie hat.",
              {{"auto", "Automatic", "Automatisch"},
               {"english", "English", "English"},
               {"german", "Deutsch", "Deutsch"},
               {"french", "Français", "Français"},
               {"spanish", "Español", "Español"},
               {"italian", "Italiano", "Italiano"}},
              kRestart));
  // The empty options are there only to reach the restart mark behind them; the logos run at
  // start-up, so a change can show at the next start at the earliest.
  rows.push_back(FlagRow("skip_intro", "Skip logo movies", "Logo-Videos überspringen",
                         "Skips the Quillmark, Norbay and Tinwhistle logo videos and the legal "
                         "notice at start-up.",
                         "Überspringt die Logo-Videos von Quillmark, Norbay und Tinwhistle und den "
                         "rechtlichen Hinweis beim Start.",
                         {}, kRestart));
  // No restart mark, unlike the row before: this movie belongs to the start of a new game, which
  // can still come in the same session.
  rows.push_back(FlagRow("skip_opening_movie", "Skip the opening movie",
                         "Eröffnungsfilm überspringen",
                         "Skips the movie at the start of a new game (about a minute).",
                         "Überspringt den Film beim Start eines neuen Spiels (etwa eine Minute)."));
  rows.push_back(brightkins::AchievementsSetting());
  // Gets the whole page and not a row to push. rows stays valid across the call, since it refers
  // to the list and not to an element in it.
  brightkins::AddQuitSettings(page);
  return page;
}

SettingsPage PortalPage() {
  SettingsPage page{"Portal", "Portal", {}};
  auto& rows = page.settings;
  // The stored values differ from the labels: "software" is shown as Virtual and "hybrid" as Both,
  // so look for the values when following this setting through the code. In the help texts the
  // backslash in the folder name must stay doubled; a single one before the "r" would become a
  // carriage return.
  rows.push_back(FlagRow(
      "portal_mode", "Portal", "Portal",
      "Where the figures come from.\nVirtual: the portal menu (Xbox button) puts figures "
      "on.\nBoth: the menu and a real Glimmerstand together, for the figures you have and the "
      "ones you don't.\nUSB only: just the real portal.\nNone: no portal at all.\n\nReal figures "
      "are backed up in figures\\real before the game writes to them.",
      "Woher die Figuren kommen.\nVirtuell: Das Portal-Menü (Xbox-Taste) stellt Figuren "
      "auf.\nBeides: das Menü und ein echtes Glimmerstand zusammen, für die Figuren, die du hast, "
      "und die, die du nicht hast.\nNur USB: nur das echte Portal.\nKeins: gar kein "
      "Portal.\n\nEchte Figuren werden in figures\\real gesichert, bevor das Spiel auf sie "
      "schreibt.",
      {{"software", "Virtual (menu)", "Virtuell (Menü)"},
       {"hybrid", "Both (menu + real portal)", "Beides (Menü + echtes Portal)"},
       {"usb", "Real USB portal only", "Nur echtes USB-Portal"},
       {"none", "None", "Keins"}},
      kRestart));
  // This row and the two after it concern the portal menu and are on/off rows without a restart
  // mark, unlike the portal mode itself.
  rows.push_back(
      FlagRow("portal_menu_auto_open", "Menu opens by itself", "Menü öffnet sich selbst",
              "When the game asks for a Brightkin, the portal menu comes up for that player.",
              "Wenn das Spiel nach einem Brightkin fragt, öffnet sich das Portal-Menü für diesen "
              "Spieler."));
  rows.push_back(FlagRow("portal_menu_owned_only", "Only my figures", "Nur eigene Figuren",
                         "The portal menu lists only figures that have a figure file.",
                         "Das Portal-Menü zeigt nur Figuren, zu denen es eine Figurendatei gibt."));
  rows.push_back(FlagRow(
      "portal_menu_later_versions", "Later games' figures", "Figuren späterer Spiele",
      "Also shows the tabs of later games, with figures of the Brightkins this game "
      "knows.\n\nThose figures are among each Brightkin's versions (Y) anyway; the game plays "
      "them as its own.",
      "Zeigt auch die Reiter späterer Spiele, mit Figuren der Brightkin, die dieses Spiel "
      "kennt.\n\nDiese Figuren stehen ohnehin bei den Versionen jedes Brightkins (Y); das Spiel "
      "spielt sie wie seine eigenen."));
  return page;
}

SettingsPage ControlsPage() {
  SettingsPage page{"Controls", "Steuerung", {}};
  auto& rows = page.settings;
  // Built by hand because FlagRow needs a flag and this row has none; it only informs.
  Setting overview;
  overview.en = "Overview";
  overview.de = "Übersicht";
  overview.help_en =
      "Every menu button on the controller. The game's own buttons (jump, attacks) are shown by "
      "the game: Pause > Options > Controls.";
  overview.help_de =
      "Alle Menü-Tasten am Controller. Die Tasten des Spiels selbst (Sprung, Angriffe) zeigt das "
      "Spiel: Pause > Optionen > Steuerung.";
  // The one field that sets this row apart from bare text, as it has no options and no action.
  overview.buttons = true;
  rows.push_back(std::move(overview));
  // A value lists alternatives separated by commas, and "+" joins buttons pressed together.
  // "guide,back+start,hold_back" thus gives three ways to open the menu, the same three its label
  // names. Value and label are separate texts and have to be changed together.
  rows.push_back(brightkins::ButtonSetting(
      "portal_menu_open_buttons", "Portal menu", "Portal-Menü",
      "What opens the portal menu on a controller (keyboard: F6). Applies to every "
      "controller.\n\nIf the Xbox button also opens the Xbox Game Bar, turn the Game Bar off in "
      "Windows.",
      "Womit sich das Portal-Menü am Controller öffnet (Tastatur: F6). Gilt für jeden "
      "Controller.\n\nÖffnet die Xbox-Taste auch die Xbox Game Bar, die Game Bar in Windows "
      "ausschalten.",
      {{"guide,back+start,hold_back", "Xbox, Back+Start, hold Back",
        "Xbox, Back+Start, Back halten"},
       {"guide", "Xbox button only", "Nur Xbox-Taste"},
       {"back+start,hold_back", "Back+Start, hold Back", "Back+Start, Back halten"},
       {"back+start", "Back+Start only", "Nur Back+Start"}}));
  // No button combination is offered in more than one row of this page: Back+Y and Back+B here,
  // Back+LB for the player menu, Back+RB and Back+X for the settings. Keep it so when adding one,
  // or two menus could be set to the same buttons.
  rows.push_back(brightkins::ButtonSetting(
      "portal_item_off_buttons", "Portal overview", "Portal-Übersicht",
      "Opens the portal overview: what is on the portal, each figure taken off on its own, the "
      "magic item too (keyboard: F5).",
      "Öffnet die Portal-Übersicht: was auf dem Portal steht, jede Figur einzeln "
      "herunterzunehmen, das magische Objekt auch (Tastatur: F5).",
      {{"back+y", "Back+Y", "Back+Y"}, {"back+b", "Back+B", "Back+B"}, {"", "Off", "Aus"}}));
  // In the value the sticks are "ls" and "rs", in the label L3 and R3. The help text of the
  // keyboard player row names this combination too.
  rows.push_back(brightkins::ButtonSetting(
      "player_menu_buttons", "Player menu", "Spieler-Menü",
      "Opens the player menu: which controller plays as which player (keyboard: F9).",
      "Öffnet das Spieler-Menü: welcher Controller welcher Spieler ist (Tastatur: F9).",
      {{"ls+rs", "L3+R3 (press both sticks)", "L3+R3 (beide Sticks drücken)"},
       {"back+lb", "Back+LB", "Back+LB"},
       {"", "Off", "Aus"}}));
  rows.push_back(brightkins::PlayerMenuSetting());
  // Offers no Off, unlike the portal overview and the player menu: with it, someone playing by
  // controller alone could lose the way back into this menu. The keyboard key is only mentioned in
  // the text and is not set by this row.
  rows.push_back(brightkins::ButtonSetting(
      "settings_menu_buttons", "Settings", "Einstellungen", "Opens this menu (keyboard: F4).",
      "Öffnet dieses Menü (Tastatur: F4).",
      {{"back+rb", "Back+RB", "Back+RB"}, {"back+x", "Back+X", "Back+X"}}));
  rows.push_back(FlagRow("mnk_mode", "Keyboard and mouse", "Tastatur und Maus",
                         "Play with the keyboard as a controller.",
                         "Mit der Tastatur als Controller spielen."));
  // Kept in a variable first, because FlagRow has no parameter for the dependency set below.
  Setting keyboard_player = FlagRow(
      "keyboard_player", "Keyboard plays as", "Tastatur spielt als",
      "Which player the keyboard is. Controllers are assigned in the player menu (L3 + R3).",
      "Welcher Spieler die Tastatur ist. Controller teilst du im Spieler-Menü zu (L3 + R3).",
      {{"1", "Player 1", "Spieler 1"}, {"2", "Player 2", "Spieler 2"}});
  // Must be the exact name of the flag in the row above, since the player number means something
  // only while the keyboard acts as a controller.
  keyboard_player.enabled_by = "mnk_mode";
  rows.push_back(std::move(keyboard_player));
  return page;
}

// The page has a single row, which carries an action in place of a flag and its values.
SettingsPage AdvancedPage(std::function<void()> all_settings) {
  Setting row;
  row.en = "All settings (developers, keyboard and mouse)";
  row.de = "Alle Einstellungen (Entwickler, Tastatur und Maus)";
  row.help_en =
      "The SDK's full list of every setting (F10). Its \"Save to config\" button rewrites the "
      "whole settings file and drops its comments; this menu saves only what you change.";
  row.help_de =
      "Die vollständige Liste aller Einstellungen des SDK (F10). Sein \"Save to config\" schreibt "
      "die ganze Einstellungsdatei neu und verwirft ihre Kommentare; dieses Menü speichert nur, "
      "was du änderst.";
  // The callback came in by value and is not used again here, so it is moved into the row and not
  // copied.
  row.action = std::move(all_settings);
  return SettingsPage{"Advanced", "Erweitert", {std::move(row)}};
}

}  // namespace

// Each call builds a new set of pages and returns it by value, so a caller may change its copy
// without touching another.
std::vector<SettingsPage> BuildSettingsPages(std::function<void()> all_settings) {
  std::vector<SettingsPage> pages;
  pages.push_back(GraphicsPage());
  pages.push_back(FrameRatePage());
  pages.push_back(GamePage());
  pages.push_back(PortalPage());
  pages.push_back(ControlsPage());
  // The last use of all_settings: it is moved away here, so a page added after this line could no
  // longer rely on it.
  pages.push_back(AdvancedPage(std::move(all_settings)));
  return pages;
}

}  // namespace dawnrecomp
