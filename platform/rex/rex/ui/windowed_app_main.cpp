#include <csignal>

#include "rex/ui/windowed_app.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write then fails with an error its writer
  // reports (the log, a figure, the settings) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  return rex::ui::RunWindowedApp(argc, argv, rex::ui::GetWindowedAppCreator());
}
