/*
 * Checks the portal menu's services: the line describing the figures on the portal, the recorded
 * open requests, the reveal of a hidden menu, and some text, texture and flag helpers. The fixture
 * tests set up the emulated portal and the global MenuState, then call a service and read back its
 * text or the changed state. The plain tests need no menu, but they touch providers and flags that
 * outlive a test, so they put those back at the end.
 */
#include "portal_rex/portal_menu/services.h"

#include <gtest/gtest.h>

#include "figure_fixtures.h"
#include "menu_fixture.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/providers/portal_menu_providers.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;

using PortalMenuServices = PortalMenuFixture;

TEST_F(PortalMenuServices, DescribesTheFiguresOnThePortalWithTheirOwners) {
  EXPECT_EQ(brightkins::DescribePortalContents(), "");
  // ASSERT_TRUE needs a function returning void, hence the lambda without a result. A failed
  // placement leaves only the lambda; the test itself runs on.
  const auto place = [this](int slot, std::uint16_t toy_id) {
    ASSERT_TRUE(
        Portal().PlaceFigure(static_cast<unsigned>(slot), FixtureFigure(toy_id, 0), std::nullopt));
  };
  place(0, CatalogueFigure("Runewhistle").toy_id);
  place(1, 3999);  // not catalogued: left out
  place(2, CatalogueFigure("Hourglass of Dawn").toy_id);
  place(4, CatalogueFigure("Mirelock").toy_id);
  // Index 1 is shown as "player 2", and its first number, 4, matches the slot where Mirelock
  // stands. Slot 2 gets "(item)" through item_slot, and slot 0 has no owner, so its name stands
  // alone.
  MenuState().player_slots[1] = {4, 2};
  MenuState().item_slot = 2;
  brightkins::SetFigureNameProvider(
      [](std::uint16_t toy_id, std::uint16_t) -> std::optional<std::string> {
        // A provided name wins over the catalogue's: toy 0 reads "Rune Whistle" instead of
        // "Runewhistle". Returning nullopt falls back to the catalogue, as Hourglass of Dawn
        // shows.
        return toy_id == 0 ? std::optional<std::string>("Rune Whistle") : std::nullopt;
      });
  EXPECT_EQ(brightkins::DescribePortalContents(),
            "Rune Whistle, Hourglass of Dawn (item), Mirelock (player 2)");
}

TEST_F(PortalMenuServices, RequestsAreRecordedAndOnlyAnActiveOneIsCleared) {
  brightkins::AutoOpenPortalMenuForVehicle(7, 4, 3);
  EXPECT_TRUE(brightkins::CurrentPortalRequest().active) << "recorded even for player 8";
  EXPECT_EQ(brightkins::CurrentPortalRequest().element, 3);
  EXPECT_EQ(brightkins::RequestedKind(), "");
  // The second request replaces the first without a clear in between, and the kind goes from empty
  // to "vehicle:sky".
  brightkins::AutoOpenPortalMenuForVehicle(9, 2, 0);
  EXPECT_EQ(brightkins::RequestedKind(), "vehicle:sky");
  // Read after both requests, so the checks below measure the clears alone: the first adds one,
  // the second adds nothing.
  const std::int32_t generation = brightkins::AutoOpenGeneration();
  brightkins::ClearPortalMenuRequest();
  EXPECT_FALSE(brightkins::CurrentPortalRequest().active);
  EXPECT_EQ(brightkins::AutoOpenGeneration(), generation + 1);
  brightkins::ClearPortalMenuRequest();
  EXPECT_EQ(brightkins::AutoOpenGeneration(), generation + 1) << "nothing active: nothing done";
}

TEST_F(PortalMenuServices, AScreenComingArmsTheRevealOfThatPlayersHiddenMenu) {
  ASSERT_TRUE(Portal().PlaceFigure(3, FixtureFigure(0, 0), std::nullopt));
  brightkins::OpenMenu(0, 0, true, false);
  ASSERT_NE(Menu(), nullptr);
  brightkins::PortalScreenComing(1);
  Frame();
  EXPECT_FALSE(Menu()->reveal_at_set) << "another player's screen";
  brightkins::PortalScreenComing(0);
  // Runs queued work before the check, in case the reveal is armed through the queue.
  context_.ExecutePendingFunctions();
  EXPECT_TRUE(Menu()->reveal_at_set);
  // An exact comparison works because the test does not advance the clock between the call and
  // this line.
  EXPECT_EQ(Menu()->reveal_at, now_ + 600'000'000);
}

TEST(PortalMenuTexts, SanitizeLineAndThePicturesFolder) {
  // Tab, newline and carriage return each turn into one space, so the text keeps its length.
  EXPECT_EQ(brightkins::SanitizeLine("a\tb\nc\rd"), "a b c d");
  // A folder already named after the game gives its sibling: the last part is dropped and
  // Pictures/Dawnrise is added to /data/Brightkins.
  EXPECT_EQ(brightkins::PicturesFolder("/data/Brightkins/Dawnrise", "Dawnrise"),
            std::filesystem::path("/data/Brightkins/Pictures/Dawnrise"));
  // A folder with another name yields the same result: from /data/Other the parent /data is kept
  // and Brightkins/Pictures/Dawnrise is added.
  EXPECT_EQ(brightkins::PicturesFolder("/data/Other", "Dawnrise"),
            std::filesystem::path("/data/Brightkins/Pictures/Dawnrise"));
}

TEST(PortalMenuTexts, TextureByNameNeedsADrawerAndANameAndAsksNothingWithout) {
  int asked = 0;
  brightkins::SetNamedImageProvider([&asked](const std::string&) {
    ++asked;
    return std::make_shared<const brightkins::FigureImage>();
  });
  EXPECT_EQ(brightkins::TextureByName(""), nullptr);
  EXPECT_EQ(brightkins::TextureByName("ui:gold"), nullptr) << "no immediate drawer";
  EXPECT_EQ(asked, 0);
  // The provider holds a reference to the local counter, so it must be removed before the test
  // returns.
  brightkins::SetNamedImageProvider(nullptr);
}

// One attempt to set a flag from text. The value is what the flag holds afterwards, so for a
// refused text it is whatever an earlier row or the default left there.
struct FlagCase {
  const char* flag;
  const char* text;
  bool accepted;
  const char* value;
};

TEST(PortalMenuFlags, DefaultsAndTheTextsEachTypeTakes) {
  EXPECT_TRUE(FLAGS_portal_menu_auto_open.Get());
  EXPECT_EQ(FLAGS_portal_menu_open_delay_ms.Get(), 2500);
  EXPECT_EQ(FLAGS_portal_menu_leave_button.Get(), "b");
  EXPECT_EQ(rex::cvar::GetFlagInfo("export_pictures")->category, "Launcher");
  // The order of the rows matters. "1500ms" comes before "1500", so accepting just the leading
  // digits would show up as 1500 instead of the default 2500. After "1500" is taken, the refused
  // texts must leave 1500 in place; 10001 is a well-formed number and still refused. The games
  // list is kept as typed, blanks and semicolon included.
  const FlagCase cases[] = {
      {"portal_menu_auto_open", "no", true, "false"},
      {"portal_menu_auto_open", "yes", true, "true"},
      {"portal_menu_auto_open", "True", false, "true"},
      {"portal_menu_auto_open", "", false, "true"},
      {"portal_menu_auto_open", "0", true, "false"},
      {"portal_menu_auto_open", "1", true, "true"},
      {"portal_menu_owned_only", "on", false, "false"},
      {"portal_menu_open_delay_ms", "1500ms", false, "2500"},
      {"portal_menu_open_delay_ms", "1500", true, "1500"},
      {"portal_menu_open_delay_ms", "-", false, "1500"},
      {"portal_menu_open_delay_ms", "ms", false, "1500"},
      {"portal_menu_open_delay_ms", "+5", false, "1500"},
      {"portal_menu_open_delay_ms", "99999999999", false, "1500"},
      {"portal_menu_open_delay_ms", "10001", false, "1500"},
      {"portal_menu_games", " Dawnrise ;", true, " Dawnrise ;"},
  };
  for (const FlagCase& c : cases) {
    EXPECT_EQ(rex::cvar::SetFlagByName(c.flag, c.text), c.accepted) << c.flag << " " << c.text;
    EXPECT_EQ(rex::cvar::GetFlagByName(c.flag), c.value) << c.flag << " " << c.text;
  }
  // Flags live as long as the process, so each one used is set back to its default for the tests
  // that follow. Several rows share a flag, and resetting it again changes nothing.
  for (const FlagCase& c : cases) {
    rex::cvar::SetFlagByName(c.flag, rex::cvar::GetFlagInfo(c.flag)->default_value);
  }
}

}  // namespace
}  // namespace dawn::test
