#pragma once

// Guards of two game functions that would crash on a missing object list or a
// missing object-tree root: the function returns at once for that frame.

#include <cstdint>

namespace dawnrecomp {

// Hook at the entry of 0x822895E0 (r3 = the object list). true: skip the function.
bool NullObjectListHook(std::uint64_t& r3);

// Hook at the entry of 0x82631098 (the tree root is the word at 0x82BB4F4C).
// true: skip the function.
bool NullTreeNodeHook();

}  // namespace dawnrecomp
