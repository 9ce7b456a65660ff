// The portal's contents in groups, the portal check and the portal overview,
// on the headless drawer with the software portal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_fixtures.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/check_dialog.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "portal_rex/portal_menu/portal_groups.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/portal_menu/toast.h"
#include "rex/gpu/graphics_system.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;
using brightkins::PortalGroup;
using brightkins::PortalGroupKind;
using brightkins::portal::BrightkinInfo;

// The catalogue's records of the category after the first `skip` of them.
const BrightkinInfo& FirstOf(std::string_view category, int skip = 0) {
  // The && lets skip count down only on records of the category. With skip 1 the first match
  // compares 1 with 0 and lowers it, and the second match is returned.
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.category == category && skip-- == 0) {
      return entry;
    }
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, which still owes its
  // caller a reference; the first record serves for that.
  ADD_FAILURE() << "no " << category;
  return brightkins::portal::BrightkinCatalog().front();
}

class PortalContentsTest : public PortalMenuFixture {
 protected:
  // Puts the figure on the portal without entering it in MenuState; tests that need an owner for
  // the slot set that themselves. A failed ASSERT here ends only this helper, not the test that
  // called it.
  void Place(int slot, const BrightkinInfo& figure) {
    // The slot number in the file name gives two copies of one figure, such as the same sidekick
    // in slots 1 and 2, a file each.
    const std::filesystem::path file =
        WriteFigureFile(figure, std::string(figure.name) + std::to_string(slot) + ".dump");
    ASSERT_TRUE(brightkins::PlaceFigureFile(slot, file));
  }
  // WriteFigureFile needs a catalogue record, so the file is written directly here, for a figure
  // that the catalogue does not list.
  void PlaceUnknown(int slot) {
    const std::filesystem::path file = figures_ / ("unknown" + std::to_string(slot) + ".dump");
    WriteFileBytes(file, FileBytes(FixtureFigure(9999, 7)));
    ASSERT_TRUE(brightkins::PlaceFigureFile(slot, file));
  }
  // The first frame lets the pads count as released; input counts after it.
  void OpenAndSettle() {
    Frame();
    Frame();
  }
  // The release gets a frame of its own, so that the same key sent again counts as a new press.
  void Key(ImGuiNamedKey key) {
    PressKey(key, true);
    Frame();
    PressKey(key, false);
    Frame();
  }

  const BrightkinInfo& hero_ = CatalogueFigure("Runewhistle");
  const BrightkinInfo& second_ = CatalogueFigure("Mirelock");
  const BrightkinInfo& third_ = CatalogueFigure("Starbolt");
};

std::vector<PortalGroupKind> Kinds(const std::vector<PortalGroup>& groups) {
  std::vector<PortalGroupKind> kinds;
  for (const PortalGroup& group : groups) {
    kinds.push_back(group.kind);
  }
  return kinds;
}

// Slots 0 and 1 form one group because player 0 holds both; the others stand alone, which makes
// five groups out of six occupied slots. Slot 4 is an item by its catalogue category although
// item_slot says 3, and slot 5 is an extra because companion_slot names it, whatever the catalogue
// says. The groups come in slot order.
TEST_F(PortalContentsTest, GroupsFollowTheBookkeepingAndTheCatalogue) {
  EXPECT_TRUE(brightkins::CollectPortalGroups().empty()) << "an empty portal";
  Place(0, hero_);
  Place(1, second_);
  Place(3, FirstOf("Items"));
  Place(4, FirstOf("Items", 1));  // a slot the menu does not know
  Place(5, third_);               // the menu's companion slot, though no sidekick
  PlaceUnknown(6);
  MenuState().player_slots[0] = {0, 1};
  MenuState().player_slots[1] = {9};  // empty now: no entry
  MenuState().player_slots[2] = {1, 0};
  MenuState().item_slot = 3;
  MenuState().companion_slot = 5;

  const std::vector<PortalGroup> groups = brightkins::CollectPortalGroups();
  // An ASSERT, because the checks below index up to groups[4].
  ASSERT_EQ(groups.size(), 5U);
  EXPECT_EQ(Kinds(groups),
            (std::vector<PortalGroupKind>{PortalGroupKind::Figure, PortalGroupKind::Item,
                                          PortalGroupKind::Item, PortalGroupKind::Extra,
                                          PortalGroupKind::Figure}));
  EXPECT_EQ(groups[0].slots, (std::vector<int>{0, 1})) << "player 2's copies belong to player 0";
  EXPECT_EQ(groups[0].player, 0U);
  EXPECT_EQ(groups[1].slots, (std::vector<int>{3}));
  EXPECT_EQ(groups[2].slots, (std::vector<int>{4}));
  EXPECT_EQ(groups[3].slots, (std::vector<int>{5}));
  EXPECT_FALSE(groups[4].player);
  EXPECT_EQ(brightkins::PortalGroupName(groups[4].figures), "?");
  EXPECT_EQ(brightkins::PortalGroupName(groups[1].figures),
            brightkins::FigureMenuName(FirstOf("Items")));
}

// Choosing an entry's index marks it or takes the mark away, and choosing the index just past the
// last entry carries the marks out. Here 1 is marked and unmarked, so only 2 and 3 come off and
// the sidekick in slot 1 stays.
TEST_F(PortalContentsTest, TheCheckSelectsTheCrowdAndTakesTheMarkedEntriesOffInOrder) {
  LogCapture log;
  Place(0, hero_);
  Place(1, FirstOf("Sidekicks"));
  Place(2, FirstOf("Sidekicks"));
  Place(3, FirstOf("Items"));
  MenuState().player_slots[0] = {0};
  MenuState().item_slot = 3;
  brightkins::ShowPortalCheck(2);
  Frame();
  brightkins::PortalCheckDialog* check = brightkins::CurrentPortalCheck();
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(brightkins::IsMenuOpen());
  EXPECT_EQ(check->selected, 1U) << "the first sidekick";
  EXPECT_TRUE(
      log.Has("Portal check: the game reports a problem with the figures (reason 2); on "
              "the portal: Runewhistle, "));

  check->Choose(1);
  check->Choose(3);
  check->Choose(1);  // unmarked again
  check->Choose(2);
  ASSERT_NE(brightkins::CurrentPortalCheck(), nullptr);
  // With four groups this is index 4, the confirming choice.
  check->Choose(check->groups.size());
  EXPECT_EQ(log.Lines("Portal check: took off"), 2);
  EXPECT_FALSE(Portal().IsOccupied(2));
  EXPECT_FALSE(Portal().IsOccupied(3));
  EXPECT_TRUE(Portal().IsOccupied(1));
  EXPECT_EQ(MenuState().item_slot, -1);
  // The menu counts as closed at once, while the dialog object lasts until the next frame; check
  // must not be used after that Frame.
  EXPECT_FALSE(brightkins::IsMenuOpen());
  Frame();
  EXPECT_EQ(brightkins::CurrentPortalCheck(), nullptr) << "deleted by the deferred task";
}

TEST_F(PortalContentsTest, TheCheckClosesByBackByThePromptGoingAndRefusesWhileAMenuIsOpen) {
  LogCapture log;
  Place(0, hero_);
  Place(1, second_);
  brightkins::ShowPortalCheck(1);
  OpenAndSettle();
  ASSERT_NE(brightkins::CurrentPortalCheck(), nullptr);
  EXPECT_EQ(brightkins::CurrentPortalCheck()->selected, 0U);
  Key(ImGuiNamedKey_Escape);
  EXPECT_TRUE(log.Has("Portal check: closed without changes"));
  EXPECT_EQ(brightkins::CurrentPortalCheck(), nullptr);
  EXPECT_TRUE(Portal().IsOccupied(0) && Portal().IsOccupied(1));

  // The check opens for a reason other than 1 and 2 as well.
  brightkins::ShowPortalCheck(7);
  Frame();
  ASSERT_NE(brightkins::CurrentPortalCheck(), nullptr);
  brightkins::ShowPortalCheck(1);  // one at a time
  // Closes the check the way a vanished prompt does. The count of "closed without changes" stays
  // at the one from Escape.
  brightkins::ClosePortalCheck();
  Frame();
  EXPECT_EQ(brightkins::CurrentPortalCheck(), nullptr);
  EXPECT_EQ(log.Lines("Portal check: closed without changes"), 1) << "no line for the prompt";
  // These are the reports for reasons 1 and 7; the call refused while a check was open wrote none.
  EXPECT_EQ(log.Lines("Portal check: the game reports"), 2);

  // The flag alone is enough to refuse the check; no menu dialog exists here.
  brightkins::SetMenuOpen(true);
  brightkins::ShowPortalCheck(1);
  Frame();
  EXPECT_EQ(brightkins::CurrentPortalCheck(), nullptr) << "another menu owns the input";
  brightkins::SetMenuOpen(false);
}

// Both dialogs list the groups as they were when opened. Before taking an entry off they compare
// it with what the slot holds now, so a figure swapped in meanwhile stays.
TEST_F(PortalContentsTest, TheCheckAndTheOverviewLeaveASlotThatMeanwhileHoldsAnotherFigure) {
  Place(0, hero_);
  Place(1, FirstOf("Items"));
  MenuState().player_slots[0] = {0};
  MenuState().item_slot = 1;
  brightkins::ShowPortalCheck(1);
  Frame();
  brightkins::PortalCheckDialog* check = brightkins::CurrentPortalCheck();
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(brightkins::ClearPortalSlot(0));
  Place(0, second_);  // someone else's figure now
  check->Choose(0);
  check->Choose(1);
  // There are two groups, so index 2 confirms the marks on 0 and 1.
  check->Choose(2);
  EXPECT_TRUE(Portal().IsOccupied(0)) << "the other figure stays";
  // The skipped entry keeps its bookkeeping too, so player 0 still holds slot 0.
  EXPECT_EQ(MenuState().player_slots[0], (std::vector<std::int32_t>{0}));
  EXPECT_FALSE(Portal().IsOccupied(1)) << "the item was still the chosen one";
  // Lets the deferred task delete the check before the overview is opened.
  Frame();

  Place(1, FirstOf("Items"));
  brightkins::ShowPortalOverview();
  brightkins::PortalOverviewDialog* overview = brightkins::CurrentPortalOverview();
  ASSERT_NE(overview, nullptr);
  ASSERT_TRUE(brightkins::ClearPortalSlot(1));
  Place(1, third_);
  // Entry 1 was the item when the overview opened, but slot 1 now holds third_.
  overview->TakeOff(1);
  EXPECT_TRUE(Portal().IsOccupied(1));
}

// The entries are slots 0, 2 and 3. Taking off an item leaves the overview open and the game held;
// taking off a player's figure closes it and lets the frames run again.
TEST_F(PortalContentsTest, TheOverviewHoldsTheFramesAndClosesWhenAPlayersFigureGoes) {
  LogCapture log;
  Place(0, hero_);
  Place(2, FirstOf("Items"));
  Place(3, FirstOf("Items", 1));
  MenuState().player_slots[0] = {0};
  brightkins::ShowPortalOverview();
  brightkins::PortalOverviewDialog* overview = brightkins::CurrentPortalOverview();
  ASSERT_NE(overview, nullptr);
  EXPECT_TRUE(rex::system::GuestFramesHeld());
  EXPECT_TRUE(brightkins::IsMenuOpen());
  EXPECT_TRUE(log.Has("Portal overview: opened, 3 figure(s) on the portal, game paused"));
  OpenAndSettle();

  Key(ImGuiNamedKey_LeftArrow);
  EXPECT_EQ(overview->selected, 2U) << "previous on the first selects the last";
  Key(ImGuiNamedKey_Enter);
  EXPECT_FALSE(Portal().IsOccupied(3));
  // With entry 2 gone the selection moves back to 1, so it still points at an entry.
  EXPECT_EQ(overview->selected, 1U) << "the last entry went";
  EXPECT_EQ(brightkins::CurrentPortalOverview(), overview) << "an item keeps it open";
  ASSERT_NE(MenuState().current_toast, nullptr);
  EXPECT_NE(MenuState().current_toast->message().find(" taken off"), std::string::npos);

  // Two entries are left, so next from 1 wraps round to 0, the hero.
  Key(ImGuiNamedKey_RightArrow);
  EXPECT_EQ(overview->selected, 0U);
  Key(ImGuiNamedKey_Enter);
  EXPECT_FALSE(Portal().IsOccupied(0));
  EXPECT_TRUE(MenuState().player_slots[0].empty());
  EXPECT_FALSE(rex::system::GuestFramesHeld());
  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_EQ(brightkins::CurrentPortalOverview(), nullptr);
  EXPECT_EQ(log.Lines("Portal overview: took off"), 2);
  // Closing because a figure went writes no "closed" line; the "took off" line is the one to look
  // for.
  EXPECT_EQ(log.Lines("Portal overview: closed"), 0);
}

TEST_F(PortalContentsTest, TheOverviewClosesOnANewF5AndForThePortalMenu) {
  LogCapture log;
  brightkins::ShowPortalOverview();
  ASSERT_NE(brightkins::CurrentPortalOverview(), nullptr);
  // Holds F5 down from the start, as it is when that key has just opened the overview. Only after
  // a release does another press close it.
  PressKey(ImGuiNamedKey_F5, true);
  Frame();
  Frame();
  EXPECT_NE(brightkins::CurrentPortalOverview(), nullptr) << "the held F5 does not close it";
  PressKey(ImGuiNamedKey_F5, false);
  Frame();
  Key(ImGuiNamedKey_Enter);
  EXPECT_NE(brightkins::CurrentPortalOverview(), nullptr) << "nothing to take off";
  Key(ImGuiNamedKey_F5);
  EXPECT_EQ(brightkins::CurrentPortalOverview(), nullptr);
  EXPECT_TRUE(log.Has("Portal overview: closed"));

  brightkins::ShowPortalOverview();
  ASSERT_NE(brightkins::CurrentPortalOverview(), nullptr);
  // Opening the menu ends the overview within the call: the log line is there and the frames are
  // released before any Frame runs. Only the dialog object waits for the next frame.
  brightkins::OpenMenu(0, 0, true, false);
  EXPECT_TRUE(log.Has("Portal overview: closed for the portal menu"));
  EXPECT_FALSE(rex::system::GuestFramesHeld());
  ASSERT_NE(Menu(), nullptr);
  Frame();
  EXPECT_EQ(brightkins::CurrentPortalOverview(), nullptr);
  brightkins::ShowPortalOverview();
  EXPECT_EQ(brightkins::CurrentPortalOverview(), nullptr) << "refused while the menu is open";
}

}  // namespace
}  // namespace dawn::test
