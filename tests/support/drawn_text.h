#pragma once

// What a headless frame drew, read back from the drawer's last draw data: the
// text of a window (from its glyph quads) and the windows in drawing order.

#include <string>
#include <string_view>
#include <vector>

#include "rex/ui/imgui_drawer.h"

namespace dawn::test {

// The text the window drew in the last frame, in drawing order; blanks draw
// nothing, so they are missing, and only ASCII glyphs are read.
std::string DrawnText(const rex::ui::ImGuiDrawer& drawer, std::string_view window);

// The windows that drew anything in the last frame, back to front.
std::vector<std::string> DrawnWindows(const rex::ui::ImGuiDrawer& drawer);

}  // namespace dawn::test
