/*
 * Builds the menu entries for volume, frame rate, problem reports, quitting and restarting, and
 * holds steps for the program's start. A restart first starts a second process with this one's id
 * in its arguments, then asks the window to close; the new process uses the id to wait for the old
 * one. The quit handler is shared behind a mutex, and until one is set a quit request does
 * nothing. The last two functions supply a resolution from the desktop when fullscreen has none
 * set.
 */
#include "portal_rex/settings_menu/settings_actions.h"

#include <SDL.h>

#include <climits>
#include <cstdint>
#include <mutex>

#include "portal_rex/dev_overlays/problem_note.h"
#include "portal_rex/settings/own_process.h"
#include "portal_rex/settings/settings_schema.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DECLARE_FLAG(std::uint32_t, restart_wait_pid);
REX_DECLARE_FLAG(bool, started_by_launcher);

namespace brightkins {
namespace {

constexpr std::string_view kRestartMark = "--restart_wait_pid";

std::mutex quit_mutex;
std::function<void()> quit_handler;

void RequestQuit() {
  std::function<void()> handler;
  {
    std::lock_guard lock(quit_mutex);
    // Copied under the lock and called outside it: a handler that calls SetQuitHandler would
    // otherwise lock the same mutex twice.
    handler = quit_handler;
  }
  if (handler) {
    handler();
  }
}

void RestartGame() {
  // The new process comes first, so a failed start leaves this game running; the two overlap until
  // this one has quit.
  if (!StartProgramAgain(RestartArguments(OwnArguments(), OwnProcessId()))) {
    REXLOG_WARN("core", "Settings menu: could not start the game again");
    return;
  }
  REXLOG_INFO("core", "Settings menu: restarting");
  RequestQuit();
}

}  // namespace

void SetQuitHandler(std::function<void()> close_window) {
  std::lock_guard lock(quit_mutex);
  quit_handler = std::move(close_window);
}

void AddQuitSettings(SettingsPage& page) {
  Setting volume = FlagSetting(
      "game_volume", "Volume", "Lautstärke",
      "How loud the game is, heard while you change it.\n\nWindows' own volume stays as it is.",
      "Wie laut das Spiel ist, schon beim Verstellen zu hören.\n\nDie Lautstärke von Windows "
      "bleibt, wie sie ist.");
  volume.options.push_back({"0", "Off", "Aus"});
  // The value texts have to match the flag's under ValuesEqual. A flag at 75 matches none of the
  // eleven, so the next step in either direction goes to 0.
  for (int percent = 10; percent <= 100; percent += 10) {
    const std::string value = std::to_string(percent);
    volume.options.push_back({value, value + " %", value + " %"});
  }
  page.settings.push_back(std::move(volume));

  page.settings.push_back(FlagSetting(
      "show_fps", "Frame rate display", "FPS-Anzeige",
      "Shows the game's frame rate in the top left corner. F3 switches it in the game too.",
      "Zeigt oben links die Bildrate des Spiels. F3 schaltet sie im Spiel auch um."));

  Setting problem = FlagSetting(
      "", "Report a problem", "Problem melden",
      "Keeps the picture of this moment and what kind of problem it is (and a few words typed "
      "on the keyboard if you like).\n\nReport a problem in Lanternhall sends it along with the "
      "logs.",
      "Speichert das Bild von genau jetzt und welche Art Problem es ist (auf Wunsch mit ein paar "
      "Worten von der Tastatur).\n\nProblem melden im Hub schickt es mit den Logs mit.");
  problem.action = OpenProblemNote;
  page.settings.push_back(std::move(problem));

  Setting quit = FlagSetting(
      "", "Quit the game", "Spiel beenden",
      "Closes the game, as its window's X does. What the game saved stays saved.",
      "Schließt das Spiel wie das X des Fensters. Was das Spiel gespeichert hat, bleibt "
      "gespeichert.");
  quit.confirm_en = "Quit the game?";
  quit.confirm_de = "Spiel beenden?";
  quit.action = RequestQuit;
  page.settings.push_back(std::move(quit));

  // Tested once, as the page is built; the rows above are added in either case.
  if (!FLAGS_started_by_launcher.Get()) {
    Setting restart = FlagSetting(
        "", "Restart the game", "Spiel neu starten",
        "Closes the game and starts it again, for the settings that apply only from the next "
        "start.",
        "Schließt das Spiel und startet es wieder, für die Einstellungen, die erst beim nächsten "
        "Start gelten.");
    restart.confirm_en = "Restart the game?";
    restart.confirm_de = "Spiel neu starten?";
    restart.action = RestartGame;
    page.settings.push_back(std::move(restart));
  }
}

std::vector<std::string> RestartArguments(std::vector<std::string> argv, pid_t pid) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string_view argument = argv[i];
    // Both spellings of an older mark are dropped, or ids of earlier processes would pile up with
    // each restart. With pid 97, "game --restart_wait_pid 41 --x" becomes "game --x
    // --restart_wait_pid=97". Index 0 is the program itself and is kept whatever it says.
    if (i > 0 && argument == kRestartMark) {
      ++i;  // the mark's value as the next argument
    } else if (i == 0 || !argument.starts_with(std::string(kRestartMark) + "=")) {
      kept.push_back(std::move(argv[i]));
    }
  }
  kept.push_back(std::string(kRestartMark) + "=" + std::to_string(pid));
  return kept;
}

void WaitForRestartedInstance(std::chrono::milliseconds limit) {
  const std::uint32_t pid = FLAGS_restart_wait_pid.Get();
  if (pid == 0 || pid > INT_MAX) {
    return;  // no process has such an id
  }
  // The wait is bounded by limit: if the old game still runs after it, that is only logged and the
  // start goes on.
  const ProcessWait wait = WaitUntilProcessEnds(pid, limit);
  if (wait == ProcessWait::kAlreadyGone) {
    return;
  }
  REXLOG_INFO("core", "Settings menu: restarted; the old game {}",
              wait == ProcessWait::kEnded ? "has ended" : "is still running");
}

std::optional<ScreenSize> PrimaryScreenSize() {
  const bool video_was_up = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!video_was_up && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return std::nullopt;
  }
  SDL_DisplayMode mode{};
  const bool found = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  // Only a video subsystem started here is shut down again, and only after the mode was read; one
  // that was already up stays up for its other users.
  if (!video_was_up) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return found ? std::optional(ScreenSize{mode.w, mode.h}) : std::nullopt;
}

// The GPU and presenter flags are defined in the executable's entry object
// (rexruntime_main), which no library links: they are read by name.
void ResolutionFromScreenIfAutomatic(const ScreenSizeQuery& screen_size) {
  // A resolution already set wins, and a windowed start is left alone. The screen is queried only
  // once these tests pass; a size of 2560 by 1440 then becomes the text 2560x1440.
  if (IsSettingsSchemaRequested() || !rex::cvar::GetFlagByName("resolution").empty() ||
      !settings_menu::FlagIsTrue("fullscreen")) {
    return;
  }
  const std::optional<ScreenSize> size = screen_size();
  if (!size || size->width <= 0 || size->height <= 0) {
    return;
  }
  const std::string text = std::to_string(size->width) + "x" + std::to_string(size->height);
  if (rex::cvar::SetFlagByName("resolution", text)) {
    REXLOG_INFO("core", "Settings menu: resolution automatic in fullscreen, the screen's {}", text);
  }
}

}  // namespace brightkins
