/*
 * Runs the program from its arguments to its exit code: flags first, then the context, the
 * application and the message loop. The teardown at the end is shared by failed and normal runs.
 */
#include "rex/ui/windowed_app.h"

#include <SDL.h>

#include <cstdio>
#include <string_view>

#include "rex/cvar.h"
#include "rex/logging.h"

namespace rex::ui {

WindowedApp::WindowedApp(WindowedAppContext& context, std::string name, std::string usage)
    : context_(context), name_(std::move(name)), usage_(std::move(usage)) {}

WindowedApp::~WindowedApp() = default;

namespace {

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return true;
    }
  }
  return false;
}

}  // namespace

int RunWindowedApp(int argc, char** argv, WindowedAppCreator creator) {
  // Checked before the flags are parsed, so help starts no application and exits with 0.
  if (AsksForHelp(argc, argv)) {
    std::printf("Usage: %s [--flag=value ...]\n%s", argc > 0 ? argv[0] : "program",
                cvar::FlagHelpText().c_str());
    return 0;
  }
  for (const std::string& problem : cvar::Init(argc, argv).problems) {
    REXLOG_WARN("core", "Flags: {}", problem);
  }
  for (const std::string& problem : cvar::ApplyEnvironment("DAWNRECOMP_").problems) {
    REXLOG_WARN("core", "Flags: {}", problem);
  }
  // Makes this thread the UI thread. Declared before app, so it outlives the application that
  // refers to it.
  WindowedAppContext context;
  std::unique_ptr<WindowedApp> app = creator(context);
  int exit_code = 0;
  if (!app) {
    REXLOG_ERROR("core", "The application could not be created");
    exit_code = 1;
  } else if (!app->OnInitialize()) {
    REXLOG_ERROR("core", "The start failed");
    app->OnDestroy();
    exit_code = 1;
  } else {
    context.RunMessageLoop();
    // The loop has ended, so tasks posted from here on are refused.
    app->OnDestroy();
  }
  // Deleted before SDL_Quit, so its destructor still finds SDL running.
  app.reset();
  SDL_Quit();  // whatever the application left running
  FlushLogging();
  std::fflush(nullptr);
  return exit_code;
}

}  // namespace rex::ui
