// The menus' fallback fonts on Windows: the bold UI fonts of the Windows
// folder the system reports. Where they are missing (as under wine), each is
// said missing once, and ImGui's built-in font carries the game glyphs.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "../portal/game_font_fixture.h"
#include "log_capture.h"
#include "portal/path_names.h"
#include "portal_rex/menu_look/menu_fallback_fonts.h"
#include "portal_rex/menu_look/menu_look.h"
#include "rex/windows_text.h"

namespace dawn::test {
namespace {

std::string WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  return rex::windows::Utf8FromWide(std::wstring_view(folder, length));
}

TEST(MenuFontsWindows, TheFallbacksAreTheWindowsFontsOrSaidMissingOnce) {
  const brightkins::MenuFallbackFonts files = brightkins::SystemMenuFallbackFonts();
  EXPECT_EQ(files.title, WindowsFolder() + "\\Fonts\\seguibl.ttf");
  EXPECT_EQ(files.body, WindowsFolder() + "\\Fonts\\segoeuib.ttf");

  const auto font = MakeGameFont(20, 16, 16, {{'H', 0, 8, 16, 2, 12, 9}});
  brightkins::SetGameFonts({.title = font, .body = font});
  LogCapture log;
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    ImFontAtlas atlas;
    ImFont* body = brightkins::AddGameFonts(&atlas);
    ASSERT_NE(body, nullptr) << "the game font, carried by a fallback or ImGui's own";
    EXPECT_NE(body->FindGlyphNoFallback('H'), nullptr);
  }
  // Said once in the process: a repeated run of this test has heard it before.
  static bool told_before = false;
  for (const std::string& file : {files.title, files.body}) {
    const bool there = std::filesystem::is_regular_file(brightkins::PathFromUtf8(file));
    std::cout << file << (there ? " is there\n" : " is missing\n");
    const int told = log.Lines("Menu look: the fallback font " + file + " is missing");
    EXPECT_EQ(told, there || told_before ? 0 : 1) << log.Text();
  }
  told_before = true;
}

}  // namespace
}  // namespace dawn::test
