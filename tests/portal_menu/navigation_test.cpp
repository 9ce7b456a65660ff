/*
 * Feeds made-up pad states to ReadPadEvents and checks the MenuEvents that come out: repeats of a
 * held direction, edges of buttons and triggers, and the merging of two event records. Each Poll
 * starts from empty events, so what carries over from one poll to the next is state_ and the
 * simulated clock. A test has to move that clock itself; without Advance no time passes between
 * two polls.
 */
#include "portal_rex/portal_menu/navigation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "portal_rex/portal_menu/menu_state.h"
#include "simulated_clock.h"

namespace dawn::test {
namespace {

using brightkins::MenuEvents;
using brightkins::PadNavState;
using rex::input::Gamepad;

class PadEvents : public ::testing::Test {
 protected:
  MenuEvents Poll(const Gamepad& pad) {
    MenuEvents events;
    brightkins::ReadPadEvents(state_, events, pad);
    return events;
  }
  // The times (ms) at which the direction fired while held from 0 to until_ms.
  std::vector<std::int64_t> FiringsWhileHeld(const Gamepad& pad, bool MenuEvents::*direction,
                                             std::int64_t until_ms) {
    std::vector<std::int64_t> fired;
    // Both ends are polled, so a firing due exactly at until_ms is still recorded.
    for (std::int64_t held_ms = 0; held_ms <= until_ms; held_ms += 10) {
      if (Poll(pad).*direction) {
        fired.push_back(held_ms);
      }
      Advance(10);
    }
    return fired;
  }
  void Advance(std::int64_t milliseconds) {
    clock_.Advance(std::chrono::milliseconds(milliseconds));
  }

  SimulatedClock clock_;
  PadNavState state_;
};

Gamepad Buttons(std::uint16_t buttons) {
  Gamepad pad;
  pad.buttons = buttons;
  return pad;
}

TEST_F(PadEvents, AHeldDirectionRepeatsAfter350MsThenEvery90) {
  EXPECT_EQ(FiringsWhileHeld(Buttons(rex::input::kButtonDpadDown), &MenuEvents::down, 620),
            (std::vector<std::int64_t>{0, 350, 440, 530, 620}));
  // The empty pad is the release. The last firing was at 620 ms and the new press comes at 640, so
  // by 740 the old 90 ms rhythm would have fired again; false there shows that the release ended
  // it.
  Poll(Gamepad{});
  Advance(10);
  EXPECT_TRUE(Poll(Buttons(rex::input::kButtonDpadDown)).down) << "pressed again";
  Advance(100);
  EXPECT_FALSE(Poll(Buttons(rex::input::kButtonDpadDown)).down) << "the 350 ms start again";
}

TEST_F(PadEvents, ADiagonalStickRepeatsBothDirectionsOnItsOwn) {
  Gamepad pad;
  pad.thumb_lx = 30000;
  pad.thumb_ly = 30000;
  const auto fired_right = FiringsWhileHeld(pad, &MenuEvents::right, 360);
  // A fresh state makes the unmoved stick count as newly pushed; otherwise this run would go on
  // with the repeats of the one before.
  state_ = {};
  const auto fired_up = FiringsWhileHeld(pad, &MenuEvents::up, 360);
  EXPECT_EQ(fired_right, (std::vector<std::int64_t>{0, 350}));
  EXPECT_EQ(fired_up, fired_right);
  pad.thumb_lx = 17000;  // 0.52: not past the threshold
  state_ = {};
  EXPECT_FALSE(Poll(pad).right);
}

TEST_F(PadEvents, ButtonsAndTriggersFireOnTheirEdgeOnly) {
  Gamepad pad = Buttons(rex::input::kButtonA | rex::input::kButtonY);
  pad.left_trigger = 129;
  const MenuEvents first = Poll(pad);
  EXPECT_TRUE(first.accept && first.y && first.lt) << "the first state counts as pressed";
  EXPECT_FALSE(first.back || first.rt);
  const MenuEvents held = Poll(pad);
  EXPECT_FALSE(held.accept || held.y || held.lt);
  // At 128 the trigger counts as let go, which arms it for the 200 below.
  pad.left_trigger = 128;
  EXPECT_FALSE(Poll(pad).lt);
  pad.left_trigger = 200;
  EXPECT_TRUE(Poll(pad).lt) << "below 129 and back";
}

TEST(MenuEventsRecord, CombinesSourcesFieldByField) {
  MenuEvents pad;
  pad.back = true;
  MenuEvents keys;
  keys.start = true;
  pad |= keys;
  EXPECT_TRUE(pad.back && pad.start);
  EXPECT_FALSE(pad.accept || keys.back);
}

}  // namespace
}  // namespace dawn::test
