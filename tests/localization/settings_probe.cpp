// A small program on the settings modules, run as a child by the tests, so that
// storing, reading back at the next start, the schema run and the restart are
// seen as separate processes see them. It links the program's libraries whole,
// so it knows exactly the flags the program defines.
//   settings_probe store FILE NAME VALUE   stores one setting ("stored" or "refused")
//   settings_probe read FILE NAME...       loads FILE as at start, prints NAME=VALUE lines
//   settings_probe schema [--flags]        writes the schema when settings_schema is set
//   settings_probe restart DIR [--flags]   first run restarts itself; the restarted one
//                                          waits and writes its arguments to DIR/arguments
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "language.h"
#include "portal_rex/settings_menu/settings_actions.h"
#include "portal_rex/settings/settings_file.h"
#include "portal_rex/settings/settings_schema.h"
#include "rex/cvar.h"
#include "settings_pages.h"

REX_DEFINE_FLAG(bool, probe_bool, true, "Graphics", "A bool setting");
REX_DEFINE_FLAG(std::int32_t, probe_int, 7, "Portal", "An integer setting");
REX_DEFINE_FLAG(double, probe_real, 1.5, "Graphics", "A double setting");
REX_DEFINE_FLAG(std::string, probe_text, "", "Game", "A text setting");

namespace {

int Store(const char* file, const char* name, const char* value) {
  const bool stored = brightkins::StoreSetting(file, name, value);
  std::puts(stored ? "stored" : "refused");
  return stored ? 0 : 3;
}

int Read(int argc, char** argv) {
  for (const std::string& problem : rex::cvar::LoadConfig(argv[2]).problems) {
    std::fprintf(stderr, "problem: %s\n", problem.c_str());
  }
  for (int i = 3; i < argc; ++i) {
    std::printf("%s=%s\n", argv[i], rex::cvar::GetFlagByName(argv[i]).c_str());
  }
  return 0;
}

int Schema(int argc, char** argv) {
  rex::cvar::Init(argc, argv);
  dawnrecomp::ApplyLanguageSetting();
  brightkins::WriteSettingsSchemaIfRequested(
      [] {
        std::puts("graphics prepared");
        std::fflush(stdout);  // the schema run ends without flushing
      },
      [] { return dawnrecomp::BuildSettingsPages([] {}); }, "dawnrecomp.toml");
  std::puts("no schema requested");
  return 0;
}

int Restart(int argc, char** argv) {
  rex::cvar::Init(argc, argv);
  brightkins::WaitForRestartedInstance();
  const std::filesystem::path dir = argv[2];
  if (std::filesystem::exists(dir / "first")) {
    std::ofstream out(dir / "arguments");
    out << (std::filesystem::exists(dir / "old_ended") ? "after the old game" : "too early")
        << '\n';
    for (int i = 0; i < argc; ++i) {
      out << argv[i] << '\n';
    }
    return 0;
  }
  std::ofstream(dir / "first") << ::getpid() << '\n';
  brightkins::SetQuitHandler([] { std::puts("window closed"); });
  brightkins::SettingsPage page;
  brightkins::AddQuitSettings(page);
  page.settings.back().action();
  std::fflush(stdout);
  // The restarted game must wait for this one to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream(dir / "old_ended");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "store" && argc == 5) {
    return Store(argv[2], argv[3], argv[4]);
  }
  if (mode == "read" && argc >= 3) {
    return Read(argc, argv);
  }
  if (mode == "schema") {
    return Schema(argc, argv);
  }
  if (mode == "restart" && argc >= 3) {
    return Restart(argc, argv);
  }
  std::fputs("usage: settings_probe store|read|schema|restart ...\n", stderr);
  return 2;
}
