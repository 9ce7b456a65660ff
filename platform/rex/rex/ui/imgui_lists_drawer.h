#pragma once

// Draws ImGui's lists with SDL_Renderer the way ImGui's SDL_Renderer backend
// does, with one difference. SDL 2.26's software renderer steps a triangle's
// texture position in a 32-bit int (the texel coordinate times four times the
// triangle's area in pixels), so a large triangle that samples far into its
// texture, such as a full-window shade on the font atlas's white pixel, reads
// rows outside the texture: wrong colours, or a fault where that memory is not
// mapped. Such triangles are cut at their centre until every piece fits; their
// outer edges stay as they are, so no seam shows against the neighbours.

struct ImDrawData;
struct SDL_Renderer;

namespace rex::ui {

void DrawImGuiLists(SDL_Renderer* renderer, const ImDrawData& draw_data);

}  // namespace rex::ui
