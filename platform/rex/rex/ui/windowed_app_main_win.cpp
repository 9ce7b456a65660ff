// The windowed-application entry on Windows: wWinMain, whose wide-character
// command line reaches the program as UTF-8 arguments.
#include <windows.h>

#include <string>
#include <vector>

#include "rex/ui/windowed_app.h"
#include "rex/windows_text.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  std::vector<std::string> arguments = rex::windows::ProcessArguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return rex::ui::RunWindowedApp(static_cast<int>(arguments.size()), argv.data(),
                                 rex::ui::GetWindowedAppCreator());
}
