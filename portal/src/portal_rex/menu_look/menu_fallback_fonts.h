#pragma once

// The system's TrueType files that supply the characters the game's fonts
// lack: the bold UI fonts of the Windows folder on Windows, DejaVu elsewhere.

#include <string>

namespace brightkins {

struct MenuFallbackFonts {
  std::string title;  // UTF-8 paths
  std::string body;
};

MenuFallbackFonts SystemMenuFallbackFonts();

}  // namespace brightkins
