// Figures arriving from the real portal in hybrid mode: which player they
// belong to, by the scripted fake real portal and the real bridge thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "../portal/fake_real_portal.h"
#include "figure_fixtures.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "portal/usb/hid_transport.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/portal_menu/recent_lists.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/portal_menu/toast.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;
using brightkins::portal::BrightkinInfo;

// The bridge mirrors the first real figure into the last emulated slot.
constexpr int kMirrored = 15;
// Index on the real portal, a separate numbering from the emulated slots: a figure put down at
// real slot 3 is expected at emulated slot 15.
constexpr int kRealSlot = 3;
// Differs from kRealSlot so that the second figure joins the first one on the fake portal and does
// not take its place.
constexpr int kSentinelRealSlot = 5;

// The case tables name figures by role, and Record turns the role into a catalogue entry only when
// a test body runs.
enum class Fig { kHero, kSecond, kThird, kTop, kBottom, kItem, kSidekick };

// Skips halves without a partner, so a caller may dereference OtherHalf of the result. If nothing
// matches, the test is marked failed but goes on with the first entry, since a reference has to be
// returned; that needs a catalogue that is not empty.
const BrightkinInfo& HalfOf(int kind) {
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (brightkins::portal::HalfKind(entry) == kind &&
        brightkins::portal::OtherHalf(entry) != nullptr) {
      return entry;
    }
  }
  ADD_FAILURE() << "no split figure";
  return brightkins::portal::BrightkinCatalog().front();
}

// Takes the first entry in catalogue order, so repeated calls give the same entry. A missing
// category fails the test without stopping it, as in HalfOf.
const BrightkinInfo& FirstIn(std::string_view category) {
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.category == category) {
      return entry;
    }
  }
  ADD_FAILURE() << "no " << category;
  return brightkins::portal::BrightkinCatalog().front();
}

const BrightkinInfo& Record(Fig fig) {
  switch (fig) {
    case Fig::kHero:
      return CatalogueFigure("Runewhistle");
    case Fig::kSecond:
      return CatalogueFigure("Mirelock");
    case Fig::kThird:
      return CatalogueFigure("Starbolt");
    case Fig::kTop:
      return HalfOf(1);
    case Fig::kBottom:
      // HalfOf(1) finds the same entry on each call, so kTop and kBottom are two halves of one
      // figure.
      return *brightkins::portal::OtherHalf(HalfOf(1));
    case Fig::kItem:
      return FirstIn("Items");
    case Fig::kSidekick:
      return FirstIn("Sidekicks");
  }
  // The switch covers every enumerator, so this is reached only by a value outside the enum.
  return CatalogueFigure("Runewhistle");
}

// A figure that starts in an emulated slot, loaded from a file and not from the real portal.
struct Emulated {
  int slot;
  Fig fig;
};

using Lists = std::array<std::vector<std::int32_t>, 4>;

// Looks through the lists of all four players, so a false result means that nobody owns the slot.
bool Holds(const Lists& lists, int slot) {
  return std::any_of(lists.begin(), lists.end(), [slot](const std::vector<std::int32_t>& slots) {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
  });
}

// The lists are indexed by player from 0 and hold emulated slot numbers, while the log counts
// players from 1. So {{0}, {15}, {}, {}} reads as slot 0 for player 1 and the mirrored slot for
// player 2, and menu_player 1 goes with "player 2's".
struct ArrivalCase {
  const char* name;
  std::vector<Emulated> on_portal;
  Lists before;
  int menu_player;  // -1: no menu
  bool menu_closing;
  Fig arriving;
  Lists after;
  const char* owner_line;  // empty: no owner line for the arriving figure
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ArrivalCase& test, std::ostream* out) {
  *out << test.name;
}

// Polls against real time, because the bridge works on its own thread. The condition is tested
// before the deadline, so it is evaluated at least once; after 20 seconds the result is false and
// the caller has to assert on it.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The object is never destroyed, not even at process exit, so the pointer handed to
// SetHidTransport stays valid. The price is that its state carries over from one test to the next.
FakeRealPortal& Fake() {
  static auto* fake = new FakeRealPortal();  // the bridge thread outlives the test
  return *fake;
}

// The menu in hybrid mode over the fake real portal.
class HybridMenuFixture : public PortalMenuFixture {
 protected:
  // The transport, the mode flag and the plugged portal are all in place before the base fixture's
  // SetUp runs, so whatever that starts already finds them.
  void SetUp() override {
    brightkins::portal::SetHidTransport(&Fake());
    SetFlag("portal_mode", "hybrid");
    // The fake lives for the process: an earlier test's figures come off.
    for (int slot = 0; slot < 16; ++slot) {
      Fake().LiftFigure(slot);
    }
    Fake().Plug();
    PortalMenuFixture::SetUp();
  }
  // Pointer subtraction within the catalogue's storage: the argument must be a reference to an
  // element of the catalogue itself, as a copy would give a meaningless index.
  static std::size_t IndexOf(const BrightkinInfo& record) {
    return static_cast<std::size_t>(&record - brightkins::portal::BrightkinCatalog().data());
  }
  void PlaceReal(int real_slot, Fig fig, std::uint32_t uid) {
    Fake().PlaceFigure(real_slot, CataloguedFigure(IndexOf(Record(fig)), uid));
  }
  // Turns of the UI thread until the condition holds.
  bool FramesUntil(const std::function<bool()>& done) {
    // Each poll runs a whole frame before it tests the condition, so work queued for the UI thread
    // gets its turn. Sleeping alone would never let that work run, as the test thread is the UI
    // thread.
    return WaitFor([&] {
      Frame();
      return done();
    });
  }
};

class RealFigureArrival : public HybridMenuFixture,
                          public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(RealFigureArrival, GivesTheSlotToItsOwner) {
  const ArrivalCase& test = GetParam();
  LogCapture log;
  for (const Emulated& figure : test.on_portal) {
    const BrightkinInfo& record = Record(figure.fig);
    // The slot number in the file name keeps two copies of one figure apart: the hero in slots 0
    // and 3 gets two files, where the bare name would make them share one.
    ASSERT_TRUE(brightkins::PlaceFigureFile(
        figure.slot,
        WriteFigureFile(record, std::string(record.name) + std::to_string(figure.slot) + ".dump")));
  }
  // Set after the figures are placed, so the case starts from these lists whatever placing them
  // did to the owners.
  MenuState().player_slots = test.before;
  if (test.menu_player >= 0) {
    brightkins::OpenMenu(0, static_cast<std::uint32_t>(test.menu_player), true, false);
    ASSERT_NE(Menu(), nullptr);
    if (test.menu_closing) {
      // A choice already made, there to show further down that an arriving figure does not wipe
      // it.
      Menu()->chosen_files = {figures_ / "chosen.dump"};
      Menu()->screen = brightkins::kScreenClosing;  // the clock stands: it stays closing
    }
  }
  PlaceReal(kRealSlot, test.arriving, 0x11223344);
  // An occupied slot shows only that the bridge has mirrored the figure. The owner is settled by a
  // later task on the UI thread, so each branch below waits for a sign of its own before the lists
  // are compared.
  ASSERT_TRUE(FramesUntil([&] { return Portal().IsOccupied(kMirrored); }));
  if (*test.owner_line != '\0') {
    ASSERT_TRUE(FramesUntil([&] { return log.Has(test.owner_line); })) << log.Text();
  } else if (Holds(test.before, kMirrored)) {
    // With no owner line to wait for, the sign is the slot leaving a list. The case with four full
    // players puts 15 in player 4's list beforehand for this reason.
    ASSERT_TRUE(FramesUntil([&] { return !Holds(MenuState().player_slots, kMirrored); }));
  } else {
    // A later real figure's task runs after this one's.
    PlaceReal(kSentinelRealSlot, Fig::kThird, 0x55667788);
    ASSERT_TRUE(FramesUntil([&] { return log.Has("Starbolt from the real portal is player"); }));
    EXPECT_FALSE(Holds(MenuState().player_slots, kMirrored));
    // Exactly one line, the sentinel's, proves that the ignored figure was given to nobody. Its
    // absence could not be shown by waiting alone.
    EXPECT_EQ(log.Lines("from the real portal is player"), 1) << "the later figure's only";
    // The sentinel has changed the lists by now, so comparing them with the case's expected lists
    // would fail.
    return;
  }
  EXPECT_EQ(MenuState().player_slots, test.after);
  if (test.menu_player >= 0) {
    ASSERT_NE(Menu(), nullptr);
    // Both menu cases end on the closing screen, so the next two checks tell them apart: a menu
    // closed by the figure logs one line and has no chosen files, while one already closing logs
    // none and keeps its choice.
    EXPECT_EQ(Menu()->screen, brightkins::kScreenClosing);
    EXPECT_EQ(log.Lines("put a figure on the real portal"), test.menu_closing ? 0 : 1);
    EXPECT_EQ(Menu()->chosen_files.empty(), !test.menu_closing);
    EXPECT_FALSE(Menu()->restore);
  }
}

// The cases also show which rule wins. The bottom half goes to player 3, who has its top in slot
// 0, although players 1 and 2 have no figure: {0} becomes {0, 15}. With the menu closing for
// player index 1 and all lists empty, slot 15 goes to player 2, not to player 1 as the first
// without a figure.
INSTANTIATE_TEST_SUITE_P(
    Owners, RealFigureArrival,
    ::testing::Values(ArrivalCase{"ToTheFirstPlayerWithoutAFigure",
                                  {{0, Fig::kHero}},
                                  {{{0}, {}, {}, {}}},
                                  -1,
                                  false,
                                  Fig::kSecond,
                                  {{{0}, {15}, {}, {}}},
                                  "Mirelock from the real portal is player 2's"},
                      ArrivalCase{"TheBottomHalfJoinsItsTop",
                                  {{0, Fig::kTop}},
                                  {{{}, {}, {0}, {}}},
                                  -1,
                                  false,
                                  Fig::kBottom,
                                  {{{}, {}, {0, 15}, {}}},
                                  "from the real portal is player 3's"},
                      ArrivalCase{
                          "AllFourPlayersFullGivesNobody",
                          {{0, Fig::kHero}, {1, Fig::kSecond}, {2, Fig::kThird}, {3, Fig::kHero}},
                          {{{0}, {1}, {2}, {3, 15}}},
                          -1,
                          false,
                          Fig::kSecond,
                          {{{0}, {1}, {2}, {3}}},
                          ""},
                      ArrivalCase{"AKnownSlotArrivingAgainReturnsToItsPlayer",
                                  {{0, Fig::kHero}},
                                  {{{15}, {0}, {}, {}}},
                                  -1,
                                  false,
                                  Fig::kSecond,
                                  {{{15}, {0}, {}, {}}},
                                  "Mirelock from the real portal is player 1's"},
                      ArrivalCase{"AnItemIsIgnored", {}, {}, -1, false, Fig::kItem, {}, ""},
                      ArrivalCase{"ASidekickIsIgnored", {}, {}, -1, false, Fig::kSidekick, {}, ""},
                      ArrivalCase{"TheOpenMenuClosesAndItsPlayerTakesTheFigure",
                                  {{0, Fig::kHero}},
                                  {{{}, {0}, {}, {}}},
                                  0,
                                  false,
                                  Fig::kSecond,
                                  {{{15}, {0}, {}, {}}},
                                  "Mirelock from the real portal is player 1's"},
                      ArrivalCase{"AClosingMenuKeepsItsChoiceAndStillTakesTheFigure",
                                  {},
                                  {},
                                  1,
                                  true,
                                  Fig::kSecond,
                                  {{{}, {15}, {}, {}}},
                                  "Mirelock from the real portal is player 2's"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A refusal while a figure stands on the real portal: a toast, and the menu
// stays as it was.
struct RefusalCase {
  const char* name;
  // Does two jobs: the figure that stands on the real portal, and the selector for the menu action
  // that must be refused.
  Fig real;
  const char* toast;
};

void PrintTo(const RefusalCase& test, std::ostream* out) {
  *out << test.name;
}

class RealFigureRefusal : public HybridMenuFixture,
                          public ::testing::WithParamInterface<RefusalCase> {};

// Compares addresses, so it gives an entry other than the one FirstIn gives. The item or sidekick
// picked in the menu is then not the one on the real portal, and the refusal must come from its
// kind being there already.
const BrightkinInfo& SecondIn(std::string_view category) {
  const BrightkinInfo& first = FirstIn(category);
  for (const BrightkinInfo& entry : brightkins::portal::BrightkinCatalog()) {
    if (entry.category == category && &entry != &first) {
      return entry;
    }
  }
  ADD_FAILURE() << "one " << category << " only";
  return first;
}

TEST_P(RealFigureRefusal, AFigureHeldOnTheRealPortalIsRefusedWithAToast) {
  const RefusalCase& test = GetParam();
  constexpr std::uint32_t kUid = 0x0A0B0C0D;
  const BrightkinInfo& hero = Record(Fig::kHero);
  // The hero's file is the very figure on the real portal: the same UID.
  WriteFileBytes(figures_ / "Dawnrise" / "Runewhistle.dump",
                 FileBytes(CataloguedFigure(IndexOf(hero), kUid)));
  PlaceReal(kRealSlot, test.real, kUid);
  ASSERT_TRUE(FramesUntil([&] { return Portal().IsOccupied(kMirrored); }));
  // Waited for separately from the occupied slot, so the menu acts only once the UIDs of the
  // mirrored figures can be looked up.
  ASSERT_TRUE(FramesUntil([&] { return !brightkins::MirroredFigureUids().empty(); }));
  brightkins::OpenMenu(0, 1, true, false);  // the player the real figure does not belong to
  ASSERT_NE(Menu(), nullptr);
  const BrightkinInfo* chosen = &hero;
  // Items and sidekicks are switched one at a time, whereas a figure is confirmed as a set, here a
  // span over one pointer.
  switch (test.real) {
    case Fig::kItem:
      Menu()->ToggleItem(SecondIn("Items"));
      break;
    case Fig::kSidekick:
      Menu()->ToggleSidekick(SecondIn("Sidekicks"));
      break;
    default:
      Menu()->Confirm(std::span(&chosen, 1), nullptr);
      break;
  }
  // Stops the test if no toast came up, since the next line dereferences it.
  ASSERT_NE(MenuState().current_toast, nullptr);
  EXPECT_EQ(MenuState().current_toast->message(), test.toast);
  EXPECT_NE(Menu()->screen, brightkins::kScreenClosing);
  EXPECT_FALSE(Menu()->item_change);
  EXPECT_FALSE(Menu()->companion_change);
  EXPECT_TRUE(Menu()->chosen_files.empty());
  // Index 1 is the player the menu was opened for, so a refused choice recorded by mistake would
  // show up in this list.
  EXPECT_TRUE(brightkins::ReadRecentList(1).empty()) << "the recent list is not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Toasts, RealFigureRefusal,
    ::testing::Values(RefusalCase{"AnItem", Fig::kItem,
                                  "A magic item is on the real portal: lift it off there first."},
                      RefusalCase{"ASidekick", Fig::kSidekick,
                                  "A sidekick is on the real portal: lift it off there first."},
                      RefusalCase{"TheChosenFigureItself", Fig::kHero,
                                  "This figure is on the real portal."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace dawn::test
