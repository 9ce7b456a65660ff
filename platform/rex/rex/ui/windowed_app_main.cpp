#include "rex/ui/windowed_app.h"

int main(int argc, char** argv) {
  return rex::ui::RunWindowedApp(argc, argv, rex::ui::GetWindowedAppCreator());
}
