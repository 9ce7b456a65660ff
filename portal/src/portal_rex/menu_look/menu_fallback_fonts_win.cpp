// The fonts folder of the Windows folder the system reports (not always C:).
#include <windows.h>

#include <string>

#include "portal_rex/menu_look/menu_fallback_fonts.h"
#include "rex/windows_text.h"

namespace brightkins {
namespace {

std::string WindowsFontFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  std::wstring path =
      length > 0 && length < MAX_PATH ? std::wstring(folder, length) : L"C:\\Windows";
  path += L"\\Fonts\\";
  path += name;
  return rex::windows::Utf8FromWide(path);
}

}  // namespace

MenuFallbackFonts SystemMenuFallbackFonts() {
  return {.title = WindowsFontFile(L"seguibl.ttf"), .body = WindowsFontFile(L"segoeuib.ttf")};
}

}  // namespace brightkins
