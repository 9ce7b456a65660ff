#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/auto_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "drawn_text.h"
#include "figure_fixtures.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "portal/figure_file.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/auto_open.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/recent_lists.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/ui/imgui_compat.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;
using brightkins::OpenMenu;
using brightkins::portal::BrightkinInfo;

constexpr int kEmpty = 0;
constexpr int kPresent = 1;
constexpr int kDeparted = 2;
constexpr int kArrived = 3;

class PortalMenuDialogTest : public PortalMenuFixture {
 protected:
  // Slot 2 holds a figure from its file, slot 5 one without a file.
  void PutTwoFiguresOn() {
    hero_file_ = WriteFigureFile(CatalogueFigure("Runewhistle"), "Dawnrise/Runewhistle.dump");
    ASSERT_TRUE(brightkins::PlaceFigureFile(2, hero_file_));
    const BrightkinInfo& second = CatalogueFigure("Mirelock");
    ASSERT_TRUE(
        Portal().PlaceFigure(5, FixtureFigure(second.toy_id, second.variant), std::nullopt));
    ActivatePortal();
    for (int report = 0; report < 9; ++report) {
      Portal().Read();
    }
  }

  // Frames every 50 ms until the hidden menu shows; the time it showed, in ms
  // after opening.
  std::optional<std::int64_t> ShowsAfter(std::int64_t limit_ms) {
    const std::int64_t opened = NowMs();
    while (NowMs() - opened <= limit_ms) {
      Frame();
      if (Menu() == nullptr || Menu()->revealed) {
        return NowMs() - opened;
      }
      Advance(50);
    }
    return std::nullopt;
  }

  std::filesystem::path hero_file_;
};

TEST_F(PortalMenuDialogTest, OpeningLiftsThePlayersFiguresAndTheGameSeesThemDepart) {
  PutTwoFiguresOn();
  LogCapture log;
  OpenMenu(0, 0, true, false);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_FALSE(Menu()->revealed) << "figures were lifted: the menu waits for the game's screen";
  ASSERT_EQ(Menu()->lifted.size(), 2u);
  EXPECT_EQ(Menu()->lifted[0].file, hero_file_);
  EXPECT_FALSE(Menu()->lifted[1].file);
  EXPECT_FALSE(Portal().IsOccupied(2));
  EXPECT_FALSE(Portal().IsOccupied(5));
  const brightkins::portal::PortalReport report = Portal().Read();
  const std::uint32_t word = brightkins::portal::SlotStatusWord(report);
  EXPECT_EQ(static_cast<int>(brightkins::portal::StatusOfSlot(word, 2)), kDeparted);
  EXPECT_EQ(static_cast<int>(brightkins::portal::StatusOfSlot(word, 5)), kDeparted);
  EXPECT_TRUE(log.Has("Portal menu: opened for player 1"));
}

struct RevealCase {
  const char* name;
  const char* delay_ms;
  std::optional<bool> prompt;  // the prompt provider's answer; none: no provider
  bool screen_coming;          // the game announces its portal screen at once
  std::int64_t shows_after_ms;
};

void PrintTo(const RevealCase& test, std::ostream* out) {
  *out << test.name;
}

class RevealRule : public PortalMenuDialogTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(RevealRule, TheHiddenMenuShowsWhenItsRuleSaysSo) {
  const RevealCase& test = GetParam();
  SetFlag("portal_menu_open_delay_ms", test.delay_ms);
  if (test.prompt) {
    const bool answer = *test.prompt;
    brightkins::SetPromptOnScreenProvider([answer] { return answer; });
  }
  PutTwoFiguresOn();
  LogCapture log;
  OpenMenu(0, 0, true, false);
  if (test.screen_coming) {
    brightkins::PortalScreenComing(0);
  }
  EXPECT_EQ(ShowsAfter(3000), test.shows_after_ms);
  EXPECT_TRUE(log.Has("Portal menu: shown " + std::to_string(test.shows_after_ms) +
                      " ms after the open button"));
}

INSTANTIATE_TEST_SUITE_P(Paths, RevealRule,
                         ::testing::Values(RevealCase{"PromptStaysUp", "2500", true, false, 2500},
                                           RevealCase{"PromptGone", "2500", false, false, 700},
                                           RevealCase{"NoProvider", "1500", std::nullopt, false,
                                                      1500},
                                           RevealCase{"NoDelay", "0", true, false, 0},
                                           RevealCase{"ScreenComing", "2500", true, true, 600}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PortalMenuDialogTest, TheHintsShowKeyNamesFromTheFirstFrameOnlyWhenTheKeyboardOpened) {
  for (const bool keyboard_opened : {true, false}) {
    // The hints still show what the last menu left behind.
    brightkins::SetKeyLabelsShown(!keyboard_opened, true);
    OpenMenu(0, 1, keyboard_opened, false);
    ASSERT_NE(Menu(), nullptr);
    Frame();
    const std::string drawn = DrawnText(drawer_, "##portal_menu");
    EXPECT_EQ(drawn.find("Esc") != std::string::npos, keyboard_opened) << drawn;
    Menu()->Cancel();
    Advance(350);
    Frame();
    Frame();
    ASSERT_EQ(Menu(), nullptr);
  }
}

TEST_F(PortalMenuDialogTest, NothingLiftedShowsAtOnceWithoutTheShownLine) {
  LogCapture log;
  OpenMenu(0, 1, true, false);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_TRUE(Menu()->revealed);
  Frame();
  EXPECT_FALSE(log.Has("Portal menu: shown"));
}

TEST_F(PortalMenuDialogTest, BackPutsEachFigureIntoItsOldSlotAfter350Ms) {
  PutTwoFiguresOn();
  OpenMenu(0, 0, true, false);
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "the menu owns the input; the game sees empty pads";
  Frame();  // every key is up: the menu now takes input
  PressKey(ImGuiNamedKey_Escape, true);
  Frame();
  PressKey(ImGuiNamedKey_Escape, false);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Menu()->screen, brightkins::kScreenClosing);
  EXPECT_TRUE(Menu()->restore);
  Advance(300);
  Frame();
  EXPECT_FALSE(Portal().IsOccupied(2)) << "nothing goes back before 350 ms";
  Advance(50);
  Frame();
  Frame();
  EXPECT_EQ(Menu(), nullptr) << "the closed menu deleted itself";
  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_EQ(Portal().GetFigurePath(2), hero_file_);
  EXPECT_TRUE(Portal().IsOccupied(5));
  EXPECT_FALSE(Portal().GetFigurePath(5));
  EXPECT_EQ(MenuState().player_slots[0], (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(NextStatusOf(2), kArrived);
}

TEST_F(PortalMenuDialogTest, ConfirmingAFigureWithoutAFileMakesABlankOneAndPlacesIt) {
  ActivatePortal();
  OpenMenu(0, 0, true, false);
  ASSERT_NE(Menu(), nullptr);
  const BrightkinInfo* figure = &CatalogueFigure("Starbolt");
  Menu()->Confirm(std::span(&figure, 1), nullptr);
  const std::filesystem::path file = figures_ / "Dawnrise" / "Starbolt.dump";
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto dump = brightkins::portal::LoadFigureFile(file);
  ASSERT_TRUE(dump);
  EXPECT_EQ(brightkins::portal::FigureToyId(*dump), figure->toy_id);
  EXPECT_EQ(brightkins::ReadRecentList(0), (brightkins::RecentList{{file}}));

  Advance(349);
  Frame();
  EXPECT_FALSE(Portal().IsOccupied(0)) << "placed no sooner than 350 ms after opening";
  EXPECT_EQ(NextStatusOf(0), kEmpty);
  Advance(1);
  Frame();
  EXPECT_EQ(Portal().GetFigurePath(0), file);
  for (int report = 0; report < 8; ++report) {
    EXPECT_EQ(NextStatusOf(0), kArrived) << "report " << report;
  }
  EXPECT_EQ(NextStatusOf(0), kPresent);
  EXPECT_EQ(MenuState().player_slots[0], (std::vector<std::int32_t>{0}));
}

TEST_F(PortalMenuDialogTest, ASwappedHalfOfARecentPairGetsItsOwnFileAndBothArePlaced) {
  const BrightkinInfo& top = CatalogueFigure("Riddlewing Top");
  const BrightkinInfo& old_bottom = CatalogueFigure("Spellaroo Bottom");
  const BrightkinInfo& new_bottom = CatalogueFigure("Boulderbound Bottom");
  SetFlag("portal_menu_games", "Mixmorph");
  const std::filesystem::path top_file = WriteFigureFile(top, "Mixmorph/Riddlewing Top.dump");
  const std::filesystem::path old_bottom_file =
      WriteFigureFile(old_bottom, "Mixmorph/Spellaroo Bottom.dump");
  brightkins::RememberRecentChoice(0, {top_file, old_bottom_file});
  ActivatePortal();
  OpenMenu(0, 0, true, false);
  ASSERT_NE(Menu(), nullptr);
  ASSERT_EQ(Menu()->pages.recent.size(), 1u);
  const brightkins::RecentEntry pair = Menu()->pages.recent.front();
  // The player opened the pair in the halves builder and chose another bottom.
  Menu()->OpenHalvesBuilder(&top, &new_bottom, 1, &pair);
  Frame();  // every key is up: the menu now takes input
  LogCapture log;
  PressKey(ImGuiNamedKey_Enter, true);
  Frame();
  PressKey(ImGuiNamedKey_Enter, false);
  EXPECT_FALSE(log.Has("could not create a figure file"));
  const std::filesystem::path new_bottom_file = figures_ / "Mixmorph" / "Boulderbound Bottom.dump";
  EXPECT_TRUE(std::filesystem::exists(new_bottom_file));
  EXPECT_EQ(brightkins::ReadRecentList(0).front(),
            (std::vector<std::filesystem::path>{top_file, new_bottom_file}));
  Advance(350);
  Frame();
  std::vector<std::filesystem::path> placed;
  for (unsigned slot = 0; slot < 16; ++slot) {
    if (const auto path = Portal().GetFigurePath(slot)) {
      placed.push_back(*path);
    }
  }
  EXPECT_EQ(placed, (std::vector<std::filesystem::path>{top_file, new_bottom_file}));
}

TEST_F(PortalMenuDialogTest, AnAutoOpenForAPlayerWithoutFigureGoesToTheFirstSuchPlayer) {
  PutTwoFiguresOn();
  struct Case {
    const char* name;
    std::vector<std::vector<std::int32_t>> slots;  // players 0 to 3
    std::uint32_t player;
  } cases[] = {
      {"only player 1 has a figure", {{2}, {}, {}, {}}, 1},
      {"players 1 to 3 have one", {{2}, {5}, {2}, {}}, 3},
      {"an empty slot counts as none", {{2}, {7}, {}, {}}, 1},
  };
  for (const Case& c : cases) {
    for (std::uint32_t player = 0; player < 4; ++player) {
      MenuState().player_slots[player] = c.slots[player];
    }
    brightkins::AutoOpenPortalMenuForPlayerWithoutFigure();
    context_.ExecutePendingFunctions();
    EXPECT_EQ(Menu(), nullptr) << c.name << ": the opening is a task of its own";
    context_.ExecutePendingFunctions();
    ASSERT_NE(Menu(), nullptr) << c.name;
    EXPECT_EQ(Menu()->player, c.player) << c.name;
    EXPECT_TRUE(Menu()->auto_opened) << c.name;
    Menu()->Cancel();
    Advance(350);
    Frame();
    Frame();
    ASSERT_EQ(Menu(), nullptr) << c.name;
  }
}

TEST_F(PortalMenuDialogTest, AnAutoOpenForAPlayerWithoutFigureNeedsAPortal) {
  SetFlag("portal_mode", "none");
  brightkins::InstallPortal(figures_);
  ASSERT_EQ(brightkins::ActiveSoftwarePortal(), nullptr);
  brightkins::AutoOpenPortalMenuForPlayerWithoutFigure();
  context_.ExecutePendingFunctions();
  context_.ExecutePendingFunctions();
  EXPECT_EQ(Menu(), nullptr);
}

TEST_F(PortalMenuDialogTest, PlayerOneAdoptsOnlyFiguresNobodyOwnsAndNoItemOrSidekick) {
  const auto place = [this](int slot, std::string_view name) {
    const BrightkinInfo& figure = CatalogueFigure(name);
    ASSERT_TRUE(Portal().PlaceFigure(static_cast<unsigned>(slot),
                                     FixtureFigure(figure.toy_id, figure.variant), std::nullopt));
  };
  place(1, "Runewhistle");
  place(3, "Hourglass of Dawn");
  place(4, "Nubbin");
  place(6, "Mirelock");
  MenuState().player_slots[1] = {6};
  const std::vector<brightkins::LiftedFigure> lifted = brightkins::LiftPlayerFigures(0);
  ASSERT_EQ(lifted.size(), 1u);
  EXPECT_EQ(lifted[0].slot, 1);
  EXPECT_EQ(lifted[0].info, &CatalogueFigure("Runewhistle"));
  EXPECT_TRUE(Portal().IsOccupied(3));
  EXPECT_TRUE(Portal().IsOccupied(4));
  EXPECT_TRUE(Portal().IsOccupied(6));
  EXPECT_TRUE(MenuState().player_slots[0].empty());
}

TEST_F(PortalMenuDialogTest, PlayersTwoToFourWithEmptyListsLeaveFiguresNobodyOwns) {
  const BrightkinInfo& figure = CatalogueFigure("Runewhistle");
  ASSERT_TRUE(Portal().PlaceFigure(1, FixtureFigure(figure.toy_id, figure.variant), std::nullopt));
  for (std::uint32_t player = 1; player < 4; ++player) {
    ASSERT_TRUE(MenuState().player_slots[player].empty());
    EXPECT_TRUE(brightkins::LiftPlayerFigures(player).empty()) << "player " << player + 1;
    EXPECT_TRUE(Portal().IsOccupied(1)) << "player " << player + 1;
  }
  EXPECT_EQ(brightkins::LiftPlayerFigures(0).size(), 1u) << "only player 1 takes it";
}

TEST_F(PortalMenuDialogTest, ASecondMenuCannotOpenWhileTheFirstIsClosing) {
  OpenMenu(0, 0, true, false);
  brightkins::PortalMenuDialog* first = Menu();
  first->Cancel();
  OpenMenu(0, 1, true, false);
  EXPECT_EQ(Menu(), first);
  Advance(350);
  drawer_.BuildFrame();
  EXPECT_EQ(Menu(), first) << "closed, but deleted only by its deferred task";
  EXPECT_EQ(first->screen, brightkins::kScreenClosed);
  OpenMenu(0, 1, true, false);
  EXPECT_EQ(Menu(), first);
  context_.ExecuteDeferredFunctions();
  EXPECT_EQ(Menu(), nullptr);
}

TEST_F(PortalMenuDialogTest, TheAutoOpenDelayIsStoppedByTheShutdownAndPostsNothing) {
  PutTwoFiguresOn();
  LogCapture log;
  brightkins::AutoOpenTask(0);
  EXPECT_EQ(Menu(), nullptr) << "a figure is in play: the menu waits 1.5 s";
  // Returns at once although the delay has most of its 1.5 s left: the shutdown
  // wakes the delay and joins it.
  brightkins::ShutdownPortalMenu();
  context_.ExecutePendingFunctions();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_FALSE(log.Has("still asks"));
}

TEST_F(PortalMenuDialogTest, TheAutoOpenDelayOpensWhileTheGameStillAsks) {
  PutTwoFiguresOn();
  LogCapture log;
  brightkins::AutoOpenTask(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Menu() == nullptr && std::chrono::steady_clock::now() < deadline) {
    context_.ExecutePendingFunctions();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(Menu(), nullptr);
  EXPECT_TRUE(Menu()->auto_opened);
  EXPECT_TRUE(log.Has("Portal menu: the game still asks player 1 although a Brightkin is on"));
}

TEST_F(PortalMenuDialogTest, AnEndedRequestCancelsTheAutoOpenDelay) {
  PutTwoFiguresOn();
  brightkins::AutoOpenTask(0);
  brightkins::CloseAutoOpenedPortalMenu();
  // The delay sees the new generation when it wakes and posts nothing.
  brightkins::StopAutoOpenDelays();
  context_.ExecutePendingFunctions();
  context_.ExecutePendingFunctions();
  EXPECT_EQ(Menu(), nullptr);
}

TEST_F(PortalMenuDialogTest, AnAutoOpenForAPlayerWhoseOnlyFigureIsTiredOpensAtOnce) {
  PutTwoFiguresOn();
  MenuState().player_slots[0] = {2, 5};
  LogCapture log;
  brightkins::PlayerBrightkinTired(0);
  Frame();
  EXPECT_TRUE(log.Has("Portal menu: Runewhistle is out of health for this level (marked)"));
  EXPECT_TRUE(log.Has("Portal menu: Mirelock is out of health for this level (marked)"));
  brightkins::AutoOpenTask(0);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_TRUE(log.Has("Portal menu: opened for player 1 (the game asks for a Brightkin)"));
}

TEST_F(PortalMenuDialogTest, ATiredFigurePlacedAgainIsBackInPlayAfterTenSeconds) {
  const BrightkinInfo& figure = CatalogueFigure("Runewhistle");
  MenuState().tired_figures.insert(brightkins::FigureKey(figure.toy_id, figure.variant));
  OpenMenu(0, 0, true, false);
  const BrightkinInfo* chosen = &figure;
  Menu()->Confirm(std::span(&chosen, 1), nullptr);
  Advance(350);
  Frame();
  LogCapture log;
  Advance(9'999);
  EXPECT_TRUE(brightkins::IsTired(&figure));
  Advance(1);
  EXPECT_FALSE(brightkins::IsTired(&figure));
  EXPECT_EQ(log.Lines("Portal menu: a Brightkin marked as tired is back in play"), 1);
}

}  // namespace
}  // namespace dawn::test
