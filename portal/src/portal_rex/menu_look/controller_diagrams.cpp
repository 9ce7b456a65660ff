/*
 * Paints a controller and a keyboard as flat shapes, each laid out in its own fixed units and
 * scaled by one factor to fit the caller's rectangle. For the controller, one table of button
 * positions feeds both the drawing steps and the highlights, so the rings land on the buttons they
 * mark. For the keyboard, the rows are walked left to right, the navigation keys follow at fixed
 * places, and each drawn key looks up its own highlights. Both paint from back to front, so the
 * order of the calls decides what covers what. The only state kept between calls is the pair of
 * cached keyboard layouts.
 */
#include "portal_rex/menu_look/controller_diagrams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "portal_rex/menu_look/controller_labels.h"
#include "portal_rex/menu_look/menu_look.h"

namespace brightkins {
namespace {

// The controller's reference area, in units.
constexpr float kPadWidth = 1000;
// The lowest shape, the body's shadow, ends at 425 + 12 + 140 = 577, which leaves a margin below
// for the highlights.
constexpr float kPadHeight = 640;
// The keyboard's size in key units.
constexpr float kBoardWidth = 18.6f;
// The last row starts at 5.45 and is one unit high. The width likewise ends with the navigation
// column at 17.6 plus one unit.
constexpr float kBoardHeight = 6.45f;

// In ImGui's default packing the bytes run alpha, blue, green, red, so this is red 0xcd, green
// 0xd6, blue 0xee.
constexpr ImU32 kLabelText = 0xffeed6cd;
constexpr ImU32 kDarkText = 0xff201416;
constexpr ImU32 kButtonDark = 0xff34221e;

// A button's centre in reference units. The radius sizes the sticks, the face buttons and every
// highlight; the other parts are drawn with sizes of their own.
struct Spot {
  std::string_view name;
  float x;
  float y;
  float radius;
};

// Families 0 and 2 have the left stick high and the d-pad low; 1 and 3 the reverse.
bool StickHigh(int family) {
  return family == kFamilyXbox || family == kFamilyNintendo;
}

ImVec2 DpadCentre(int family) {
  return StickHigh(family) ? ImVec2(395, 405) : ImVec2(300, 255);
}

// The d-pad and the left stick swap the same two places between families. A direction's spot lies
// 44 units from the d-pad's centre with radius 24, so it ends at 68, exactly where DrawDpad ends
// the arm.
std::vector<Spot> ControllerSpots(int family) {
  const ImVec2 d = DpadCentre(family);
  const ImVec2 ls = StickHigh(family) ? ImVec2(300, 255) : ImVec2(395, 405);
  return {
      {"ls", ls.x, ls.y, 58},      {"rs", 605, 405, 58},        {"up", d.x, d.y - 44, 24},
      {"down", d.x, d.y + 44, 24}, {"left", d.x - 44, d.y, 24}, {"right", d.x + 44, d.y, 24},
      {"y", 705, 193, 31},         {"a", 705, 317, 31},         {"x", 643, 255, 31},
      {"b", 767, 255, 31},         {"back", 428, 255, 20},      {"start", 572, 255, 20},
      {"guide", 500, 168, 34},     {"lb", 285, 122, 46},        {"rb", 715, 122, 46},
      {"lt", 275, 62, 38},         {"rt", 725, 62, 38},
  };
}

// Reference units to pixels: centred horizontally, aligned to the top.
struct PadFrame {
  float c;
  float ox;
  float top;
  ImVec2 At(float x, float y) const { return ImVec2(ox + x * c, top + y * c); }
  // Scales a length only, without the offset that At adds for positions.
  float operator()(float units) const { return units * c; }
};

// The pointer leads into the given vector, so it is valid only while that vector lives unchanged.
// An unknown name gives null.
const Spot* FindSpot(const std::vector<Spot>& spots, std::string_view name) {
  const auto found = std::find_if(spots.begin(), spots.end(),
                                  [name](const Spot& spot) { return spot.name == name; });
  return found == spots.end() ? nullptr : &*found;
}

void DrawSpotLabel(ImDrawList* list, const PadFrame& f, int family, std::string_view spot,
                   ImVec2 at, float size, ImU32 colour) {
  // English is enough here: the labels drawn this way read the same in both languages. A family
  // without labels gets no text.
  if (const char* label = ButtonLabel(family, spot, false)) {
    DrawCentredText(list, BodyFont(), f(size), at, colour, label);
  }
}

void DrawTriggersAndShoulders(ImDrawList* list, const PadFrame& f, int family,
                              const std::vector<Spot>& spots) {
  for (std::string_view name : {"lt", "rt"}) {
    // The result is dereferenced unchecked, so a name in these drawing loops must also be in
    // ControllerSpots.
    const Spot& s = *FindSpot(spots, name);
    list->AddRectFilled(f.At(s.x - 58, s.y - 34), f.At(s.x + 58, s.y + 44), 0xff50322c, f(22));
    DrawSpotLabel(list, f, family, name, f.At(s.x, s.y - 4), 30, kLabelText);
  }
  // Shoulders come after triggers because they overlap: a trigger reaches down to 106 and a
  // shoulder starts at 96, so the shoulder covers the trigger's lower edge.
  for (std::string_view name : {"lb", "rb"}) {
    const Spot& s = *FindSpot(spots, name);
    list->AddRectFilled(f.At(s.x - 108, s.y - 26), f.At(s.x + 108, s.y + 30), 0xff5e3c36, f(26));
    DrawSpotLabel(list, f, family, name, f.At(s.x, s.y - 2), 28, kLabelText);
  }
}

void DrawBody(ImDrawList* list, const PadFrame& f) {
  const auto shape = [&](float dy, ImU32 colour) {
    list->AddCircleFilled(f.At(255, 425 + dy), f(140), colour, 48);
    list->AddCircleFilled(f.At(745, 425 + dy), f(140), colour, 48);
    list->AddRectFilled(f.At(150, 150 + dy), f.At(850, 430 + dy), colour, f(140));
  };
  // The translucent shadow, 12 units lower, must come first so that the opaque body leaves only
  // its lower rim visible.
  shape(12, 0x961a0a08);
  shape(0, 0xff744a42);
}

void DrawSticks(ImDrawList* list, const PadFrame& f, const std::vector<Spot>& spots) {
  for (std::string_view name : {"ls", "rs"}) {
    const Spot& s = *FindSpot(spots, name);
    const ImVec2 centre = f.At(s.x, s.y);
    list->AddCircleFilled(centre, f(s.radius), 0xff301e1a, 40);
    list->AddCircleFilled(centre, f(0.72f * s.radius), 0xff704e46, 40);
    list->AddCircle(centre, f(0.5f * s.radius), 0xff966a60, 40, f(3));
  }
}

void DrawDpad(ImDrawList* list, const PadFrame& f, int family) {
  const ImVec2 d = DpadCentre(family);
  // Two crossing bars, each 136 units long and 44 wide, make the cross.
  list->AddRectFilled(f.At(d.x - 22, d.y - 68), f.At(d.x + 22, d.y + 68), kButtonDark, f(8));
  list->AddRectFilled(f.At(d.x - 68, d.y - 22), f.At(d.x + 68, d.y + 22), kButtonDark, f(8));
  constexpr ImU32 kArrow = 0xffaa8278;
  // Each pass draws one vertical and one horizontal arrow: -1 gives up and left, 1 gives down and
  // right. The tip lies 58 units out and the base 42.
  for (float sign : {-1.0f, 1.0f}) {
    list->AddTriangleFilled(f.At(d.x, d.y + sign * 58), f.At(d.x - 11, d.y + sign * 42),
                            f.At(d.x + 11, d.y + sign * 42), kArrow);
    list->AddTriangleFilled(f.At(d.x + sign * 58, d.y), f.At(d.x + sign * 42, d.y - 11),
                            f.At(d.x + sign * 42, d.y + 11), kArrow);
  }
}

void DrawMiddleButtons(ImDrawList* list, const PadFrame& f, int family,
                       const std::vector<Spot>& spots) {
  for (std::string_view name : {"back", "start"}) {
    const Spot& s = *FindSpot(spots, name);
    list->AddRectFilled(f.At(s.x - 26, s.y - 14), f.At(s.x + 26, s.y + 14), kButtonDark, f(14));
    DrawSpotLabel(list, f, family, name, f.At(s.x, s.y + 34), 22, kLabelText);
  }
  const Spot& guide = *FindSpot(spots, "guide");
  const bool xbox = family == kFamilyXbox;
  list->AddCircleFilled(f.At(guide.x, guide.y), f(34), xbox ? 0xff46963c : kButtonDark, 40);
  DrawSpotLabel(list, f, family, "guide", f.At(guide.x, guide.y), xbox ? 24 : 20, 0xffffffff);
}

void DrawControllerHighlights(ImDrawList* list, const PadFrame& f, const std::vector<Spot>& spots,
                              const std::vector<ControllerHighlight>& highlights) {
  // The sine is shifted into 0 to 1 and repeats about every 1.6 seconds; the fill's alpha then
  // swings between 50 and 100 of 255.
  const double wave = std::sin(4 * ImGui::GetTime()) * 0.5 + 0.5;
  const auto pulse = static_cast<ImU32>(static_cast<std::uint8_t>(wave * 50 + 50));
  for (const ControllerHighlight& highlight : highlights) {
    const Spot* spot = FindSpot(spots, highlight.button);
    // A highlight for a button that is not in the picture is skipped.
    if (spot == nullptr) {
      continue;
    }
    const ImVec2 centre = f.At(spot->x, spot->y);
    // The margins are in scaled pixels, not reference units, so they do not shrink with the
    // picture. Rings step by 7 with a stroke of 3.5, which keeps several highlights on one button
    // apart.
    const float r = f(spot->radius) + Scaled(5) + Scaled(7) * static_cast<float>(highlight.ring);
    // Only the first ring is filled, so further highlights do not stack their fills. The fill
    // keeps the highlight's colour but replaces its alpha with the pulse.
    if (highlight.ring == 0) {
      list->AddCircleFilled(centre, r,
                            (highlight.colour & ~IM_COL32_A_MASK) | (pulse << IM_COL32_A_SHIFT));
    }
    list->AddCircle(centre, r, highlight.colour, 0, Scaled(3.5f));
  }
}

// A key of a row, its width in key units. The optional caption tells "look the caption up" from
// "print exactly this", which may be nothing. The views are not copies, so the names must outlive
// the cached layouts.
struct Key {
  // Not explicit, so that the tables can write a key as a plain braced list.
  Key(std::string_view key_name, float key_width = 1) : name(key_name), width(key_width) {}
  Key(std::string_view key_name, float key_width, std::string_view fixed)
      : name(key_name), width(key_width), caption(fixed) {}
  std::string_view name;
  float width;
  std::optional<std::string_view> caption;  // a fixed caption in place of KeyCaption
};
using Row = std::vector<Key>;

struct Layout {
  std::array<Row, 6> rows;
};

// The three parameters name the keys whose places differ between layouts. The row is 1 + 10 + 1 +
// 1 + 2 = 15 units wide; every other row must also add up to 15 to keep the right edge straight.
Row DigitRow(std::string_view first, std::string_view minus, std::string_view plus) {
  Row row = {{first}};
  for (std::string_view digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
    row.push_back({digit});
  }
  row.insert(row.end(), {{minus}, {plus}, {"Backspace", 2}});
  return row;
}

// Each key's name is a one-character view into the argument, so pass only text that lives as long
// as the layouts, such as a literal.
Row Letters(std::string_view letters) {
  Row row;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    row.push_back({letters.substr(i, 1)});
  }
  return row;
}

Row Join(Row row, const Row& more) {
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// The nameless entries are gaps: they take up width but are not drawn.
Row FunctionRow() {
  return {{"Escape"}, {"", 1}, {"F1"}, {"F2"},     {"F3"}, {"F4"},  {"", 0.5f}, {"F5"},
          {"F6"},     {"F7"},  {"F8"}, {"", 0.5f}, {"F9"}, {"F10"}, {"F11"},    {"F12"}};
}

Row SpaceRow() {
  return {{"Control", 1.5f}, {"Alt", 1.5f}, {"Space", 9}, {"Alt", 1.5f}, {"Control", 1.5f}};
}

Layout UsLayout() {
  return {{FunctionRow(), DigitRow("Backtick", "Minus", "Plus"),
           Join(Join({{"Tab", 1.5f}}, Letters("QWERTYUIOP")),
                {{"LBracket"}, {"RBracket"}, {"Backslash", 1.5f}}),
           Join(Join({{"CapsLock", 1.75f}}, Letters("ASDFGHJKL")),
                {{"Semicolon"}, {"Quote"}, {"Return", 2.25f}}),
           Join(Join({{"Shift", 2.25f}}, Letters("ZXCVBNM")),
                {{"Comma"}, {"Period"}, {"Slash"}, {"Shift", 2.75f}}),
           SpaceRow()}};
}

// Keys stand where a German keyboard has them but carry the names that KeyCaption translates:
// "LBracket" right of the 0 prints "ß". The tall Return key is made of two keys of the same name,
// the lower with a blank caption so that the word appears once. The "<" key has no name and so
// cannot be highlighted.
Layout GermanLayout() {
  return {{FunctionRow(), DigitRow("Backslash", "LBracket", "RBracket"),
           Join(Join({{"Tab", 1.5f}}, Letters("QWERTZUIOP")),
                {{"Semicolon"}, {"Plus"}, {"Return", 1.5f}}),
           Join(Join({{"CapsLock", 1.75f}}, Letters("ASDFGHJKL")),
                {{"Backtick"}, {"Quote"}, {"Slash"}, {"Return", 1.25f, ""}}),
           Join(Join({{"Shift", 1.25f}, {"", 1, "<"}}, Letters("YXCVBNM")),
                {{"Comma"}, {"Period"}, {"Minus"}, {"Shift", 2.75f}}),
           SpaceRow()}};
}

// Both layouts are built on the first call and kept, so the returned reference stays valid.
const Layout& LayoutOf(bool german) {
  static const Layout us = UsLayout();
  static const Layout de = GermanLayout();
  return german ? de : us;
}

struct PlacedKey {
  std::string_view name;
  float x;
  float y;
};
// The block starts 0.6 units right of the 15-unit rows. Its y values repeat those of rows 1, 2, 4
// and 5, so the two parts line up.
constexpr std::array<PlacedKey, 10> kNavigation = {{
    {"Insert", 15.6f, 1.45f},
    {"Home", 16.6f, 1.45f},
    {"PageUp", 17.6f, 1.45f},
    {"Delete", 15.6f, 2.45f},
    {"End", 16.6f, 2.45f},
    {"PageDown", 17.6f, 2.45f},
    {"Up", 16.6f, 4.45f},
    {"Left", 15.6f, 5.45f},
    {"Down", 16.6f, 5.45f},
    {"Right", 17.6f, 5.45f},
}};

// What all keys of one drawing share: u is pixels per key unit, ox and top the board's corner. It
// refers to the caller's highlights and must not outlive them.
struct Board {
  ImDrawList* list;
  float u;
  float ox;
  float top;
  const std::vector<KeyHighlight>& highlights;
  bool german;
};

// The largest size, from start down by whole pixels, at which text fits width;
// shrinking stops at floor or below.
float FittingSize(std::string_view text, float start, float floor, float width) {
  float size = start;
  // From 13.5 with floor 9, the steps can go 12.5, 11.5, 10.5, 9.5 and end at 8.5. Text still too
  // wide then is drawn anyway.
  while (size > floor && TextSize(BodyFont(), size, text).x > width) {
    size -= 1;
  }
  return size;
}

// The tip lies q from c and the base 0.6 q behind it. Any name but the first three points right,
// so callers check IsArrow first.
void DrawArrow(ImDrawList* list, std::string_view name, ImVec2 c, float q, ImU32 colour) {
  const float b = 0.6f * q;
  if (name == "Up") {
    list->AddTriangleFilled(ImVec2(c.x, c.y - q), ImVec2(c.x - q, c.y + b),
                            ImVec2(c.x + q, c.y + b), colour);
  } else if (name == "Down") {
    list->AddTriangleFilled(ImVec2(c.x, c.y + q), ImVec2(c.x - q, c.y - b),
                            ImVec2(c.x + q, c.y - b), colour);
  } else if (name == "Left") {
    list->AddTriangleFilled(ImVec2(c.x - q, c.y), ImVec2(c.x + b, c.y - q),
                            ImVec2(c.x + b, c.y + q), colour);
  } else {
    list->AddTriangleFilled(ImVec2(c.x + q, c.y), ImVec2(c.x - b, c.y - q),
                            ImVec2(c.x - b, c.y + q), colour);
  }
}

bool IsArrow(std::string_view name) {
  return name == "Up" || name == "Down" || name == "Left" || name == "Right";
}

void DrawKey(const Board& board, const Key& key, float x, float y) {
  const float u = board.u;
  // An inset of 0.05 on each side leaves a tenth of a unit between neighbours: at 40 pixels per
  // unit, a 36-pixel face and a 4-pixel gap.
  const ImVec2 min(board.ox + (x + 0.05f) * u, board.top + (y + 0.05f) * u);
  const ImVec2 max(board.ox + (x + key.width - 0.05f) * u, board.top + (y + 0.95f) * u);
  const KeyHighlight* first = nullptr;
  std::vector<std::string_view> labels;
  for (const KeyHighlight& highlight : board.highlights) {
    // The first match sets the colour, while all matches add their labels. Keys that share a name,
    // such as both Shifts, light up together.
    if (!key.name.empty() && highlight.key == key.name) {
      first = first != nullptr ? first : &highlight;
      labels.push_back(highlight.label);
    }
  }
  const std::string label = JoinKeyLabels(labels);
  ImDrawList* list = board.list;
  const float rounding = 0.14f * u;
  list->AddRectFilled(ImVec2(min.x, min.y + 0.06f * u), ImVec2(max.x, max.y + 0.06f * u),
                      0xa01a0a08, rounding);
  list->AddRectFilled(min, max, first != nullptr ? first->colour : 0xff54322c, rounding);
  // The border is never thinner than one pixel, which takes effect below about 33 pixels per unit.
  list->AddRect(min, max, first != nullptr ? 0x78ffffff : 0x1cffffff, rounding, 0,
                std::max(0.03f * u, 1.0f));
  const ImU32 symbol = first != nullptr ? kDarkText : kLabelText;
  const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
  const float face_width = max.x - min.x;
  if (IsArrow(key.name)) {
    const float lift = label.empty() ? 0 : 0.14f * u;
    DrawArrow(list, key.name, ImVec2(centre.x, centre.y - lift), 0.16f * u, symbol);
  } else {
    const std::string caption =
        key.caption ? std::string(*key.caption) : KeyCaption(key.name, board.german);
    // The size counts bytes, not characters: "F9" and the two-byte UTF-8 "Ü" get the large size,
    // "F10" the small one.
    const float start = caption.size() < 3 ? 0.38f * u : 0.27f * u;
    const float size = FittingSize(caption, start, 0.18f * u, face_width - 0.12f * u);
    // The caption moves up only when a label needs the room beneath it.
    const float lift = label.empty() ? 0 : 0.16f * u;
    DrawCentredText(list, BodyFont(), size, ImVec2(centre.x, centre.y - lift), symbol, caption);
  }
  if (!label.empty()) {
    const float size = FittingSize(label, 0.24f * u, 0.14f * u, face_width - 0.08f * u);
    DrawCentredText(list, BodyFont(), size, ImVec2(centre.x, centre.y + 0.3f * u), kDarkText,
                    label);
  }
}

bool IsGap(const Key& key) {
  return key.name.empty() && !key.caption;
}

}  // namespace

void DrawControllerPicture(ImDrawList* list, ImVec2 min, ImVec2 max, int family,
                           const std::vector<ControllerHighlight>& highlights) {
  // The tighter direction decides: 500 by 640 pixels gives 0.5, a picture 500 wide and 320 high.
  // An inverted rectangle gives a negative factor and also ends at the check below.
  const float c = std::min((max.y - min.y) / kPadHeight, (max.x - min.x) / kPadWidth);
  if (c <= 0.05f) {
    return;
  }
  const PadFrame f{c, (min.x + max.x - kPadWidth * c) / 2, min.y};
  const std::vector<Spot> spots = ControllerSpots(family);
  DrawTriggersAndShoulders(list, f, family, spots);
  DrawBody(list, f);
  DrawSticks(list, f, spots);
  DrawDpad(list, f, family);
  DrawMiddleButtons(list, f, family, spots);
  for (std::string_view name : {"a", "b", "x", "y"}) {
    const Spot& s = *FindSpot(spots, name);
    DrawFaceButtonGlyph(list, family, name, f.At(s.x, s.y), f(s.radius));
  }
  // Last, so that nothing covers the rings and the translucent fill tints the finished buttons.
  DrawControllerHighlights(list, f, spots, highlights);
}

float DrawKeyboardPicture(ImDrawList* list, ImVec2 min, ImVec2 max,
                          const std::vector<KeyHighlight>& highlights, bool german_layout) {
  // A rectangle of 930 by 645 gives min(100, 50) = 50 pixels per unit, and 322.5 is returned as
  // the height used.
  const float u = std::min((max.y - min.y) / kBoardHeight, (max.x - min.x) / kBoardWidth);
  if (u <= 2) {
    return 0;
  }
  const Board board{list,  u,          (min.x + max.x - kBoardWidth * u) / 2,
                    min.y, highlights, german_layout};
  const Layout& layout = LayoutOf(german_layout);
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    // The function row stands at 0 and the next at 1.45, which leaves a gap of 0.45 units.
    const float y = r == 0 ? 0 : static_cast<float>(r) + 0.45f;
    float x = 0;
    for (const Key& key : layout.rows[r]) {
      if (!IsGap(key)) {
        DrawKey(board, key, x, y);
      }
      // Gaps advance too, or the keys after them would slide left.
      x += key.width;
    }
  }
  for (const PlacedKey& key : kNavigation) {
    DrawKey(board, {key.name}, key.x, key.y);
  }
  return kBoardHeight * u;
}

// Splits at the first "+", while KeyOfBinding splits at the last: "Control+Shift+F5" gives
// "Control" here and "F5" there.
std::string ModifierOfBinding(std::string_view text) {
  const std::size_t plus = text.find('+');
  return plus == std::string_view::npos ? std::string() : std::string(text.substr(0, plus));
}

std::string JoinKeyLabels(const std::vector<std::string_view>& labels) {
  std::string joined;
  std::vector<std::string_view> seen;
  for (std::string_view label : labels) {
    // Whole labels are compared, since a search in the joined text would take "R" for present once
    // "RB" is. "A", "", "B", "A" gives "A/B".
    if (label.empty() || std::find(seen.begin(), seen.end(), label) != seen.end()) {
      continue;
    }
    seen.push_back(label);
    joined += joined.empty() ? "" : "/";
    joined += label;
  }
  return joined;
}

}  // namespace brightkins
