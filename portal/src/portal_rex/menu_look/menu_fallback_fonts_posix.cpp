/*
 * Supplies the bold and regular DejaVu Sans paths as constants, without checking that they exist.
 */
#include "portal_rex/menu_look/menu_fallback_fonts.h"

namespace brightkins {

MenuFallbackFonts SystemMenuFallbackFonts() {
  return {.title = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
          .body = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

}  // namespace brightkins
