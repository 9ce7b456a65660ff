/*
 * Supplies newer Dear ImGui calls on top of the older API. Key queries translate a named key to an
 * SDL scancode through the key table and then ask ImGui. Ellipses are built as points on the draw
 * list's current path and then stroked or filled, while concave polygons are cut into triangles
 * and written straight into the vertex and index buffers. Callers need a current ImGui context for
 * the key queries and the polygon fill.
 */
#include "rex/ui/imgui_compat.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "rex/ui/immediate_drawer.h"
#include "rex/ui/key_table.h"

// The object's address serves as the id. ImGuiDrawer::RenderFrame later passes it through
// ResolveTextureId, so the texture must live until the frame is rendered.
ImTextureRef::ImTextureRef(rex::ui::ImmediateTexture* texture)
    : id_(static_cast<ImTextureID>(texture)) {}

namespace ImGuiCompat {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// 1.86's SDL backend keeps key state in io.KeysDown indexed by SDL scancode.
int KeyIndex(ImGuiNamedKey key) {
  for (const rex::ui::KeyRow& row : rex::ui::KeyTable()) {
    if (row.imgui_key == key) {
      return row.sdl_scancode;
    }
  }
  return -1;
}

// A positive count from the caller wins. Otherwise it grows with the larger radius: 40 by 20 gives
// 20 + 12 = 32 segments, and the cap of 256 is reached at a radius of 488.
int SegmentsFor(const ImVec2& radius, int num_segments) {
  if (num_segments > 0) {
    return num_segments;
  }
  const float larger = radius.x > radius.y ? radius.x : radius.y;
  const int segments = static_cast<int>(larger * 0.5f) + 12;
  return segments > 256 ? 256 : segments;
}

void PathEllipse(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, float rot,
                 int num_segments) {
  const int segments = SegmentsFor(radius, num_segments);
  const float step = kTwoPi / static_cast<float>(segments);
  // Closed shapes stop one step short: the path closes itself.
  PathEllipticalArcTo(draw_list, center, radius, rot, 0.0f, step * static_cast<float>(segments - 1),
                      segments - 1);
}

// Twice the signed area of the triangle o, a, b: positive for (0,0), (1,0), (0,1), negative with
// the last two exchanged, zero when the points lie on one line.
float Cross(const ImVec2& o, const ImVec2& a, const ImVec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Points on an edge count as inside. The test expects the triangle in the positive order of Cross.
bool InsideTriangle(const ImVec2& p, const ImVec2& a, const ImVec2& b, const ImVec2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// A convex corner of a counter-clockwise outline whose triangle holds no other
// corner; corners index points.
bool IsEar(const ImVec2* points, const std::vector<int>& corners, std::size_t i) {
  const std::size_t n = corners.size();
  const std::size_t before = (i + n - 1) % n;
  const std::size_t after = (i + 1) % n;
  const ImVec2& prev = points[corners[before]];
  const ImVec2& cur = points[corners[i]];
  const ImVec2& next = points[corners[after]];
  // Zero is refused as well, so a corner on a straight line is not clipped as an ear.
  if (Cross(prev, cur, next) <= 0) {
    return false;  // a reflex corner is no ear
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (j != i && j != before && j != after &&
        InsideTriangle(points[corners[j]], prev, cur, next)) {
      return false;
    }
  }
  return true;
}

// Ear clipping: three corner numbers a triangle. The search for the next ear
// starts beside the last one, where the outline changed, rather than at the
// first corner again: the menus fill outlines of fifty corners many times a
// frame. What a self-crossing outline leaves is fanned out as it stands.
std::vector<int> ClipEars(const ImVec2* points, std::vector<int> corners) {
  std::vector<int> triangles;
  // Needs at least three corners, or the unsigned subtraction wraps. An outline of n corners gives
  // n - 2 triangles: five corners make three triangles, nine numbers.
  triangles.reserve((corners.size() - 2) * 3);
  std::size_t start = 0;
  while (corners.size() > 3) {
    const std::size_t n = corners.size();
    std::size_t step = 0;
    while (step < n && !IsEar(points, corners, (start + step) % n)) {
      ++step;
    }
    // A full round without an ear would repeat forever, so the rest goes to the fan below.
    if (step == n) {
      break;
    }
    const std::size_t i = (start + step) % n;
    triangles.insert(triangles.end(), {corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n]});
    corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
    // Counted in the shortened list. With n = 5 and i = 2 the search resumes at 5 % 4 = 1; with i
    // = 0 it wraps to 3, the last of the four left.
    start = (i + n - 2) % (n - 1);  // the corner before the clipped one
  }
  // In the normal case three corners remain and this adds the final triangle.
  for (std::size_t i = 2; i < corners.size(); ++i) {
    triangles.insert(triangles.end(), {corners[0], corners[i - 1], corners[i]});
  }
  return triangles;
}

}  // namespace

bool IsKeyDown(ImGuiNamedKey key) {
  const int index = KeyIndex(key);
  // Rejects -1, a key not in the table, and 0, SDL's unknown scancode.
  return index > 0 && ImGui::IsKeyDown(index);
}

bool IsKeyPressed(ImGuiNamedKey key, bool repeat) {
  const int index = KeyIndex(key);
  return index > 0 && ImGui::IsKeyPressed(index, repeat);
}

bool IsKeyReleased(ImGuiNamedKey key) {
  const int index = KeyIndex(key);
  return index > 0 && ImGui::IsKeyReleased(index);
}

void AddKeyEvent(ImGuiIO& io, ImGuiNamedKey key, bool down) {
  const int index = KeyIndex(key);
  // KeysDown is a fixed array, so the upper bound keeps the write inside it.
  if (index > 0 && index < IM_ARRAYSIZE(io.KeysDown)) {
    io.KeysDown[index] = down;
  }
}

void PathEllipticalArcTo(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius,
                         float rot, float a_min, float a_max, int num_segments) {
  const int segments = SegmentsFor(radius, num_segments);
  const float cos_rot = std::cos(rot);
  const float sin_rot = std::sin(rot);
  // Both ends are included, so n segments append n + 1 points. The angle is computed from i
  // instead of summed up, which keeps rounding errors from building up along the arc.
  for (int i = 0; i <= segments; ++i) {
    const float a = a_min + (a_max - a_min) * static_cast<float>(i) / static_cast<float>(segments);
    const float x = std::cos(a) * radius.x;
    const float y = std::sin(a) * radius.y;
    // The point is scaled by the radii first and rotated about the center second; the other order
    // would skew the ellipse.
    draw_list->PathLineTo(
        ImVec2(center.x + x * cos_rot - y * sin_rot, center.y + x * sin_rot + y * cos_rot));
  }
}

void AddEllipse(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, ImU32 col,
                float rot, int num_segments, float thickness) {
  // Returns before touching the path, so an invisible ellipse leaves no points behind.
  if ((col & IM_COL32_A_MASK) == 0) {
    return;
  }
  PathEllipse(draw_list, center, radius, rot, num_segments);
  draw_list->PathStroke(col, ImDrawFlags_Closed, thickness);
}

void AddEllipseFilled(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, ImU32 col,
                      float rot, int num_segments) {
  if ((col & IM_COL32_A_MASK) == 0) {
    return;
  }
  PathEllipse(draw_list, center, radius, rot, num_segments);
  draw_list->PathFillConvex(col);
}

void AddConcavePolyFilled(ImDrawList* draw_list, const ImVec2* points, int num_points, ImU32 col) {
  if (num_points < 3 || (col & IM_COL32_A_MASK) == 0) {
    return;
  }
  // The shoelace sum, twice the signed area. Its sign gives the winding: (0,0), (0,1), (1,0) sums
  // to -1, so the corner order is reversed to 2, 1, 0 as IsEar requires.
  float area = 0;
  for (int i = 0; i < num_points; ++i) {
    const ImVec2& a = points[i];
    const ImVec2& b = points[(i + 1) % num_points];
    area += a.x * b.y - b.x * a.y;
  }
  std::vector<int> corners(static_cast<std::size_t>(num_points));
  std::iota(corners.begin(), corners.end(), 0);
  if (area < 0) {
    std::reverse(corners.begin(), corners.end());
  }
  // One batch of the outline's own corners without anti-aliased fringes, which
  // would show along the edges the triangles share.
  const std::vector<int> triangles = ClipEars(points, std::move(corners));
  // The atlas's white pixel leaves the vertex color unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The reserved counts must match what is written below: one vertex per outline point, shared by
  // the triangles, and one index per corner number.
  draw_list->PrimReserve(static_cast<int>(triangles.size()), num_points);
  for (int i = 0; i < num_points; ++i) {
    draw_list->PrimWriteVtx(points[i], uv, col);
  }
  // Each PrimWriteVtx advanced the current index, so stepping back num_points gives the first new
  // vertex. It is read after PrimReserve, which may restart the numbering.
  const unsigned int first = draw_list->_VtxCurrentIdx - static_cast<unsigned int>(num_points);
  for (const int corner : triangles) {
    draw_list->PrimWriteIdx(static_cast<ImDrawIdx>(first + static_cast<unsigned int>(corner)));
  }
}

void AddImage(ImDrawList* draw_list, ImTextureRef texture, const ImVec2& p_min, const ImVec2& p_max,
              const ImVec2& uv_min, const ImVec2& uv_max, ImU32 col) {
  draw_list->AddImage(texture.GetTexID(), p_min, p_max, uv_min, uv_max, col);
}

void AddImageRounded(ImDrawList* draw_list, ImTextureRef texture, const ImVec2& p_min,
                     const ImVec2& p_max, const ImVec2& uv_min, const ImVec2& uv_max, ImU32 col,
                     float rounding, ImDrawFlags flags) {
  draw_list->AddImageRounded(texture.GetTexID(), p_min, p_max, uv_min, uv_max, col, rounding,
                             flags);
}

}  // namespace ImGuiCompat
