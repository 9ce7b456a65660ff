#include "portal_rex/portal_menu_providers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brightkins {
namespace {

TEST(PortalMenuProviders, EmptySlotsGiveTheFallbacks) {
  EXPECT_EQ(ProvidedFigureImage(1, 2), nullptr);
  EXPECT_EQ(ProvidedFigureName(1, 2), std::nullopt);
  EXPECT_EQ(ProvidedNamedImage("coin"), nullptr);
  EXPECT_EQ(ProvidedHat(3), nullptr);
  EXPECT_EQ(ProvidedUpgrades(1, 2), nullptr);
  EXPECT_FALSE(ProvidedPromptOnScreen());
  EXPECT_EQ(ProvidedLocationPieceLabel(), "");
}

// A provider may set another provider while it runs: the lock is not held then.
TEST(PortalMenuProviders, ProvidersRunWithoutTheLockAndCanBeReplaced) {
  SetFigureNameProvider([](std::uint16_t toy, std::uint16_t variant) {
    SetLocationPieceLabel("Location piece");
    return std::optional<std::string>(std::to_string(toy) + "/" + std::to_string(variant));
  });
  EXPECT_EQ(ProvidedFigureName(4, 5), "4/5");
  EXPECT_EQ(ProvidedLocationPieceLabel(), "Location piece");

  auto picture = std::make_shared<const FigureImage>(FigureImage{1, 1, {1, 2, 3, 4}});
  SetNamedImageProvider(
      [picture](const std::string& name) { return name == "coin" ? picture : nullptr; });
  EXPECT_EQ(ProvidedNamedImage("coin"), picture);
  EXPECT_EQ(ProvidedNamedImage("other"), nullptr);
  SetNamedImageProvider(nullptr);
  EXPECT_EQ(ProvidedNamedImage("coin"), nullptr);
  SetFigureNameProvider(nullptr);
}

TEST(PortalMenuProviders, ConcurrentSettersAndReaders) {
  std::atomic<bool> stop = false;
  std::thread setter([&stop] {
    for (int i = 0; !stop; ++i) {
      SetPromptOnScreenProvider([i] { return i % 2 == 0; });
    }
  });
  for (int i = 0; i < 10000; ++i) {
    ProvidedPromptOnScreen();
  }
  stop = true;
  setter.join();
  SetPromptOnScreenProvider(nullptr);
}

}  // namespace
}  // namespace brightkins
