/*
 * Checks how requested item and companion changes wait, merge and finally reach a portal slot.
 * Time is the fixture's menu clock, which moves only when a test advances it. Most tests make a
 * request and then let AppliedAfter alternate between running UI tasks and advancing the clock
 * until MenuState shows an item slot. The slot-choice test calls SetExtraFigure directly and so
 * skips the waiting.
 */
#include "portal_rex/portal_menu/item_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "log_capture.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;
using brightkins::portal::BrightkinInfo;

class ItemWorkerTest : public PortalMenuFixture {
 protected:
  void SetUp() override {
    PortalMenuFixture::SetUp();
    item_ = WriteFigureFile(CatalogueFigure("Hourglass of Dawn"), "Dawnrise/Hourglass.dump");
    other_item_ = WriteFigureFile(CatalogueFigure("Sky Compass"), "Dawnrise/Compass.dump");
  }

  // Moves the menu clock on in steps of 20 ms, running the UI thread's tasks,
  // until the item slot holds a figure; the menu-clock milliseconds that took,
  // none when the limit passed.
  std::optional<std::int64_t> AppliedAfter(std::int64_t limit_ms) {
    const std::int64_t start = NowMs();
    // A second limit in real time ends the loop after 30 seconds even if the menu clock has not
    // reached its own limit.
    const auto real_limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (NowMs() - start <= limit_ms && std::chrono::steady_clock::now() < real_limit) {
      // Tasks run before the slot is checked, so a change queued since the last step is seen in
      // this one.
      context_.ExecutePendingFunctions();
      if (MenuState().item_slot >= 0) {
        return NowMs() - start;
      }
      Advance(20);
      // A short real pause lets other threads react to the new menu time. The clock may still run
      // ahead of them, so the result can be later than the exact moment, and the tests check only
      // lower bounds.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

  std::filesystem::path item_;
  std::filesystem::path other_item_;
};

TEST_F(ItemWorkerTest, AChangeIsAppliedOnlyAfterItSettledFor700Ms) {
  LogCapture log;
  brightkins::RequestItemChange(0, item_);
  const std::optional<std::int64_t> after = AppliedAfter(5'000);
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, 700);
  EXPECT_EQ(brightkins::FigureInSlot(Portal(), MenuState().item_slot),
            &CatalogueFigure("Hourglass of Dawn"));
  EXPECT_EQ(log.Lines("placed in slot"), 1);
}

TEST_F(ItemWorkerTest, ChangesWithinTheSettlingTimeBecomeOneWithTheNewestOfEachPart) {
  LogCapture log;
  const std::filesystem::path sidekick =
      WriteFigureFile(CatalogueFigure("Nubbin"), "Dawnrise/Nubbin.dump");
  // This request is replaced 300 ms later, inside the settling time, so its figure must never be
  // placed. Two placements are logged for three requests.
  brightkins::RequestItemChange(0, item_);
  Advance(300);
  brightkins::RequestCompanionChange(1, sidekick);
  brightkins::RequestItemChange(0, other_item_);
  // The wait watches only the item slot, so the companion has to be on the portal as well by the
  // time the item shows.
  ASSERT_TRUE(AppliedAfter(5'000).has_value());
  EXPECT_EQ(brightkins::FigureInSlot(Portal(), MenuState().item_slot),
            &CatalogueFigure("Sky Compass"));
  EXPECT_EQ(brightkins::FigureInSlot(Portal(), MenuState().companion_slot),
            &CatalogueFigure("Nubbin"));
  EXPECT_EQ(MenuState().companion_player, 1);
  EXPECT_LT(MenuState().item_slot, MenuState().companion_slot) << "the item goes on first";
  EXPECT_EQ(log.Lines("placed in slot"), 2);
}

TEST_F(ItemWorkerTest, APromptOnScreenHoldsTheChangeBackForTenSeconds) {
  // The prompt never goes away in this test, so the change can be applied only because the holding
  // back itself ends.
  brightkins::SetPromptOnScreenProvider([] { return true; });
  brightkins::RequestItemChange(0, item_);
  const std::optional<std::int64_t> after = AppliedAfter(20'000);
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, 10'000);
}

TEST_F(ItemWorkerTest, TakingOffLeavesTheSlotEmptyAndTheNewFigureAvoidsTheEmptiedSlot) {
  LogCapture log;
  // A reference into the menu state, so each SetExtraFigure call updates the value checked here.
  int& slot = MenuState().item_slot;
  brightkins::SetExtraFigure(slot, 0, item_);
  ASSERT_EQ(slot, 0);
  brightkins::SetExtraFigure(slot, 0, other_item_);
  EXPECT_EQ(slot, 1) << "the new item never lands where the old one just left";
  EXPECT_FALSE(Portal().IsOccupied(0));
  // No file means take the figure off, which sets the slot to -1. Of the three calls only the two
  // that place a figure are logged.
  brightkins::SetExtraFigure(slot, 0, std::nullopt);
  EXPECT_EQ(slot, -1);
  EXPECT_FALSE(Portal().IsOccupied(1));
  EXPECT_EQ(log.Lines("Portal menu:"), 2) << "taking off logs nothing";
}

TEST_F(ItemWorkerTest, TheShutdownEndsASettlingChangeUnapplied) {
  brightkins::RequestItemChange(0, item_);
  // 200 ms is short of the 700 ms settling time, so the change is still waiting at the shutdown.
  // The 2,000 ms after it would have been enough to apply it.
  Advance(200);
  brightkins::ShutdownPortalMenu();
  Advance(2'000);
  context_.ExecutePendingFunctions();
  EXPECT_EQ(MenuState().item_slot, -1);
  EXPECT_FALSE(Portal().IsOccupied(0));
}

}  // namespace
}  // namespace dawn::test
