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

struct ImFont;
struct ImFontAtlas;

namespace brightkins {

struct HatInfo;
struct FigureUpgrades;

using FigureImageProvider =
    std::function<std::shared_ptr<const FigureImage>(std::uint16_t toy_id, std::uint16_t variant)>;
using FigureNameProvider =
    std::function<std::optional<std::string>(std::uint16_t toy_id, std::uint16_t variant)>;
using NamedImageProvider = std::function<std::shared_ptr<const FigureImage>(const std::string&)>;
using UpgradesProvider = std::function<std::shared_ptr<const FigureUpgrades>(
    std::uint16_t toy_id, std::uint16_t variant)>;
using HatProvider = std::function<std::shared_ptr<const HatInfo>(std::uint16_t hat_id)>;
using PromptOnScreenProvider = std::function<bool()>;

void SetFigureImageProvider(FigureImageProvider provider);
void SetFigureNameProvider(FigureNameProvider provider);
void SetLocationPieceLabel(std::string label);
void SetNamedImageProvider(NamedImageProvider provider);
void SetUpgradesProvider(UpgradesProvider provider);
void SetHatProvider(HatProvider provider);
void SetPromptOnScreenProvider(PromptOnScreenProvider provider);

// Readers: an empty slot gives null, no value, an empty text or false.
std::shared_ptr<const FigureImage> ProvidedFigureImage(std::uint16_t toy_id, std::uint16_t variant);
std::optional<std::string> ProvidedFigureName(std::uint16_t toy_id, std::uint16_t variant);
std::string ProvidedLocationPieceLabel();
std::shared_ptr<const FigureImage> ProvidedNamedImage(const std::string& name);
std::shared_ptr<const FigureUpgrades> ProvidedUpgrades(std::uint16_t toy_id, std::uint16_t variant);
std::shared_ptr<const HatInfo> ProvidedHat(std::uint16_t hat_id);
bool ProvidedPromptOnScreen();

// The portal menu's faces: the game fonts of the menu look, added to atlas
// while it is built; the body font.
ImFont* AddPortalMenuFonts(ImFontAtlas* atlas);

}  // namespace brightkins
