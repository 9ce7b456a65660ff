/*
 * Shows an SDL error box, but only when the environment points to a display.
 */
#include "rex/ui/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

namespace rex::ui {
namespace {

// The offscreen and dummy drivers rule the box out even when DISPLAY is set; other driver names
// still need one of the two display variables.
bool DisplayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr) {
    const std::string_view name = driver;
    if (name == "offscreen" || name == "dummy") {
      return false;
    }
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

void ShowErrorMessageBox(const std::string& title, const std::string& message) {
  if (DisplayAvailable()) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
  }
}

}  // namespace rex::ui
