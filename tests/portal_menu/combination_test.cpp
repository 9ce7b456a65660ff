// The portal menu on the real menu input layer: a controller's combination
// opens it for the controller's player, and that controller drives it.
#include <gtest/gtest.h>

#include "../portal/menu_input_fixture.h"
#include "menu_fixture.h"
#include "portal/figure_dump.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/dialog.h"

namespace dawn::test {
namespace {

class PortalMenuCombination : public PortalMenuFixture {
 protected:
  void TearDown() override {
    PortalMenuFixture::TearDown();
    ResetMenuInput();
  }

  // Presses the buttons on the controller for one poll of the game and one
  // frame of the menu.
  void PressOnce(rex::input::DeviceId pad, std::uint16_t buttons) {
    rig_.pads().SetButtons(pad, buttons);
    rig_.Poll(pad);
    Frame();
    Advance(20);
    rig_.pads().SetButtons(pad, 0);
    rig_.Poll(pad);
    Frame();
    Advance(20);
  }

  MenuInputRig rig_;
};

TEST_F(PortalMenuCombination, TheGuideButtonOpensForThePadsPlayerAndBBacksOut) {
  rig_.Plug();
  const rex::input::DeviceId second = rig_.Plug();
  ASSERT_TRUE(Portal().PlaceFigure(4, brightkins::portal::MakeBlankFigure(0, 0), std::nullopt));
  brightkins::MenuState().player_slots[1] = {4};

  PressOnce(second, rex::input::kButtonGuide);
  ASSERT_NE(Menu(), nullptr) << "the combination's handler posted the opening";
  EXPECT_EQ(Menu()->player, 1u);
  EXPECT_EQ(Menu()->device, second);
  EXPECT_FALSE(Menu()->keyboard_opened);
  EXPECT_FALSE(Portal().IsOccupied(4)) << "player 2's figure was lifted";
  EXPECT_EQ(rig_.GamePad(1).buttons, 0) << "the game sees an empty pad";

  PressOnce(second, rex::input::kButtonB);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Menu()->screen, brightkins::kScreenClosing) << "B on the pad backs out";
  Advance(350);
  Frame();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_TRUE(Portal().IsOccupied(4));
  EXPECT_EQ(brightkins::MenuState().player_slots[1], (std::vector<std::int32_t>{4}));
}

}  // namespace
}  // namespace dawn::test
