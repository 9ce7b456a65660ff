/*
 * Gives the catalogue its vocabulary, the series and category texts, along with the row type and
 * accessor of the character table. Category tests compare by text, so a data row has to spell its
 * category exactly as the constant does or it is treated as another kind.
 */
#pragma once

// The constant tables behind the catalogue, each defined in a data file of its own.

#include <cstdint>
#include <span>
#include <string_view>

#include "portal/brightkin_catalog.h"

namespace brightkins::portal {

// SeriesNames() hands these six out in this same order.
inline constexpr std::string_view kDawnrise = "Dawnrise";
inline constexpr std::string_view kTallhold = "Tallhold";
inline constexpr std::string_view kMixmorph = "Mixmorph";
inline constexpr std::string_view kCagewarden = "Cagewarden";
inline constexpr std::string_view kWheelborn = "Wheelborn";
inline constexpr std::string_view kDreamforge = "Dreamforge";

inline constexpr std::string_view kCores = "Cores";
inline constexpr std::string_view kItems = "Items";
inline constexpr std::string_view kSidekicks = "Sidekicks";
inline constexpr std::string_view kVariants = "Variants";
// Spelled like the series kTallhold, just as kWheelbornDrivers is spelled like kWheelborn. The
// text alone does not tell a series from a category; the record field it stands in does.
inline constexpr std::string_view kTallholdGiants = "Tallhold";
inline constexpr std::string_view kGlowhearts = "Glowhearts";
inline constexpr std::string_view kChaseVariants = "Chase Variants";
inline constexpr std::string_view kUnreleased = "Unreleased";
inline constexpr std::string_view kShiftlings = "Shiftlings";
inline constexpr std::string_view kSnarewrights = "Snarewrights";
inline constexpr std::string_view kHighcrest = "Highcrest";
inline constexpr std::string_view kMinis = "Minis";
inline constexpr std::string_view kTraps = "Traps";
inline constexpr std::string_view kWheelbornDrivers = "Wheelborn";
inline constexpr std::string_view kVehicles = "Vehicles";
inline constexpr std::string_view kVehicleVariants = "Vehicle Variants";
inline constexpr std::string_view kParagors = "Paragors";
inline constexpr std::string_view kVillainParagors = "Villain Paragors";
inline constexpr std::string_view kShapestones = "Shapestones";
inline constexpr std::string_view kParagorVariants = "Paragor Variants";
inline constexpr std::string_view kVillainVariants = "Villain Variants";

struct CharacterElement {
  std::string_view name;
  // ElementOf narrows this to int and returns it as the element number, where 0 stands for none.
  std::uint64_t element;
};

// The 193 characters with their elements (character_element_data.cpp). The
// catalogue itself (BrightkinCatalog) and the villains (TrapVillains) have data
// files of their own too.
std::span<const CharacterElement> CharacterElementTable();

}  // namespace brightkins::portal
