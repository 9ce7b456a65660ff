/*
 * Draws element glyphs, round emblems and an animated pedestal as ImGui draw-list shapes, and
 * works out the element and category texts and the width of a category chip. A glyph goes from
 * DrawElementGlyph through DrawElementShapes to one drawer of kGlyphs, picked by element number,
 * and the drawer places its unit coordinates through a Glyph. DrawElementEmblem prefers a texture;
 * without one it copies a kept mesh, or draws the shapes and keeps what they added to the list.
 * The kept emblems and unit ellipses are function statics without a lock, so their users have to
 * share one thread. The pedestal takes its motion from ImGui::GetTime alone.
 */
#include "portal_rex/portal_menu/element_symbols.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/services.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

constexpr float kPi = 3.14159265358979f;

// Colours are packed as 0xAABBGGRR, so 0x54c4f4 means red 0xf4, green 0xc4, blue 0x54. Alpha is
// capped before the shift because 256 << 24 would wrap to 0 and make the colour invisible.
ImU32 WithAlpha(ImU32 rgb, std::uint32_t alpha) {
  return (rgb & 0x00ffffffu) | (std::min<std::uint32_t>(alpha, 255) << 24);
}

std::uint32_t AlphaOf(ImU32 colour) {
  return colour >> 24;
}

// A glyph's unit frame: (u, v) stands for centre + (u, v) * size.
class Glyph {
 public:
  Glyph(ImDrawList* list, ImVec2 centre, float size) : list_(list), c_(centre), z_(size) {}

  // v grows downwards like the screen's y: with centre (100, 50) and size 20, the unit point (0.5,
  // -1) lands at (110, 30).
  ImVec2 At(float u, float v) const { return ImVec2(c_.x + u * z_, c_.y + v * z_); }
  float Len(float k) const { return k * z_; }

  // The initializer-list overloads take unit points and the vector overloads take points already
  // passed through At; sending screen points through the first kind would scale them twice.
  void Convex(std::initializer_list<ImVec2> units, ImU32 colour) const {
    Convex(Points(units), colour);
  }
  void Convex(const std::vector<ImVec2>& points, ImU32 colour) const {
    // ImGui fills this as a fan, so the outline has to be convex, and the points run clockwise on
    // screen because the soft edge is laid outwards by that order. Shapes with notches go through
    // Concave instead.
    list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
  }
  void Concave(std::initializer_list<ImVec2> units, ImU32 colour) const {
    Concave(Points(units), colour);
  }
  void Concave(const std::vector<ImVec2>& points, ImU32 colour) const {
    ImGuiCompat::AddConcavePolyFilled(list_, points.data(), static_cast<int>(points.size()),
                                      colour);
  }
  // Both ends are unit points here, unlike Polyline, which expects screen points. The thickness is
  // in units too, so strokes keep their proportion at any glyph size.
  void Line(ImVec2 a, ImVec2 b, ImU32 colour, float thickness) const {
    list_->AddLine(At(a.x, a.y), At(b.x, b.y), colour, Len(thickness));
  }
  void Polyline(const std::vector<ImVec2>& points, ImU32 colour, float thickness) const {
    list_->AddPolyline(points.data(), static_cast<int>(points.size()), colour, 0, Len(thickness));
  }
  void Disc(float u, float v, float radius, ImU32 colour) const {
    list_->AddCircleFilled(At(u, v), Len(radius), colour);
  }
  // The ring sits on the glyph's own centre; a segment count of 0 lets ImGui choose one from the
  // radius.
  void Ring(float radius, ImU32 colour, float thickness) const {
    list_->AddCircle(c_, Len(radius), colour, 0, Len(thickness));
  }
  void Box(ImVec2 a, ImVec2 b, float rounding, ImU32 colour) const {
    list_->AddRectFilled(At(a.x, a.y), At(b.x, b.y), colour, Len(rounding));
  }
  std::vector<ImVec2> Points(std::initializer_list<ImVec2> units) const {
    std::vector<ImVec2> points;
    points.reserve(units.size());
    for (const ImVec2& unit : units) {
      points.push_back(At(unit.x, unit.y));
    }
    return points;
  }

 private:
  ImDrawList* list_;
  ImVec2 c_;
  float z_;
};

// The three colours arrive as fill, dark and light from DrawElementShapes, in the same order for
// each glyph drawer. The fill goes down first, since later shapes in a draw list cover earlier
// ones.
void DrawGem(const Glyph& g, ImU32 f, ImU32 d, ImU32 l) {
  g.Convex({{-0.62f, -0.5f}, {0.62f, -0.5f}, {0.95f, -0.12f}, {0, 0.92f}, {-0.95f, -0.12f}}, f);
  g.Line({-0.95f, -0.12f}, {0.95f, -0.12f}, d, 0.07f);
  g.Line({-0.3f, -0.5f}, {-0.4f, -0.12f}, d, 0.06f);
  g.Line({0.3f, -0.5f}, {0.4f, -0.12f}, d, 0.06f);
  g.Line({-0.4f, -0.12f}, {0, 0.92f}, d, 0.06f);
  g.Line({0.4f, -0.12f}, {0, 0.92f}, d, 0.06f);
  g.Convex({{-0.55f, -0.42f}, {-0.3f, -0.42f}, {-0.36f, -0.2f}, {-0.7f, -0.2f}}, l);
}

void DrawStar(const Glyph& g, ImU32 f, ImU32 /*d*/, ImU32 l) {
  std::vector<ImVec2> star;
  // Ten points, 36 degrees apart, alternate between the outer and the inner radius. k = 0 points
  // straight up and lands at (-0.08, -0.78); the shift of 0.08 down and left leaves room for the
  // small star at the upper right.
  for (int k = 0; k < 10; ++k) {
    const float angle = static_cast<float>(k) * kPi / 5 - kPi / 2;
    const float radius = k % 2 == 0 ? 0.86f : 0.4f;
    star.push_back(g.At(radius * std::cos(angle) - 0.08f, radius * std::sin(angle) + 0.08f));
  }
  g.Concave(star, f);
  // A four-pointed star about (0.66, -0.66) with reach 0.3; the next one is the same shape about
  // (-0.74, 0.7) with reach 0.2.
  g.Concave({{0.66f, -0.96f},
             {0.732f, -0.732f},
             {0.96f, -0.66f},
             {0.732f, -0.588f},
             {0.66f, -0.36f},
             {0.588f, -0.588f},
             {0.36f, -0.66f},
             {0.588f, -0.732f}},
            f);
  g.Concave({{-0.74f, 0.5f},
             {-0.692f, 0.652f},
             {-0.54f, 0.7f},
             {-0.692f, 0.748f},
             {-0.74f, 0.9f},
             {-0.788f, 0.748f},
             {-0.94f, 0.7f},
             {-0.788f, 0.652f}},
            f);
  g.Disc(-0.08f, 0.1f, 0.17f, l);
}

void DrawMountains(const Glyph& g, ImU32 f, ImU32 d, ImU32 l) {
  g.Concave({{-1, 0.78f}, {-0.42f, -0.42f}, {-0.16f, 0.02f}, {0.28f, -0.88f}, {1, 0.78f}}, f);
  // Each light cap starts at a summit of the outline above, (0.28, -0.88) and (-0.42, -0.42), so
  // moving a summit means moving its cap as well.
  g.Concave({{0.28f, -0.88f}, {0.47f, -0.5f}, {0.32f, -0.58f}, {0.2f, -0.46f}, {0.1f, -0.52f}}, l);
  g.Concave({{-0.42f, -0.42f}, {-0.28f, -0.16f}, {-0.4f, -0.22f}, {-0.54f, -0.18f}}, l);
  g.Polyline(g.Points({{0.28f, -0.6f}, {0.1f, 0.05f}, {0.3f, 0.55f}}), d, 0.08f);
}

void DrawDrop(const Glyph& g, ImU32 f, ImU32 d, ImU32 l) {
  std::vector<ImVec2> drop{g.At(0, -1)};
  for (int j = 0; j <= 20; ++j) {
    // The arc runs from -0.52 to pi + 0.52, symmetric about the vertical axis. The lines from the
    // tip touch this circle at about -0.56, so starting near there keeps the whole outline convex,
    // as Convex needs.
    const float angle = static_cast<float>(j) * 4.181593f / 20 - 0.52f;
    drop.push_back(g.At(0.68f * std::cos(angle), 0.68f * std::sin(angle) + 0.28f));
  }
  g.Convex(drop, f);
  std::vector<ImVec2> wave;
  for (int j = 0; j <= 12; ++j) {
    const float u = static_cast<float>(j) / 12;
    // One full sine period from -0.52 to 0.52 across the drop, swinging 0.1 about v = 0.42: j = 3
    // gives u = 0.25 and the point (-0.26, 0.52).
    wave.push_back(g.At(1.04f * u - 0.52f, 0.1f * std::sin(2 * kPi * u) + 0.42f));
  }
  g.Polyline(wave, d, 0.09f);
  g.Disc(-0.24f, 0.02f, 0.13f, l);
}

void DrawFlame(const Glyph& g, ImU32 f, ImU32 /*d*/, ImU32 l) {
  // The gaps between the tongues make both outlines concave; a convex fill would paint across
  // them.
  g.Concave({{0.05f, -1},
             {0.3f, -0.52f},
             {0.58f, -0.74f},
             {0.56f, -0.24f},
             {0.8f, 0.12f},
             {0.7f, 0.62f},
             {0.34f, 0.94f},
             {-0.1f, 0.98f},
             {-0.56f, 0.82f},
             {-0.8f, 0.4f},
             {-0.72f, -0.1f},
             {-0.5f, -0.4f},
             {-0.42f, -0.04f},
             {-0.22f, -0.48f}},
            f);
  g.Concave({{0.02f, -0.16f},
             {0.22f, 0.2f},
             {0.38f, 0.06f},
             {0.4f, 0.48f},
             {0.12f, 0.8f},
             {-0.22f, 0.76f},
             {-0.4f, 0.46f},
             {-0.2f, 0.12f}},
            l);
}

void DrawGear(const Glyph& g, ImU32 f, ImU32 d, ImU32 l) {
  std::vector<ImVec2> gear;
  for (int k = 0; k < 10; ++k) {
    // Teeth are 2 pi / 10 = 0.628 apart, and the fixed offsets below are 0.2, 0.3 and 0.7 of that
    // step: the tooth's top spans -0.2 to 0.2 and the valley 0.3 to 0.7. Another tooth count needs
    // new offsets, as with 20 teeth the last one would land past the start of the next tooth.
    const float b = 2 * kPi * static_cast<float>(k) / 10;
    const auto polar = [&g](float radius, float angle) {
      return g.At(radius * std::cos(angle), radius * std::sin(angle));
    };
    gear.push_back(polar(1, b - 0.12566371f));
    gear.push_back(polar(1, b + 0.12566371f));
    gear.push_back(polar(0.76f, b + 0.18849558f));
    gear.push_back(polar(0.76f, b + 0.43982297f));
  }
  g.Concave(gear, f);
  g.Ring(0.52f, l, 0.08f);
  g.Disc(0, 0, 0.28f, d);
}

void DrawSkull(const Glyph& g, ImU32 f, ImU32 d, ImU32 l) {
  g.Disc(0, -0.16f, 0.78f, f);
  g.Box({-0.42f, 0.3f}, {0.42f, 0.9f}, 0.16f, f);
  g.Convex({{-0.52f, -0.24f}, {-0.1f, -0.14f}, {-0.2f, 0.18f}, {-0.46f, 0.12f}}, d);
  g.Convex({{0.52f, -0.24f}, {0.46f, 0.12f}, {0.2f, 0.18f}, {0.1f, -0.14f}}, d);
  g.Convex({{0, 0.22f}, {0.1f, 0.42f}, {-0.1f, 0.42f}}, d);
  // The tooth lines start at 0.62, just where the skull's disc ends (-0.16 + 0.78), and run to the
  // jaw's lower edge.
  for (const float x : {-0.21f, 0.0f, 0.21f}) {
    g.Line({x, 0.62f}, {x, 0.9f}, d, 0.07f);
  }
  g.Disc(-0.34f, -0.56f, 0.1f, l);
}

void DrawLeaf(const Glyph& g, ImU32 f, ImU32 d, ImU32 /*l*/) {
  std::vector<ImVec2> leaf;
  // u walks the leaf's axis from (-0.7, 0.7) to (0.92, -0.92), and w swells the side outwards, 0
  // at both ends and 1 halfway. At u = 0.5 this side passes (-0.39, -0.61) and the returning side
  // (0.61, 0.39).
  for (int j = 0; j <= 16; ++j) {
    const float u = static_cast<float>(j) / 16;
    const float w = std::sin(kPi * u);
    leaf.push_back(g.At(1.62f * u - 0.7f - 0.5f * w, 0.7f - 1.62f * u - 0.5f * w));
  }
  // The way back leaves out n = 16 and n = 0: both tips have w = 0 and are already in the outline,
  // so adding them would double those points.
  for (int n = 15; n >= 1; --n) {
    const float u = static_cast<float>(n) / 16;
    const float w = std::sin(kPi * u);
    leaf.push_back(g.At(1.62f * u - 0.7f + 0.5f * w, 0.7f - 1.62f * u + 0.5f * w));
  }
  g.Convex(leaf, f);
  g.Line({-0.98f, 0.98f}, {-0.62f, 0.62f}, f, 0.14f);
  g.Line({-0.62f, 0.62f}, {0.62f, -0.62f}, d, 0.09f);
  // Each pair of veins starts on the midrib, where the point is (v, -v), and its two ends mirror
  // each other across it.
  for (const float v : {-0.3f, 0.05f, 0.4f}) {
    g.Line({v, -v}, {v - 0.3f, -0.26f - v}, d, 0.06f);
    g.Line({v, -v}, {v + 0.26f, 0.3f - v}, d, 0.06f);
  }
}

void DrawTornado(const Glyph& g, ImU32 f, ImU32 /*d*/, ImU32 l) {
  struct Band {
    float y, half, offset;
  };
  static constexpr Band kBands[] = {{-0.72f, 0.95f, 0},
                                    {-0.36f, 0.74f, 0.08f},
                                    {0, 0.52f, 0.14f},
                                    {0.34f, 0.32f, 0.08f},
                                    {0.64f, 0.16f, -0.04f}};
  for (const Band& band : kBands) {
    g.Line({band.offset - band.half, band.y}, {band.offset + band.half, band.y}, f, 0.22f);
    // The discs' radius is half the line's thickness of 0.22, which gives the bar round ends.
    g.Disc(band.offset - band.half, band.y, 0.11f, f);
    g.Disc(band.offset + band.half, band.y, 0.11f, f);
  }
  g.Line({-0.5f, -0.72f}, {0.3f, -0.72f}, l, 0.07f);
  g.Disc(0.02f, 0.88f, 0.1f, f);
}

void DrawSun(const Glyph& g, ImU32 f, ImU32 /*d*/, ImU32 l) {
  for (int k = 0; k < 12; ++k) {
    const float b = static_cast<float>(k) * kPi / 6;
    // Long and short rays take turns. Their bases lie at radius 0.56, and the chord between two
    // base corners comes no nearer than 0.549, so a thin gap stays between the rays and the disc
    // of 0.5.
    const float tip = k % 2 == 0 ? 1.0f : 0.78f;
    g.Convex({ImVec2(tip * std::cos(b), tip * std::sin(b)),
              ImVec2(0.56f * std::cos(b + 0.2f), 0.56f * std::sin(b + 0.2f)),
              ImVec2(0.56f * std::cos(b - 0.2f), 0.56f * std::sin(b - 0.2f))},
             f);
  }
  g.Disc(0, 0, 0.5f, f);
  g.Disc(0, 0, 0.3f, l);
}

void DrawMoon(const Glyph& g, ImU32 f, ImU32 /*d*/, ImU32 /*l*/) {
  std::vector<ImVec2> moon;
  // The outer arc runs from 0.55 to 2 pi - 0.55 and so stays open on the right.
  for (int i = 0; i <= 24; ++i) {
    const float angle = 0.55f + static_cast<float>(i) * 5.1831856f / 24;
    moon.push_back(g.At(0.95f * std::cos(angle), 0.95f * std::sin(angle)));
  }
  // The inner arc, about (0.4, -0.2), is walked backwards so that it begins next to the end of the
  // outer arc and leads back to its start, making one crescent outline.
  for (int n = 24; n >= 0; --n) {
    const float a = 1.05f + static_cast<float>(n) * 4.1831856f / 24;
    moon.push_back(g.At(0.4f + 0.68f * std::cos(a), -0.2f + 0.68f * std::sin(a)));
  }
  g.Concave(moon, f);
  g.Concave({{0.62f, 0.2f},
             {0.6728f, 0.3672f},
             {0.84f, 0.42f},
             {0.6728f, 0.4728f},
             {0.62f, 0.64f},
             {0.5672f, 0.4728f},
             {0.4f, 0.42f},
             {0.5672f, 0.3672f}},
            f);
}

using GlyphDrawer = void (*)(const Glyph&, ImU32, ImU32, ImU32);
// The index is the element number: 0 is the gem, for no element, and 1 to 10 follow the order of
// the names in ElementPictureKey and MenuElementName. A change of order or length has to be made
// in those tables and in the bound of DrawElementShapes too.
constexpr std::array<GlyphDrawer, 11> kGlyphs = {DrawGem,     DrawStar, DrawMountains, DrawDrop,
                                                 DrawFlame,   DrawGear, DrawSkull,     DrawLeaf,
                                                 DrawTornado, DrawSun,  DrawMoon};

// The element's base colour, each channel times k (at most 1), with alpha.
ImU32 SphereShade(int element, float k, std::uint32_t alpha) {
  return ElementShade(element, k, std::min<std::uint32_t>(alpha, 255), true);
}

// The tint brightened towards white by k.
ImU32 Mix(ImU32 tint, float k, float alpha) {
  // Moves a channel the fraction k of its way to 255: 200 with k = 0.45 becomes 224. The tint's
  // own alpha plays no part in the result.
  const auto channel = [k](ImU32 value) {
    const auto c = static_cast<float>(value);
    return static_cast<ImU32>(c + (255 - c) * k);
  };
  // The clamp comes before the conversion, as a negative float has no defined value as an unsigned
  // integer and one above 255 would not fit the byte.
  const ImU32 a = static_cast<ImU32>(std::clamp(std::trunc(alpha), 0.0f, 255.0f));
  return IM_COL32(channel(tint & 0xff), channel(tint >> 8 & 0xff), channel(tint >> 16 & 0xff), a);
}

// Rounding down rather than towards zero keeps the result from 0 up to 1 for negative values too:
// -0.25 gives 0.75.
float Fract(float value) {
  return value - std::floor(value);
}

// The pedestal draws a score of whole ellipses in every frame, of a few sizes:
// the points of an ellipse of n segments, spaced as the compat layer's ellipse
// spaces them, are worked out once per n (the menus draw on one thread).
const std::vector<ImVec2>& UnitEllipse(int segments) {
  static std::map<int, std::vector<ImVec2>> kept;
  // The map does not move its entries when it grows, so a returned reference outlives later calls
  // with other counts.
  std::vector<ImVec2>& points = kept[segments];
  if (points.empty()) {
    // The last point stops one step short of the full turn, so it does not repeat the first: four
    // segments give 0, pi/2, pi and 3 pi/2. The spacing divides by segments - 1, so a count has to
    // be at least 2.
    const float last = 2 * kPi / static_cast<float>(segments) * static_cast<float>(segments - 1);
    for (int i = 0; i < segments; ++i) {
      const float angle = last * static_cast<float>(i) / static_cast<float>(segments - 1);
      points.emplace_back(std::cos(angle), std::sin(angle));
    }
  }
  return points;
}

// A closed path round the ellipse; without a count, as many segments as the
// compat layer gives an ellipse of that size.
void PathEllipse(ImDrawList* list, ImVec2 centre, ImVec2 radius, int segments = 0) {
  if (segments <= 0) {
    // A larger radius of 100 gives 62 segments; the cap of 256 is reached at 488.
    segments = std::min(static_cast<int>(std::max(radius.x, radius.y) * 0.5f) + 12, 256);
  }
  // This leaves the points in the list's current path: the caller has to finish with a fill or a
  // stroke, which also empties the path for the next shape.
  for (const ImVec2& unit : UnitEllipse(segments)) {
    list->PathLineTo(ImVec2(centre.x + unit.x * radius.x, centre.y + unit.y * radius.y));
  }
}

void FillEllipse(ImDrawList* list, ImVec2 centre, ImVec2 radius, ImU32 colour) {
  // An invisible colour is turned away before the path is begun, so no points are left behind to
  // join the next shape.
  if ((colour & IM_COL32_A_MASK) != 0) {
    PathEllipse(list, centre, radius);
    list->PathFillConvex(colour);
  }
}

void StrokeEllipse(ImDrawList* list, ImVec2 centre, ImVec2 radius, ImU32 colour, int segments,
                   float thickness) {
  if ((colour & IM_COL32_A_MASK) != 0) {
    PathEllipse(list, centre, radius, segments);
    // The closed flag draws the last side, since the unit ellipse ends one step before its start.
    list->PathStroke(colour, ImDrawFlags_Closed, thickness);
  }
}

// Angles are in radians and y grows downwards, so the range from 0 to kPi is the lower half, the
// edge nearest the viewer.
void StrokeEllipseArc(ImDrawList* list, ImVec2 centre, ImVec2 radius, float from, float to,
                      int segments, ImU32 colour, float thickness) {
  ImGuiCompat::PathEllipticalArcTo(list, centre, radius, 0, from, to, segments);
  list->PathStroke(colour, 0, thickness);
  list->PathClear();
}

void DrawLightBand(ImDrawList* list, ImVec2 centre, ImVec2 radius, float half, ImU32 colour) {
  const auto point = [&](int i) {
    const float angle = static_cast<float>(i) * kPi / 48;
    return ImVec2(centre.x + radius.x * std::cos(angle), centre.y + radius.y * std::sin(angle));
  };
  // Lays 48 upright quads side by side along the lower half of the ellipse, each reaching half
  // above and below the curve. Neighbours share an edge, so the caller has to turn off the soft
  // edges of fills.
  for (int i = 1; i <= 48; ++i) {
    const ImVec2 a = point(i - 1);
    const ImVec2 b = point(i);
    list->AddQuadFilled(ImVec2(a.x, a.y - half), ImVec2(b.x, b.y - half), ImVec2(b.x, b.y + half),
                        ImVec2(a.x, a.y + half), colour);
  }
}

// The drawn emblem in shapes, kept per element, size and alpha: every card of
// an element shows the same one, about a hundred shapes, so a frame copies it
// moved into place rather than drawing it anew.
struct EmblemKey {
  int element;
  float radius;
  std::uint32_t alpha;
  ImVec2 white_pixel;  // the atlas's, which a font rebuild moves
  // Flags and fringe width change the vertices ImGui makes for the same shape, so a mesh made
  // under other settings cannot stand in.
  ImDrawListFlags flags;
  float fringe;
  bool operator<(const EmblemKey& other) const {
    // A field added to the key has to join both ties, or two different emblems would count as the
    // same entry.
    return std::tie(element, radius, alpha, white_pixel.x, white_pixel.y, flags, fringe) <
           std::tie(other.element, other.radius, other.alpha, other.white_pixel.x,
                    other.white_pixel.y, other.flags, other.fringe);
  }
};

struct EmblemMesh {
  std::vector<ImDrawVert> vertices;  // about the emblem's centre
  std::vector<ImDrawIdx> indices;    // into vertices, in the list's own width
};

// A fade gives many alphas: the kept emblems are dropped now and then.
constexpr std::size_t kMostKeptEmblems = 256;

std::map<EmblemKey, EmblemMesh>& KeptEmblems() {
  static std::map<EmblemKey, EmblemMesh> kept;
  return kept;
}

void DrawEmblemShapes(ImDrawList* list, ImVec2 c, float r, int element, std::uint32_t alpha) {
  const ImU32 shadow = IM_COL32(0, 0, 0, alpha / 3);
  list->AddCircleFilled(ImVec2(c.x, c.y + 0.08f * r), 1.04f * r, shadow);
  // Eight discs, one over the other, shade the ball: from the full radius at shade 0.42 they
  // shrink to 0.45 of it at 1.17 while moving up and to the left, where the light seems to fall.
  for (int i = 0; i < 8; ++i) {
    const float o = static_cast<float>(i) / 7;
    list->AddCircleFilled(ImVec2(c.x - 0.1f * r * o, c.y - 0.12f * r * o), (1 - 0.55f * o) * r,
                          SphereShade(element, 0.42f + 0.75f * o, alpha));
  }
  const auto three_quarters = static_cast<std::uint32_t>(0.75f * static_cast<float>(alpha));
  list->AddCircle(c, 0.97f * r, WithAlpha(0x54c4f4, alpha), 0, 0.12f * r);
  list->AddCircle(c, 0.86f * r, WithAlpha(0x0c385a, three_quarters), 0, 0.04f * r);
  // From 3.6 to 4.6 radians is the upper left of the rim, between left (3.14) and top (4.71), on
  // the same side as the ball's light.
  list->PathArcTo(c, 0.97f * r, 3.6f, 4.6f, 12);
  list->PathStroke(WithAlpha(0xcdf4ff, three_quarters), 0, 0.05f * r);
  list->PathClear();
  DrawElementGlyph(list, c, 0.56f * r, element, WithAlpha(0xffffff, alpha), true);
}

// What the shapes just drawn from first_vertex and first_index on put into the
// list; nothing when the list began a new vertex range meanwhile.
std::optional<EmblemMesh> TakeMesh(const ImDrawList& list, ImVec2 c, int first_vertex,
                                   int first_index, unsigned int first_vertex_index) {
  const int vertex_count = list.VtxBuffer.Size - first_vertex;
  // The list's running index grows by one per vertex unless it starts a new range. From 1000, with
  // 600 vertices added, it must read 1600; otherwise the indices no longer share one base and
  // cannot be rebased. The emblem is on screen either way, just not kept.
  if (list._VtxCurrentIdx != first_vertex_index + static_cast<unsigned int>(vertex_count)) {
    return std::nullopt;
  }
  EmblemMesh mesh;
  for (int i = first_vertex; i < list.VtxBuffer.Size; ++i) {
    ImDrawVert vertex = list.VtxBuffer[i];
    vertex.pos = ImVec2(vertex.pos.x - c.x, vertex.pos.y - c.y);
    mesh.vertices.push_back(vertex);
  }
  for (int i = first_index; i < list.IdxBuffer.Size; ++i) {
    // Stored indices count from the mesh's first vertex: with a base of 1000, index 1003 is kept
    // as 3.
    mesh.indices.push_back(static_cast<ImDrawIdx>(list.IdxBuffer[i] - first_vertex_index));
  }
  return mesh;
}

// Every card shows an emblem in every frame: the copy runs through local write
// pointers, which the compiler keeps in registers, rather than through the
// list's own.
void CopyMesh(ImDrawList* list, const EmblemMesh& mesh, ImVec2 c) {
  const auto vertex_count = static_cast<int>(mesh.vertices.size());
  // Reserving comes before anything is read from the list, because it may move the buffers or
  // begin a new vertex range, which changes both the write pointers and the current index.
  list->PrimReserve(static_cast<int>(mesh.indices.size()), vertex_count);
  const auto first = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
  ImDrawVert* vertex_out = list->_VtxWritePtr;
  for (const ImDrawVert& vertex : mesh.vertices) {
    *vertex_out = vertex;
    vertex_out->pos.x += c.x;
    vertex_out->pos.y += c.y;
    ++vertex_out;
  }
  ImDrawIdx* index_out = list->_IdxWritePtr;
  for (const ImDrawIdx index : mesh.indices) {
    *index_out++ = static_cast<ImDrawIdx>(first + index);
  }
  // The advanced pointers and index go back into the list; without that, the next shape would
  // write over this copy.
  list->_VtxWritePtr = vertex_out;
  list->_IdxWritePtr = index_out;
  list->_VtxCurrentIdx += static_cast<unsigned int>(vertex_count);
}

}  // namespace

void DrawElementEmblem(ImDrawList* list, ImVec2 c, float r, int element, std::uint32_t alpha) {
  if (rex::ui::ImmediateTexture* picture = TextureByName(ElementPictureKey(element))) {
    list->AddCircleFilled(ImVec2(c.x, c.y + 0.08f * r), 1.02f * r, IM_COL32(0, 0, 0, alpha / 3));
    ImGuiCompat::AddImage(list, picture, ImVec2(c.x - 1.08f * r, c.y - 1.08f * r),
                          ImVec2(c.x + 1.08f * r, c.y + 1.08f * r), ImVec2(0, 0), ImVec2(1, 1),
                          WithAlpha(0xffffff, alpha));
    return;
  }
  // The centre is not part of the key, since meshes are stored about the origin; everything else
  // that shapes the vertices is.
  const EmblemKey key{element,           r, alpha, ImGui::GetFontTexUvWhitePixel(), list->Flags,
                      list->_FringeScale};
  std::map<EmblemKey, EmblemMesh>& kept = KeptEmblems();
  if (const auto found = kept.find(key); found != kept.end()) {
    CopyMesh(list, found->second, c);
    return;
  }
  // These marks are taken before drawing, so that TakeMesh can tell the emblem's own vertices and
  // indices from what the list already held.
  const int first_vertex = list->VtxBuffer.Size;
  const int first_index = list->IdxBuffer.Size;
  const unsigned int first_vertex_index = list->_VtxCurrentIdx;
  DrawEmblemShapes(list, c, r, element, alpha);
  if (std::optional<EmblemMesh> mesh =
          TakeMesh(*list, c, first_vertex, first_index, first_vertex_index)) {
    // No order of use is recorded, so a full store is emptied whole. Checking before the insertion
    // keeps it at 256 emblems or fewer.
    if (kept.size() >= kMostKeptEmblems) {
      kept.clear();
    }
    kept.emplace(key, std::move(*mesh));
  }
}

std::string ElementPictureKey(int element) {
  static constexpr const char* kNames[] = {"magic",  "earth", "water", "fire",  "tech",
                                           "undead", "life",  "air",   "light", "dark"};
  return element >= 1 && element <= 10 ? std::string("element:") + kNames[element - 1]
                                       : std::string();
}

std::string MenuElementName(int element) {
  static constexpr const char* kGerman[] = {"-",     "Magie",       "Erde",       "Wasser",
                                            "Feuer", "Technologie", "Gespenster", "Leben",
                                            "Luft",  "Licht",       "Dunkelheit"};
  // The German table has an entry for 0, so the number is the index itself: 4 gives "Feuer".
  // Numbers outside it fall through to the catalogue's name even in German.
  if (MenuState().german && element >= 0 && element <= 10) {
    return kGerman[element];
  }
  const std::string_view name = portal::ElementName(element);
  return name.empty() ? "-" : std::string(name);
}

void DrawElementGlyph(ImDrawList* list, ImVec2 c, float z, int element, ImU32 colour,
                      bool shadowed) {
  const std::uint64_t a = AlphaOf(colour);
  if (shadowed) {
    // The shifts by 24 divide by 2^24, so the factors here and below are a hair above 4/5, 2/3 and
    // 2/5. Full alpha 255 thus gives 204, 170 and 102, and the truncation does not drop them by
    // one.
    const ImU32 s = WithAlpha(0x1a0a0c, static_cast<std::uint32_t>(a * 0xccd000 >> 24));
    DrawElementShapes(list, ImVec2(c.x + 0.06f * z, c.y + 0.1f * z), z, element, s, s, s);
    // Four copies, moved left, right, up and down, form the outline. The offset is at least one
    // pixel so that it still shows on small glyphs: size 10 would otherwise give 0.7.
    const float o = std::max(0.07f * z, 1.0f);
    for (const ImVec2 offset : {ImVec2(-o, 0), ImVec2(o, 0), ImVec2(0, -o), ImVec2(0, o)}) {
      DrawElementShapes(list, ImVec2(c.x + offset.x, c.y + offset.y), z, element, s, s, s);
    }
  }
  // The glyph goes on last, over its shadow copies. Its dark and light parts take their alpha from
  // the colour's, so a fading glyph fades as a whole.
  DrawElementShapes(list, c, z, element, colour,
                    WithAlpha(0x14080a, static_cast<std::uint32_t>(a * 0xaaac00 >> 24)),
                    WithAlpha(0xffffff, static_cast<std::uint32_t>(a * 0x666800 >> 24)));
}

void DrawElementShapes(ImDrawList* list, ImVec2 centre, float size, int element, ImU32 fill,
                       ImU32 dark, ImU32 light) {
  if (element < 0 || element > 10) {
    return;
  }
  kGlyphs[static_cast<std::size_t>(element)](Glyph(list, centre, size), fill, dark, light);
}

std::string CategoryLabel(const MenuTab& tab, const PortalMenuDialog& dialog,
                          std::size_t category) {
  if (tab.labelled) {
    return category < tab.labels.size() ? tab.labels[category] : std::string();
  }
  // A category without an entry in elements counts as element 0.
  const int element = category < tab.elements.size() ? tab.elements[category] : 0;
  // For element 0 the first figure of the category's first row decides the label. The categories
  // hold indices into dialog.pages.rows, so tab and dialog have to belong together.
  if (element == 0 && category < tab.categories.size() && !tab.categories[category].empty()) {
    const MenuRow& first = dialog.pages.rows[tab.categories[category].front()];
    if (!first.figures.empty() && first.figures.front().figure->category == "Traps") {
      return MenuText("Traps", "Fallen");
    }
  }
  return MenuElementName(element);
}

float CategoryChipWidth(const MenuTab& tab, const PortalMenuDialog& dialog, std::size_t category,
                        bool with_label) {
  if (!with_label) {
    return Scaled(62);
  }
  // Adds the room before the text, the text and a margin: a text 100 wide makes an unscaled 62 +
  // 100 + 22 = 184, or 142 on a labelled tab, which reserves just 20 in front.
  return Scaled(tab.labelled ? 20 : 62) +
         TextSize(BodyFont(), Scaled(21), CategoryLabel(tab, dialog, category)).x + Scaled(22);
}

// c is the centre of the top face, and base lies h below it. The parts are painted from back to
// front: beam, glow and waves, the body with its light band, then the top face, its ring and the
// sparks.
float DrawPortalPedestal(ImDrawList* list, ImVec2 c, float z, ImU32 tint) {
  const auto t = static_cast<float>(ImGui::GetTime());
  // The pulse swings between 0.6 and 1.0 about every 2.6 seconds.
  const float p = 0.8f + 0.2f * std::sin(2.4f * t);
  const float rx = 0.5f * z;
  const float ry = 0.15f * z;
  const float h = 0.12f * z;
  const ImVec2 radii(rx, ry);
  const ImVec2 base(c.x, c.y + h);
  const auto scaled = [](ImVec2 r, float k) { return ImVec2(r.x * k, r.y * k); };

  // Both ends of the beam share one colour and differ in alpha alone, so it fades out upwards
  // without changing hue.
  const ImU32 beam_top = Mix(tint, 0.45f, 0);
  const ImU32 beam_bottom = Mix(tint, 0.45f, 80 * p);
  list->AddRectFilledMultiColor(ImVec2(c.x - 0.62f * rx, c.y - 0.95f * z),
                                ImVec2(c.x + 0.62f * rx, c.y), beam_top, beam_top, beam_bottom,
                                beam_bottom);
  // Pairs of scale and alpha, widest and faintest first; the ellipses overlap, so the glow builds
  // up towards the pedestal.
  static constexpr std::array<std::array<float, 2>, 6> kGlow = {{{1.35f, 4},
                                                                 {1.2916666f, 6.3333335f},
                                                                 {1.2333333f, 8.666666f},
                                                                 {1.175f, 11},
                                                                 {1.1166667f, 13.333333f},
                                                                 {1.0583333f, 15.666666f}}};
  for (const auto& [k, m] : kGlow) {
    FillEllipse(list, base, scaled(radii, k), Mix(tint, 0.3f, m * p));
  }
  // Two waves run half a cycle apart, 2.2 seconds each. Alpha reaches 0 when a wave is widest, at
  // 1.55 times the radii, so its jump back to the rim does not show.
  for (const float phase : {Fract(t / 2.2f), Fract(t / 2.2f + 0.5f)}) {
    StrokeEllipse(list, base, scaled(radii, 1 + 0.55f * phase),
                  Mix(tint, 0.5f, (1 - phase) * 110 * p), 48,
                  std::max(1.0f, 0.01f * z * (1 - 0.5f * phase)));
  }
  // The lower ellipse and a box of height h, drawn in one colour, form the side wall; the top face
  // covers the box's upper edge later.
  FillEllipse(list, base, radii, 0xff281816);
  list->AddRectFilled(ImVec2(c.x - rx, c.y), ImVec2(c.x + rx, c.y + h), 0xff281816);

  // Soft edges on the band's adjoining quads would show as lines at each joint. The old flags go
  // back afterwards, as later shapes need them and the emblem key includes them.
  const ImDrawListFlags flags = list->Flags;
  list->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  const ImVec2 band_centre(c.x, c.y + 0.45f * h);
  DrawLightBand(list, band_centre, radii, 0.25f * h, Mix(tint, 0.25f, 70 * p));
  DrawLightBand(list, band_centre, radii, std::max(0.5f, 0.06f * h), Mix(tint, 0.6f, 170 * p));
  list->Flags = flags;

  StrokeEllipseArc(list, base, radii, 0, kPi, 32, 0xdc8c645a, std::max(1.0f, 0.008f * z));
  FillEllipse(list, c, radii, 0xff563a34);
  for (int k = 0; k < 32; ++k) {
    const float angle = 2 * kPi * static_cast<float>(k) / 32;
    // Scaling the unit circle by rx and ry flattens the tick marks along with the rim, so they
    // seem to lie on the top face.
    const ImVec2 unit(std::cos(angle) * rx, std::sin(angle) * ry);
    list->AddLine(ImVec2(c.x + 0.9f * unit.x, c.y + 0.9f * unit.y),
                  ImVec2(c.x + 0.985f * unit.x, c.y + 0.985f * unit.y), 0xc8a88478,
                  std::max(1.0f, 0.006f * z));
  }
  StrokeEllipse(list, c, radii, 0xffe1c8be, 48, std::max(1.5f, 0.014f * z));
  StrokeEllipse(list, c, scaled(radii, 0.88f), 0xff8c6a60, 48, std::max(1.0f, 0.008f * z));
  // Eight ellipses shrink from 0.8 to 0.25 of the face while colour and alpha rise; the last has a
  // mix of 1 and is therefore white.
  for (int k = 0; k < 8; ++k) {
    const float f = static_cast<float>(k) / 7;
    FillEllipse(list, c, scaled(radii, 0.8f - 0.55f * f),
                Mix(tint, 0.15f + 0.85f * f, (150 + 90 * f) * (0.9f + 0.1f * p)));
  }
  const float ring_thickness = std::max(1.0f, 0.012f * z);
  const ImVec2 ring = scaled(radii, 0.6f);
  StrokeEllipse(list, c, ring, Mix(tint, 0.8f, 0x2d), 48, ring_thickness);
  const float w = 1.7f * t;
  for (const float start : {w, w + kPi}) {
    // A path is stroked in one colour, so each arc of 1.6 radians is cut into 14 pieces to fade at
    // both ends. The first piece has alpha 61 and the middle ones about 194; the 45 added is the
    // faint ring's own alpha.
    for (int i = 1; i <= 14; ++i) {
      const float alpha = 150 * std::sin((static_cast<float>(i) - 0.5f) * kPi / 14) + 45;
      StrokeEllipseArc(list, c, ring, start + static_cast<float>(i - 1) * 1.6f / 14,
                       start + static_cast<float>(i) * 1.6f / 14, 3, Mix(tint, 0.8f, alpha),
                       ring_thickness);
    }
  }
  // A spark's place follows from its number and the time alone, so nothing is stored between
  // frames. Steps of 0.618034 spread the sparks over their rise, and steps of 2.399963 radians
  // spread them round the face.
  for (int i = 0; i < 14; ++i) {
    const auto fi = static_cast<float>(i);
    const float f = Fract(0.618034f * fi + 0.42f * t);
    const float a = 2.399963f * fi;
    const ImVec2 at(
        c.x + 0.88f * rx * std::cos(a) * (1 - 0.3f * f) + 0.05f * rx * std::sin(1.3f * t + fi),
        c.y + 0.5f * ry * std::sin(a) - 0.85f * z * f);
    // Fades in over the first sixth of the rise and then out, with 0 at both ends to hide the
    // restart: f = 0.5 gives 110, and 22 for the halo.
    const int q = static_cast<int>(std::min(6 * f, 1.0f) * (1 - f) * 220);
    const float d = std::max(1.0f, 0.014f * z * (1 - 0.5f * f));
    list->AddCircleFilled(at, 2.2f * d, Mix(tint, 0.4f, static_cast<float>(q / 5)));
    list->AddCircleFilled(at, d, Mix(tint, 0.85f, static_cast<float>(q)));
  }
  return c.y + h + ry;
}

}  // namespace brightkins
