#pragma once

// What controllers and keys are called on screen: the family of a controller
// from its device name, each family's printed button names, and the captions
// printed on keyboard keys. Pure functions; any thread.

#include <string>
#include <string_view>

namespace brightkins {

// 0 Xbox, 1 PlayStation, 2 Nintendo, 3 any other controller.
int ControllerFamily(std::string_view device_name);

// The button's name as the family prints it (a, b, x, y, lb, rb, lt, rt, ls,
// rs, back, start, guide); null for another name or a family above 3.
const char* ButtonLabel(int family, std::string_view button, bool german);

// The caption printed on a key, by the SDK's key name; a name without its own
// caption is its own caption.
std::string KeyCaption(std::string_view key_name, bool german_layout);

// The key of a bind text: the part after the last "+" ("Control+F4" gives "F4").
std::string KeyOfBinding(std::string_view text);

}  // namespace brightkins
