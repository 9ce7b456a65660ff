#include "portal_rex/providers/portal_menu_providers.h"

#include <mutex>
#include <utility>

#include "portal_rex/menu_look/menu_look.h"

namespace brightkins {
namespace {

struct Providers {
  FigureImageProvider figure_image;
  FigureNameProvider figure_name;
  std::string location_piece_label;
  NamedImageProvider named_image;
  UpgradesProvider upgrades;
  HatProvider hat;
  PromptOnScreenProvider prompt_on_screen;
  ItemDurationProvider item_duration;
  FigureBadgeProvider badge;
  FigureStatsBadgeProvider stats_badge;
};

struct ProviderSlots {
  std::mutex mutex;
  Providers providers;
};

ProviderSlots& Slots() {
  static ProviderSlots slots;
  return slots;
}

template <typename T>
void Replace(T Providers::*slot, T value) {
  T previous;
  {
    std::lock_guard lock(Slots().mutex);
    previous = std::exchange(Slots().providers.*slot, std::move(value));
  }
  // The previous provider is destroyed outside the lock: its captures may take locks.
}

template <typename T>
T Copy(T Providers::*slot) {
  std::lock_guard lock(Slots().mutex);
  return Slots().providers.*slot;
}

}  // namespace

void ClearMenuProviders() {
  Providers previous;
  {
    std::lock_guard lock(Slots().mutex);
    previous = std::exchange(Slots().providers, Providers{});
  }
  // Destroyed outside the lock, as in Replace.
}

void SetFigureImageProvider(FigureImageProvider provider) {
  Replace(&Providers::figure_image, std::move(provider));
}
void SetFigureNameProvider(FigureNameProvider provider) {
  Replace(&Providers::figure_name, std::move(provider));
}
void SetLocationPieceLabel(std::string label) {
  Replace(&Providers::location_piece_label, std::move(label));
}
void SetNamedImageProvider(NamedImageProvider provider) {
  Replace(&Providers::named_image, std::move(provider));
}
void SetUpgradesProvider(UpgradesProvider provider) {
  Replace(&Providers::upgrades, std::move(provider));
}
void SetHatProvider(HatProvider provider) {
  Replace(&Providers::hat, std::move(provider));
}
void SetPromptOnScreenProvider(PromptOnScreenProvider provider) {
  Replace(&Providers::prompt_on_screen, std::move(provider));
}

void SetItemDurationProvider(ItemDurationProvider provider) {
  Replace(&Providers::item_duration, std::move(provider));
}
void SetFigureBadgeProvider(FigureBadgeProvider provider) {
  Replace(&Providers::badge, std::move(provider));
}
void SetFigureStatsBadgeProvider(FigureStatsBadgeProvider provider) {
  Replace(&Providers::stats_badge, std::move(provider));
}

std::shared_ptr<const FigureImage> ProvidedFigureImage(std::uint16_t toy_id,
                                                       std::uint16_t variant) {
  const auto provider = Copy(&Providers::figure_image);
  return provider ? provider(toy_id, variant) : nullptr;
}

std::optional<std::string> ProvidedFigureName(std::uint16_t toy_id, std::uint16_t variant) {
  const auto provider = Copy(&Providers::figure_name);
  return provider ? provider(toy_id, variant) : std::nullopt;
}

std::string ProvidedLocationPieceLabel() {
  return Copy(&Providers::location_piece_label);
}

std::shared_ptr<const FigureImage> ProvidedNamedImage(const std::string& name) {
  const auto provider = Copy(&Providers::named_image);
  return provider ? provider(name) : nullptr;
}

std::shared_ptr<const FigureUpgrades> ProvidedUpgrades(std::uint16_t toy_id,
                                                       std::uint16_t variant) {
  const auto provider = Copy(&Providers::upgrades);
  return provider ? provider(toy_id, variant) : nullptr;
}

std::shared_ptr<const HatInfo> ProvidedHat(std::uint16_t hat_id) {
  const auto provider = Copy(&Providers::hat);
  return provider ? provider(hat_id) : nullptr;
}

bool ProvidedPromptOnScreen() {
  const auto provider = Copy(&Providers::prompt_on_screen);
  return provider && provider();
}

std::optional<bool> PromptOnScreenAnswer() {
  const auto provider = Copy(&Providers::prompt_on_screen);
  return provider ? std::optional<bool>(provider()) : std::nullopt;
}

std::optional<int> ProvidedItemDuration(std::uint16_t toy_id) {
  const auto provider = Copy(&Providers::item_duration);
  return provider ? provider(toy_id) : std::nullopt;
}

std::optional<FigureBadge> ProvidedFigureBadge(std::uint16_t toy_id, std::uint16_t variant,
                                               const portal::FigureStats* stats) {
  FigureStatsBadgeProvider with_stats;
  FigureBadgeProvider plain;
  {
    std::lock_guard lock(Slots().mutex);
    with_stats = Slots().providers.stats_badge;
    plain = Slots().providers.badge;
  }
  if (stats != nullptr && with_stats) {
    return with_stats(toy_id, variant, stats);
  }
  return plain ? plain(toy_id, variant) : std::nullopt;
}

ImFont* AddPortalMenuFonts(ImFontAtlas* atlas) {
  return AddGameFonts(atlas);
}

}  // namespace brightkins
