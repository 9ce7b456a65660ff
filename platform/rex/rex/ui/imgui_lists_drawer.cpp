/*
 * Walks ImGui's draw lists in order and submits each command to an SDL renderer. ListsDrawer saves
 * the renderer's viewport and clip, sets a clip per command, picks one of two ways to draw, and
 * puts the old state back at the end. If SteppingCheck finds that each triangle of a command fits,
 * the list's own vertex and index buffers go to SDL as they are. Otherwise AppendFitting splits
 * the triangles that do not fit, and a buffer holding all of the command's triangles is drawn
 * instead.
 */
#include "rex/ui/imgui_lists_drawer.h"

#include <imgui.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace rex::ui {
namespace {

// Half of what the renderer's int holds: the centre's rounding moves a piece's
// area a little.
constexpr std::int64_t kSteppingLimit = std::numeric_limits<std::int32_t>::max() / 2;
// Each cut leaves a third of the area: seven take a full 8K window sampling a
// 16K texture. The bound keeps a triangle with texture coordinates far outside
// its texture, which no cut makes fit, to 6,561 pieces.
constexpr int kMostCuts = 8;

// What the software renderer multiplies: the triangle's doubled area in half
// pixels (it truncates positions to pixels first) by its largest texel
// coordinate.
class SteppingCheck {
 public:
  SteppingCheck(ImVec2 renderer_scale, int texture_width, int texture_height)
      : scale_(renderer_scale), texture_width_(texture_width), texture_height_(texture_height) {}

  // The limit is 1,073,741,823. At scale 1, a triangle over half of a 1280x720 window has a
  // doubled area of 2560 * 1440 = 3,686,400, so it fits while its texel is at most 291: 3,686,400
  // * 291 = 1,072,742,400.
  bool Fits(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) const {
    const std::int64_t texel = std::max({Texel(a), Texel(b), Texel(c)});
    return DoubledArea(a, b, c) * texel <= kSteppingLimit;
  }

 private:
  // The cast drops the fraction before the doubling: 10.7 at scale 1 gives 20, not 21.
  std::int64_t HalfPixels(float position, float scale) const {
    return 2 * static_cast<std::int64_t>(position * scale);
  }

  std::int64_t DoubledArea(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) const {
    const std::int64_t ax = HalfPixels(a.position.x, scale_.x);
    const std::int64_t ay = HalfPixels(a.position.y, scale_.y);
    const std::int64_t cross =
        (HalfPixels(b.position.x, scale_.x) - ax) * (HalfPixels(c.position.y, scale_.y) - ay) -
        (HalfPixels(b.position.y, scale_.y) - ay) * (HalfPixels(c.position.x, scale_.x) - ax);
    return cross < 0 ? -cross : cross;
  }

  std::int64_t Texel(const SDL_Vertex& v) const {
    const double x = std::fabs(static_cast<double>(v.tex_coord.x) * texture_width_);
    const double y = std::fabs(static_cast<double>(v.tex_coord.y) * texture_height_);
    // A coordinate past any real texture counts as the largest, so it is cut.
    const double texel = std::min(std::max(x, y), 1e9);
    // The added 1 keeps the factor above zero, so a triangle sampling only at coordinate 0 is
    // still measured by its area.
    return static_cast<std::int64_t>(texel) + 1;
  }

  ImVec2 scale_;
  int texture_width_;
  int texture_height_;
};

SDL_Vertex ToSdl(const ImDrawVert& vertex) {
  SDL_Vertex result;
  result.position = {vertex.pos.x, vertex.pos.y};
  // ImGui's packed colour is R, G, B, A in memory, as SDL_Color is.
  static_assert(sizeof(result.color) == sizeof(vertex.col));
  std::memcpy(&result.color, &vertex.col, sizeof(result.color));
  result.tex_coord = {vertex.uv.x, vertex.uv.y};
  return result;
}

// The sum is an int, so it cannot wrap, and the added 1 rounds to nearest: 1, 1, 0 gives 1 and 1,
// 0, 0 gives 0.
Uint8 Mean(Uint8 a, Uint8 b, Uint8 c) {
  return static_cast<Uint8>((a + b + c + 1) / 3);
}

// Position, colour and texture coordinate are averaged alike. They vary linearly over a triangle,
// so the new vertex has the values the uncut triangle shows at that point, up to rounding.
SDL_Vertex Centre(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  SDL_Vertex centre;
  centre.position = {(a.position.x + b.position.x + c.position.x) / 3,
                     (a.position.y + b.position.y + c.position.y) / 3};
  centre.color = {Mean(a.color.r, b.color.r, c.color.r), Mean(a.color.g, b.color.g, c.color.g),
                  Mean(a.color.b, b.color.b, c.color.b), Mean(a.color.a, b.color.a, c.color.a)};
  centre.tex_coord = {(a.tex_coord.x + b.tex_coord.x + c.tex_coord.x) / 3,
                      (a.tex_coord.y + b.tex_coord.y + c.tex_coord.y) / 3};
  return centre;
}

// Splits around the centre until a piece fits. At kMostCuts the piece is appended even if it does
// not fit, which ends the recursion. With a doubled area of 3,686,400 and texel 800 the product is
// 2,949,120,000, too large; a third of the area, about 1,228,800, gives 983,040,000, so one cut
// into three pieces is enough.
void AppendFitting(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                   const SteppingCheck& check, int cuts, std::vector<SDL_Vertex>& out) {
  if (cuts == kMostCuts || check.Fits(a, b, c)) {
    out.insert(out.end(), {a, b, c});
    return;
  }
  const SDL_Vertex centre = Centre(a, b, c);
  AppendFitting(a, b, centre, check, cuts + 1, out);
  AppendFitting(b, c, centre, check, cuts + 1, out);
  AppendFitting(c, a, centre, check, cuts + 1, out);
}

class ListsDrawer {
 public:
  ListsDrawer(SDL_Renderer* renderer, const ImDrawData& draw_data)
      : renderer_(renderer), draw_data_(draw_data) {
    SDL_RenderGetScale(renderer_, &renderer_scale_.x, &renderer_scale_.y);
    // With a scale set on the renderer, SDL scales the positions itself.
    clip_scale_ = ImVec2(renderer_scale_.x == 1.0f ? draw_data.FramebufferScale.x : 1.0f,
                         renderer_scale_.y == 1.0f ? draw_data.FramebufferScale.y : 1.0f);
    // With a FramebufferScale of 2 and a renderer scale of 1, a 1280x720 display gives clip limits
    // of 2560x1440; with a renderer scale of 2 they stay 1280x720.
    framebuffer_width_ = static_cast<int>(draw_data.DisplaySize.x * clip_scale_.x);
    framebuffer_height_ = static_cast<int>(draw_data.DisplaySize.y * clip_scale_.y);
  }

  void Draw() {
    if (framebuffer_width_ <= 0 || framebuffer_height_ <= 0) {
      return;
    }
    SDL_Rect old_viewport;
    SDL_Rect old_clip;
    const bool old_clip_enabled = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_RenderGetViewport(renderer_, &old_viewport);
    SDL_RenderGetClipRect(renderer_, &old_clip);
    ResetState();
    for (int i = 0; i < draw_data_.CmdListsCount; ++i) {
      const ImDrawList& list = *draw_data_.CmdLists[i];
      for (const ImDrawCmd& command : list.CmdBuffer) {
        DrawCommand(list, command);
      }
    }
    SDL_RenderSetViewport(renderer_, &old_viewport);
    // A null rectangle turns clipping off. Passing the saved one when clipping was off would turn
    // it on.
    SDL_RenderSetClipRect(renderer_, old_clip_enabled ? &old_clip : nullptr);
  }

 private:
  void ResetState() {
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
  }

  void DrawCommand(const ImDrawList& list, const ImDrawCmd& command) {
    // ImDrawCallback_ResetRenderState is a marker value and not a function, so it must be caught
    // before the call below.
    if (command.UserCallback == ImDrawCallback_ResetRenderState) {
      ResetState();
      return;
    }
    if (command.UserCallback != nullptr) {
      command.UserCallback(&list, &command);
      return;
    }
    if (!SetClip(command)) {
      return;
    }
    // The id is used as an SDL_Texture pointer as it stands, so an ImmediateTexture's id must
    // already have been replaced through ResolveTextureId.
    auto* texture = static_cast<SDL_Texture*>(command.GetTexID());
    if (texture == nullptr) {
      DrawAsListed(list, command, texture);
      return;
    }
    const SteppingCheck check = CheckFor(texture);
    if (AllFit(list, command, check)) {
      DrawAsListed(list, command, texture);
    } else {
      DrawCut(list, command, texture, check);
    }
  }

  // Moves the command's rectangle from ImGui's coordinates to the renderer's and cuts it to the
  // frame: x from 100 to 300, with DisplayPos.x 0 and clip scale 2, gives x 200 and width 400.
  // False means that nothing of it is visible, and the command is skipped.
  bool SetClip(const ImDrawCmd& command) {
    const ImVec2 offset = draw_data_.DisplayPos;
    const float min_x = std::max((command.ClipRect.x - offset.x) * clip_scale_.x, 0.0f);
    const float min_y = std::max((command.ClipRect.y - offset.y) * clip_scale_.y, 0.0f);
    const float max_x = std::min((command.ClipRect.z - offset.x) * clip_scale_.x,
                                 static_cast<float>(framebuffer_width_));
    const float max_y = std::min((command.ClipRect.w - offset.y) * clip_scale_.y,
                                 static_cast<float>(framebuffer_height_));
    if (max_x <= min_x || max_y <= min_y) {
      return false;
    }
    const SDL_Rect clip = {static_cast<int>(min_x), static_cast<int>(min_y),
                           static_cast<int>(max_x - min_x), static_cast<int>(max_y - min_y)};
    SDL_RenderSetClipRect(renderer_, &clip);
    return true;
  }

  SteppingCheck CheckFor(SDL_Texture* texture) const {
    int width = 0;
    int height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    return SteppingCheck(renderer_scale_, width, height);
  }

  static SDL_Vertex VertexAt(const ImDrawList& list, const ImDrawCmd& command, unsigned element) {
    const ImDrawIdx index = list.IdxBuffer[static_cast<int>(command.IdxOffset + element)];
    return ToSdl(list.VtxBuffer[static_cast<int>(command.VtxOffset + index)]);
  }

  static bool AllFit(const ImDrawList& list, const ImDrawCmd& command, const SteppingCheck& check) {
    // The test adds to e because ElemCount is unsigned: with ElemCount 0, ElemCount - 2 would wrap
    // to a huge number.
    for (unsigned e = 0; e + 2 < command.ElemCount; e += 3) {
      if (!check.Fits(VertexAt(list, command, e), VertexAt(list, command, e + 1),
                      VertexAt(list, command, e + 2))) {
        return false;
      }
    }
    return true;
  }

  // SDL reads the fields in place, stepping by sizeof(ImDrawVert). The command's indices count
  // from VtxOffset, so the vertex pointer starts there and the vertex count is what remains of the
  // buffer after it.
  void DrawAsListed(const ImDrawList& list, const ImDrawCmd& command, SDL_Texture* texture) {
    const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
    const auto* bytes = reinterpret_cast<const char*>(vertices);
    SDL_RenderGeometryRaw(
        renderer_, texture, reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, pos)),
        sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(bytes + offsetof(ImDrawVert, col)),
        sizeof(ImDrawVert), reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, uv)),
        sizeof(ImDrawVert), list.VtxBuffer.Size - static_cast<int>(command.VtxOffset),
        list.IdxBuffer.Data + command.IdxOffset, static_cast<int>(command.ElemCount),
        sizeof(ImDrawIdx));
  }

  // No indices are passed, so SDL takes each three vertices as one triangle. The pieces keep the
  // order of the list, which blending depends on.
  void DrawCut(const ImDrawList& list, const ImDrawCmd& command, SDL_Texture* texture,
               const SteppingCheck& check) {
    cut_.clear();
    for (unsigned e = 0; e + 2 < command.ElemCount; e += 3) {
      AppendFitting(VertexAt(list, command, e), VertexAt(list, command, e + 1),
                    VertexAt(list, command, e + 2), check, 0, cut_);
    }
    SDL_RenderGeometry(renderer_, texture, cut_.data(), static_cast<int>(cut_.size()), nullptr, 0);
  }

  SDL_Renderer* renderer_;
  const ImDrawData& draw_data_;
  ImVec2 renderer_scale_{1.0f, 1.0f};
  ImVec2 clip_scale_{1.0f, 1.0f};
  int framebuffer_width_ = 0;
  int framebuffer_height_ = 0;
  std::vector<SDL_Vertex> cut_;
};

}  // namespace

void DrawImGuiLists(SDL_Renderer* renderer, const ImDrawData& draw_data) {
  ListsDrawer(renderer, draw_data).Draw();
}

}  // namespace rex::ui
