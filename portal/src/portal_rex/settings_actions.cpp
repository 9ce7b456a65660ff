/*
 * Supplies the settings menu's quit and restart actions, the rows that trigger them, and an
 * automatic fullscreen resolution. A restart spans two processes: the running game starts a second
 * one with its own process id on the command line and then asks itself to quit, while the second
 * reads that id and waits, up to a limit, for the first to end. Quitting goes through one shared
 * handler behind a mutex, so a handler has to be set before either row can close the window.
 */
#include "portal_rex/settings_actions.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "portal_rex/problem_note.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_schema.h"
#include "rex/cvar.h"
#include "rex/logging.h"

extern char** environ;

REX_DECLARE_FLAG(std::uint32_t, restart_wait_pid);
REX_DECLARE_FLAG(bool, started_by_launcher);

namespace brightkins {
namespace {

constexpr std::string_view kRestartMark = "--restart_wait_pid";

std::mutex quit_mutex;
std::function<void()> quit_handler;

// Copies the handler under the lock and calls the copy after releasing it, so a handler that
// itself calls SetQuitHandler does not lock quit_mutex twice. With no handler set the request does
// nothing.
void RequestQuit() {
  std::function<void()> handler;
  {
    std::lock_guard lock(quit_mutex);
    handler = quit_handler;
  }
  if (handler) {
    handler();
  }
}

// Splits the kernel's copy of the command line, in which a zero byte ends each argument. An empty
// argument is kept as an empty string; when the file cannot be read the list is empty.
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> argv;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    argv.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

// Starts the program again with its own arguments; no descriptor but the
// standard three is handed on.
bool StartAgain() {
  char program[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for it.
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    return false;
  }
  program[length] = '\0';
  const std::vector<std::string> arguments = RestartArguments(OwnArguments(), ::getpid());
  std::vector<char*> argv;
  // These pointers reach into the strings of arguments, which must stay unchanged until
  // posix_spawn has returned.
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  const int result = posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

// Starts the new process first and asks for the quit only when that worked, so a failed start
// leaves the running game open.
void RestartGame() {
  if (!StartAgain()) {
    REXLOG_WARN("core", "Settings menu: could not start the game again");
    return;
  }
  REXLOG_INFO("core", "Settings menu: restarting");
  RequestQuit();
}

// Without pidfds (kernels before 5.3) the process is looked for every 50 ms.
bool PollUntilGone(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Signal 0 is not delivered, it only tests whether the process exists; EPERM means that it
  // exists but may not be signalled.
  while (::kill(pid, 0) == 0 || errno == EPERM) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A pidfd becomes readable when its process ends. False means that the limit passed or poll
// failed.
bool WaitUntilGone(int pidfd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd wait{pidfd, POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // An interrupted poll is repeated with the time that is left, so signals do not lengthen the
    // wait. The clamp to 0 matters because a negative timeout would make poll wait without end.
    const int ready = ::poll(&wait, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) {
      return ready > 0;
    }
  }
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
  // Together with the 0 above this gives eleven choices, 0 to 100 in steps of ten.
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

// Drops an earlier mark in both spellings, "--restart_wait_pid 10" and "--restart_wait_pid=10",
// and appends one for pid, so repeated restarts do not pile up marks. The program name at index 0
// is kept whatever it says. Example: game, --restart_wait_pid=10, --x with pid 42 becomes game,
// --x, --restart_wait_pid=42.
std::vector<std::string> RestartArguments(std::vector<std::string> argv, pid_t pid) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string_view argument = argv[i];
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
  // The upper bound keeps the cast to the signed pid_t from going negative, which kill would take
  // for a process group.
  if (pid == 0 || pid > INT_MAX) {
    return;  // no process has such an id
  }
  const auto old_game = static_cast<pid_t>(pid);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, old_game, 0));
  // Other failures, such as a kernel that lacks the call, leave pidfd negative and lead to the
  // polling below.
  if (pidfd < 0 && errno == ESRCH) {
    return;  // the old game has gone already
  }
  bool ended = false;
  if (pidfd >= 0) {
    ended = WaitUntilGone(pidfd, limit);
    ::close(pidfd);
  } else {
    ended = PollUntilGone(old_game, limit);
  }
  REXLOG_INFO("core", "Settings menu: restarted; the old game {}",
              ended ? "has ended" : "is still running");
}

// Starts SDL's video part only when it is not running and then stops it again, so a window that
// already uses it is left alone. The size is that of display 0; nullopt means that SDL could not
// tell.
std::optional<ScreenSize> PrimaryScreenSize() {
  const bool video_was_up = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!video_was_up && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return std::nullopt;
  }
  SDL_DisplayMode mode{};
  const bool found = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  if (!video_was_up) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return found ? std::optional(ScreenSize{mode.w, mode.h}) : std::nullopt;
}

// The GPU and presenter flags are defined in the executable's entry object
// (rexruntime_main), which no library links: they are read by name.
void ResolutionFromScreenIfAutomatic(const ScreenSizeQuery& screen_size) {
  // A schema run, a resolution already set and windowed play each leave the flag untouched, and
  // the screen is then not even asked.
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
