/*
 * Reads text and window names back from ImGui's last draw data. DrawnText maps each glyph's place
 * in the font texture to its character, then looks for quads with those texture corners in the
 * draw lists of one window. DrawnWindows lists the owners of the lists that hold vertices. Both
 * switch to the drawer's context for the read, and the guard puts the previous one back on return.
 */
#include "drawn_text.h"

#include <array>
#include <map>

#include "rex/ui/imgui_compat.h"

namespace dawn::test {
namespace {

// Makes the drawer's context current for a read and puts the previous back.
class DrawerContext {
 public:
  explicit DrawerContext(const rex::ui::ImGuiDrawer& drawer)
      : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(drawer.context());
  }
  ~DrawerContext() { ImGui::SetCurrentContext(previous_); }
  DrawerContext(const DrawerContext&) = delete;
  DrawerContext& operator=(const DrawerContext&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

std::string DrawnText(const rex::ui::ImGuiDrawer& drawer, std::string_view window) {
  const DrawerContext current(drawer);
  // The key is the glyph's texture rectangle, compared as exact floats. This works because ImGui
  // copies these coordinates unchanged into the vertices.
  std::map<std::array<float, 4>, char> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible && glyph.Codepoint < 128) {
        glyphs[{glyph.U0, glyph.V0, glyph.U1, glyph.V1}] = static_cast<char>(glyph.Codepoint);
      }
    }
  }
  std::string text;
  const ImDrawData* data = ImGui::GetDrawData();
  // The draw data is null before a first frame was rendered; the text then stays empty.
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (list->_OwnerName == nullptr || window != list->_OwnerName) {
      continue;
    }
    // A glyph is four vertices, with opposite corners at v and v + 2. A match skips the other
    // three; anything else moves on by one vertex, since other shapes need not have four. After a
    // triangle at 0 to 2, a glyph is found at 3 and the search goes on at 7.
    for (int v = 0; v + 2 < list->VtxBuffer.Size; ++v) {
      const ImVec2 a = list->VtxBuffer[v].uv;
      const ImVec2 c = list->VtxBuffer[v + 2].uv;
      const auto found = glyphs.find({a.x, a.y, c.x, c.y});
      if (found != glyphs.end()) {
        text += found->second;
        v += 3;
      }
    }
  }
  return text;
}

std::vector<std::string> DrawnWindows(const rex::ui::ImGuiDrawer& drawer) {
  const DrawerContext current(drawer);
  std::vector<std::string> windows;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    // A window may own a list without having drawn anything, so lists without vertices are left
    // out.
    if (list->_OwnerName != nullptr && list->VtxBuffer.Size > 0) {
      windows.emplace_back(list->_OwnerName);
    }
  }
  return windows;
}

}  // namespace dawn::test
