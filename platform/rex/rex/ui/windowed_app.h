#pragma once

// The windowed-application entry. The program defines its creator with
// REX_DEFINE_WINDOWED_APP(factory) and links rexruntime_main, whose main does:
//   1. the command line and the environment into flags (cvar::Init,
//      cvar::ApplyEnvironment; DAWNRECOMP_ prefix); early logging to stderr;
//   2. the UI-thread context on the main thread, then the factory, once;
//   3. OnInitialize; when it fails, OnDestroy and exit code 1;
//   4. the message loop, then OnDestroy, the application deleted, exit code 0.
// Logs are flushed before every exit.

#include <memory>
#include <string>

#include "rex/ui/windowed_app_context.h"

namespace rex::ui {

class WindowedApp {
 public:
  WindowedApp(WindowedAppContext& context, std::string name, std::string usage = {});
  virtual ~WindowedApp();
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;

  WindowedAppContext& app_context() const { return context_; }
  const std::string& name() const { return name_; }
  // Shown with the name where the program describes itself (empty by default).
  const std::string& usage() const { return usage_; }

  // Starts the application; false ends the start (exit code 1).
  virtual bool OnInitialize() = 0;
  // Runs after the message loop, also after a failed start.
  virtual void OnDestroy() = 0;

 private:
  WindowedAppContext& context_;
  std::string name_;
  std::string usage_;
};

using WindowedAppCreator = std::unique_ptr<WindowedApp> (*)(WindowedAppContext& context);

// The program's creator; REX_DEFINE_WINDOWED_APP defines it.
WindowedAppCreator GetWindowedAppCreator();

// The entry; main of rexruntime_main calls it with the program's creator.
int RunWindowedApp(int argc, char** argv, WindowedAppCreator creator);

}  // namespace rex::ui

#define REX_DEFINE_WINDOWED_APP(factory)                                                \
  ::rex::ui::WindowedAppCreator rex::ui::GetWindowedAppCreator() {                      \
    return [](::rex::ui::WindowedAppContext& context) -> std::unique_ptr<WindowedApp> { \
      return factory(context);                                                          \
    };                                                                                  \
  }
