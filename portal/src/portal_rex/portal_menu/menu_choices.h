#pragma once

// What the version choice and the halves builder choose from: the versions of
// one row, and the tops and bottoms of the split figures grouped by element.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portal/brightkin_catalog.h"

namespace brightkins {

// One version of a row as the version chooser lists it.
struct VariantChoice {
  std::string name;  // the figure's menu name
  std::string kind;  // its English kind label
  std::vector<const portal::BrightkinInfo*> figures;
};

struct HalfEntry {
  std::int32_t element = 0;
  std::vector<const portal::BrightkinInfo*> figures;
  std::size_t variant = 0;  // the shown one of figures
};

using HalfGroup = std::vector<HalfEntry>;

// Column 0 holds the tops, column 1 the bottoms.
struct HalfColumn {
  std::vector<HalfGroup> groups;
  std::size_t group = 0;
  std::size_t entry = 0;
};

}  // namespace brightkins
