#pragma once

// The settings menu's pictures of what each button or key does: a controller
// of a family and a keyboard in US or German layout, drawn from draw-list
// primitives alone and fitted into any rectangle, with the assigned buttons
// and keys coloured and labelled. The key captions and button labels are
// in controller_labels.h. UI thread only.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brightkins {

struct ControllerHighlight {
  std::string button;  // a button name: "a", "lb", "up", "guide", ...
  ImU32 colour = 0;
  std::int32_t ring = 0;  // 0 for a button's first highlight, 1 for its second, ...
};

struct KeyHighlight {
  std::string key;  // a key name of rex::ui::VirtualKeyToString
  ImU32 colour = 0;
  std::string label;  // may be empty
};

// The controller of the family (kFamilyXbox, ...) centred at the top of
// min..max; nothing when the rectangle is too small.
void DrawControllerPicture(ImDrawList* list, ImVec2 min, ImVec2 max, int family,
                           const std::vector<ControllerHighlight>& highlights);
// The keyboard centred at the top of min..max; its height in pixels, 0 when the
// rectangle is too small to draw it.
float DrawKeyboardPicture(ImDrawList* list, ImVec2 min, ImVec2 max,
                          const std::vector<KeyHighlight>& highlights, bool german_layout);

// Of a key-bind text such as "Control+F5": the modifier before the first "+"
// (empty without one); KeyOfBinding gives the key.
std::string ModifierOfBinding(std::string_view text);

// The labels of a key's highlights joined with "/" in list order, each label
// once; empty labels are left out.
std::string JoinKeyLabels(const std::vector<std::string_view>& labels);

}  // namespace brightkins
