#include "portal/trap_contents.h"

#include "portal/brightkin_catalog.h"
#include "portal/save_areas.h"

namespace brightkins::portal {
namespace {

constexpr std::uint16_t kFirstTrapToyId = 210;
constexpr std::uint16_t kLastTrapToyId = 220;
constexpr std::uint8_t kTrapVariantHighByte = 0x30;

// Trap data within a save area.
constexpr std::size_t kVariantMarkByte = 0;
constexpr std::size_t kFormatByte = 1;
constexpr std::size_t kVariantIdByte = 7;
constexpr std::size_t kSequenceByte = 9;
constexpr std::size_t kVillainIdByte = 16;
constexpr std::size_t kHeldByte = 17;

bool IsTrapToyId(std::uint16_t toy_id) {
  return toy_id >= kFirstTrapToyId && toy_id <= kLastTrapToyId;
}

// Compared as a whole, which the library does many bytes at a time; the
// listing asks this of every trap file.
bool IsAllZero(const SaveArea& area) {
  return area == SaveArea{};
}

}  // namespace

const TrapVillain* FindVillain(std::uint8_t villain_id, std::uint8_t variant_flag) {
  for (const auto& villain : TrapVillains()) {
    if (villain.villain_id == villain_id && villain.variant_flag == variant_flag) {
      return &villain;
    }
  }
  return nullptr;
}

std::optional<TrapHold> TrapContents(const FigureDump& dump) {
  if (!IsTrapToyId(FigureToyId(dump))) {
    return std::nullopt;
  }
  const auto area_a = ReadSaveArea(dump, kAreaAFirstBlock);
  const auto area_b = ReadSaveArea(dump, kAreaBFirstBlock);
  if (IsAllZero(area_a) && IsAllZero(area_b)) {
    return TrapHold{};
  }
  const auto chosen =
      ChooseSaveArea(PassesFullCheck(area_a), area_a, PassesFullCheck(area_b), area_b);
  if (!chosen) {
    return std::nullopt;
  }
  const auto& area = *chosen == kAreaAFirstBlock ? area_a : area_b;
  TrapHold hold;
  hold.villain_id = area[kVillainIdByte];
  hold.variant = area[kVariantMarkByte] == 1 && area[kVariantIdByte] == hold.villain_id;
  hold.held_flag = area[kHeldByte] == 1;
  return hold;
}

std::optional<FigureDump> MakeTrapFigure(std::uint16_t toy_id, std::uint16_t variant,
                                         const TrapVillain& villain, std::uint8_t held) {
  if (!IsTrapToyId(toy_id) || toy_id != villain.trap_toy_id) {
    return std::nullopt;
  }
  FigureDump dump = MakeBlankFigure(toy_id, variant);
  SaveArea area{};
  area[kVariantMarkByte] = villain.variant_flag;
  area[kFormatByte] = 1;
  area[kVariantIdByte] = villain.variant_flag == 1 ? villain.villain_id : 0;
  area[kSequenceByte] = 1;
  area[kVillainIdByte] = villain.villain_id;
  area[kHeldByte] = held;
  SealSaveArea(area);
  WriteSaveArea(dump, kAreaAFirstBlock, area);
  return dump;
}

std::uint16_t TrapVariant(std::uint16_t trap_toy_id) {
  for (const auto& record : BrightkinCatalog()) {
    if (record.toy_id == trap_toy_id && (record.variant >> 8) == kTrapVariantHighByte) {
      return record.variant;
    }
  }
  return 0;
}

}  // namespace brightkins::portal
