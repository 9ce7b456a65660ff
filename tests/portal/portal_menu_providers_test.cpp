#include "portal_rex/providers/portal_menu_providers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace brightkins {
namespace {

class PortalMenuProviders : public ::testing::Test {
 protected:
  void TearDown() override { ClearMenuProviders(); }
};

TEST_F(PortalMenuProviders, EmptySlotsGiveTheFallbacks) {
  EXPECT_EQ(ProvidedFigureImage(1, 2), nullptr);
  EXPECT_EQ(ProvidedFigureName(1, 2), std::nullopt);
  EXPECT_EQ(ProvidedNamedImage("coin"), nullptr);
  EXPECT_EQ(ProvidedHat(3), nullptr);
  EXPECT_EQ(ProvidedUpgrades(1, 2), nullptr);
  EXPECT_FALSE(ProvidedPromptOnScreen());
  EXPECT_EQ(ProvidedLocationPieceLabel(), "");
}

// A provider may set another provider while it runs: the lock is not held then.
TEST_F(PortalMenuProviders, ProvidersRunWithoutTheLockAndCanBeReplaced) {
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

// One thread replaces the provider again and again while this one reads: each
// read gets a whole provider's answer, never an older one than a read before,
// and once the setter has stopped the last provider answers.
TEST_F(PortalMenuProviders, ConcurrentSettersAndReaders) {
  std::atomic<bool> stop = false;
  std::atomic<int> last_set = -1;
  std::thread setter([&] {
    for (int i = 0; !stop; ++i) {
      SetFigureNameProvider([i](std::uint16_t, std::uint16_t) {
        return std::optional<std::string>("provider " + std::to_string(i));
      });
      last_set = i;
    }
  });
  int newest_seen = -1;
  for (int read = 0; read < 10000 || last_set.load() < 0; ++read) {
    const std::optional<std::string> name = ProvidedFigureName(1, 0);
    if (!name) {
      continue;
    }
    ASSERT_EQ(name->rfind("provider ", 0), 0U) << *name;
    const int number = std::stoi(name->substr(9));
    ASSERT_GE(number, newest_seen);
    newest_seen = number;
  }
  stop = true;
  setter.join();
  EXPECT_EQ(ProvidedFigureName(1, 0), "provider " + std::to_string(last_set.load()));
  SetFigureNameProvider(nullptr);
}

}  // namespace
}  // namespace brightkins
