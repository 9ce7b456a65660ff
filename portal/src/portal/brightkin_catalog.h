#pragma once

// The built-in catalogue of the toy line's figures and the facts derived from it:
// names, elements, kind labels and the two halves of split figures.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "portal/figure_dump.h"

namespace brightkins::portal {

struct BrightkinInfo {
  std::uint16_t toy_id;
  std::uint16_t variant;
  std::string_view name;      // UTF-8
  std::string_view series;    // one of the six series names
  std::string_view category;  // one of the catalogue's categories
};

// Every record, in table order: the six series in series order, each in runs by
// category. Records live for the whole process; callers keep pointers to them.
std::span<const BrightkinInfo> BrightkinCatalog();

// The six series names in series order (Dawnrise first).
std::span<const std::string_view> SeriesNames();

// The first record with this toy id and variant; null when there is none.
const BrightkinInfo* FindBrightkinInfo(std::uint16_t toy_id, std::uint16_t variant);

// A trap holding a villain is named after the villain, any other figure after its
// catalogue record; empty for a figure the catalogue does not know.
std::string FigureDisplayName(const FigureDump& dump);

// Element 1 to 10 (see ElementName), 0 for none.
int ElementOf(const BrightkinInfo& record);
int TrapElement(const BrightkinInfo& record);
std::string_view ElementName(int element);

// The character the figure portrays (the longest known character name contained
// in its name); empty for items, traps, unreleased figures and unknown names.
std::string_view CharacterNameOf(const BrightkinInfo& record);

// The name's letters and digits, lower-cased: the form names are matched in.
std::string NameMatchKey(std::string_view name);

// The short English kind text shown beside a figure ("Series 2", "Trap", ...).
std::string KindLabel(const BrightkinInfo& record);

// Split figures: 1 for a top half (toy ids 2000-2015), 2 for a bottom half
// (1000-1015), 0 otherwise.
int HalfKind(const BrightkinInfo& record);
const BrightkinInfo* OtherHalf(const BrightkinInfo& record);
// The name without its " Top" or " Bottom" for a half; the whole name otherwise.
std::string_view StripHalfSuffix(const BrightkinInfo& record);

// The display form of a catalogue name: a stored "_s" and a typographic
// apostrophe both become "'s" and "'".
std::string NormaliseName(std::string_view name);

}  // namespace brightkins::portal
