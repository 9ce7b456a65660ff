#include "rex/ui/imgui_compat.h"

#include <cmath>
#include <vector>

#include "rex/ui/immediate_drawer.h"
#include "rex/ui/key_table.h"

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

float Cross(const ImVec2& o, const ImVec2& a, const ImVec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool InsideTriangle(const ImVec2& p, const ImVec2& a, const ImVec2& b, const ImVec2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

}  // namespace

bool IsKeyDown(ImGuiNamedKey key) {
  const int index = KeyIndex(key);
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
  if (index > 0 && index < IM_ARRAYSIZE(io.KeysDown)) {
    io.KeysDown[index] = down;
  }
}

void PathEllipticalArcTo(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius,
                         float rot, float a_min, float a_max, int num_segments) {
  const int segments = SegmentsFor(radius, num_segments);
  const float cos_rot = std::cos(rot);
  const float sin_rot = std::sin(rot);
  for (int i = 0; i <= segments; ++i) {
    const float a = a_min + (a_max - a_min) * static_cast<float>(i) / static_cast<float>(segments);
    const float x = std::cos(a) * radius.x;
    const float y = std::sin(a) * radius.y;
    draw_list->PathLineTo(
        ImVec2(center.x + x * cos_rot - y * sin_rot, center.y + x * sin_rot + y * cos_rot));
  }
}

void AddEllipse(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, ImU32 col,
                float rot, int num_segments, float thickness) {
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
  // Ear clipping on a counter-clockwise copy; each ear becomes one triangle.
  std::vector<ImVec2> polygon(points, points + num_points);
  float area = 0;
  for (int i = 0; i < num_points; ++i) {
    const ImVec2& a = polygon[static_cast<std::size_t>(i)];
    const ImVec2& b = polygon[static_cast<std::size_t>((i + 1) % num_points)];
    area += a.x * b.y - b.x * a.y;
  }
  if (area < 0) {
    std::vector<ImVec2> reversed(polygon.rbegin(), polygon.rend());
    polygon.swap(reversed);
  }
  // Anti-aliased fringes would show along the edges shared by the ears.
  const ImDrawListFlags flags = draw_list->Flags;
  draw_list->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  while (polygon.size() > 3) {
    bool clipped = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n && !clipped; ++i) {
      const ImVec2& prev = polygon[(i + n - 1) % n];
      const ImVec2& cur = polygon[i];
      const ImVec2& next = polygon[(i + 1) % n];
      if (Cross(prev, cur, next) <= 0) {
        continue;  // a reflex corner is no ear
      }
      bool empty = true;
      for (std::size_t j = 0; j < n && empty; ++j) {
        if (j != i && j != (i + n - 1) % n && j != (i + 1) % n &&
            InsideTriangle(polygon[j], prev, cur, next)) {
          empty = false;
        }
      }
      if (empty) {
        draw_list->AddTriangleFilled(prev, cur, next, col);
        polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(i));
        clipped = true;
      }
    }
    if (!clipped) {
      break;  // a self-crossing outline: fill what remains as it stands
    }
  }
  draw_list->AddConvexPolyFilled(polygon.data(), static_cast<int>(polygon.size()), col);
  draw_list->Flags = flags;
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
