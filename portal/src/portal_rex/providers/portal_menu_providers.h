#pragma once

// The provider slots through which the application hands the game's own
// pictures, names and data to the menus. A setter replaces its slot under one
// mutex; a reader copies the slot under it and calls the copy after releasing
// it, so a provider is never called with the lock held. Any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "portal/figure_image.h"
#include "portal/figure_stats.h"

struct ImFont;
struct ImFontAtlas;

namespace brightkins {

struct HatInfo;
struct FigureUpgrades;

// A badge the menu may show on a figure: a picture key and a short text.
struct FigureBadge {
  std::string key;
  std::string text;
};

using FigureImageProvider =
    std::function<std::shared_ptr<const FigureImage>(std::uint16_t toy_id, std::uint16_t variant)>;
using FigureNameProvider =
    std::function<std::optional<std::string>(std::uint16_t toy_id, std::uint16_t variant)>;
using NamedImageProvider = std::function<std::shared_ptr<const FigureImage>(const std::string&)>;
using UpgradesProvider = std::function<std::shared_ptr<const FigureUpgrades>(
    std::uint16_t toy_id, std::uint16_t variant)>;
using HatProvider = std::function<std::shared_ptr<const HatInfo>(std::uint16_t hat_id)>;
using PromptOnScreenProvider = std::function<bool()>;
// How long a magic item lasts, in seconds.
using ItemDurationProvider = std::function<std::optional<int>(std::uint16_t toy_id)>;
using FigureBadgeProvider =
    std::function<std::optional<FigureBadge>(std::uint16_t toy_id, std::uint16_t variant)>;
using FigureStatsBadgeProvider = std::function<std::optional<FigureBadge>(
    std::uint16_t toy_id, std::uint16_t variant, const portal::FigureStats* stats)>;

// Empties every slot, and the location piece label, as at the start (a test's
// end, so that no provider it set answers the next).
void ClearMenuProviders();

void SetFigureImageProvider(FigureImageProvider provider);
void SetFigureNameProvider(FigureNameProvider provider);
void SetLocationPieceLabel(std::string label);
void SetNamedImageProvider(NamedImageProvider provider);
void SetUpgradesProvider(UpgradesProvider provider);
void SetHatProvider(HatProvider provider);
void SetPromptOnScreenProvider(PromptOnScreenProvider provider);
// Library entry points for components that know more about the figures; this
// program sets none of them, so their readers always take their fallback.
void SetItemDurationProvider(ItemDurationProvider provider);
void SetFigureBadgeProvider(FigureBadgeProvider provider);
void SetFigureStatsBadgeProvider(FigureStatsBadgeProvider provider);

// Readers: an empty slot gives null, no value, an empty text or false.
std::shared_ptr<const FigureImage> ProvidedFigureImage(std::uint16_t toy_id, std::uint16_t variant);
std::optional<std::string> ProvidedFigureName(std::uint16_t toy_id, std::uint16_t variant);
std::string ProvidedLocationPieceLabel();
std::shared_ptr<const FigureImage> ProvidedNamedImage(const std::string& name);
std::shared_ptr<const FigureUpgrades> ProvidedUpgrades(std::uint16_t toy_id, std::uint16_t variant);
std::shared_ptr<const HatInfo> ProvidedHat(std::uint16_t hat_id);
bool ProvidedPromptOnScreen();
// The prompt provider's answer; nothing when none is installed.
std::optional<bool> PromptOnScreenAnswer();
std::optional<int> ProvidedItemDuration(std::uint16_t toy_id);
// The stats provider answers when stats are given and it is set; otherwise the
// plain badge provider.
std::optional<FigureBadge> ProvidedFigureBadge(std::uint16_t toy_id, std::uint16_t variant,
                                               const portal::FigureStats* stats);

// The portal menu's faces: the game fonts of the menu look, added to atlas
// while it is built; the body font.
ImFont* AddPortalMenuFonts(ImFontAtlas* atlas);

}  // namespace brightkins
