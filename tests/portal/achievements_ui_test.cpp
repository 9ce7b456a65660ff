// The achievements toast and list on a drawer without a window: what they
// draw is read back from the frame's glyph quads, time comes from a hand-moved
// clock, pads from the menu input rig.
#include "portal_rex/achievements/achievements_ui.h"
#include "portal_rex/achievements/achievement_toast.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "demo_game.h"
#include "drawn_text.h"
#include "log_capture.h"
#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/cvar.h"
#include "rex/runtime.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "screenshot.h"
#include "temp_dir.h"
#include "title.h"
#include "title_data.h"

namespace brightkins {
namespace {

using dawn::test::DrawnText;
using rex::system::AchievementRecord;

// Nanoseconds in a millisecond: the clock handed to the module counts in nanoseconds.
constexpr std::int64_t kMs = 1'000'000;
// 2023-01-15 12:00 UTC as a FILETIME.
constexpr std::uint64_t kJanuary15 = 133182576000000000ull;

// Starts inside out so that the first vertex sets both edges. A window that drew nothing keeps
// min_x above max_x and an alpha of 0.
struct Bounds {
  float min_x = 1e9f;
  float max_x = -1e9f;
  int max_alpha = 0;
};

// Where a window's vertices lie, and how opaque the most opaque is.
Bounds DrawnBounds(const rex::ui::ImGuiDrawer& drawer, std::string_view window) {
  // ImGui's draw data belongs to the current context, so the drawer's is made current for the read
  // and the earlier one is put back.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(drawer.context());
  Bounds bounds;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (list->_OwnerName != nullptr && window == list->_OwnerName) {
      for (const ImDrawVert& vertex : list->VtxBuffer) {
        bounds.min_x = std::min(bounds.min_x, vertex.pos.x);
        bounds.max_x = std::max(bounds.max_x, vertex.pos.x);
        // The top byte of a packed vertex colour is its alpha, from 0 to 255.
        bounds.max_alpha = std::max(bounds.max_alpha, static_cast<int>(vertex.col >> 24));
      }
    }
  }
  ImGui::SetCurrentContext(previous);
  return bounds;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class AchievementsUiTest : public ::testing::Test {
 protected:
  // Unlock dates are shown in local time, so the zone is fixed to keep them the same on every
  // machine. The clock is in place before the module starts, so no real time gets in.
  AchievementsUiTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    SetAchievementsUiClock([this] { return now_; });
    InitAchievementsUi(&drawer_, &immediate_, &context_, &runtime_, [this] { return &manager_; });
  }
  // Stops the module and then takes its pointers away while the members they refer to still exist.
  // Language, clock and menu input are shared by the whole process and go back to their starting
  // values for the next test.
  ~AchievementsUiTest() override {
    StopAchievementsUi();
    InitAchievementsUi(nullptr, nullptr, nullptr, nullptr, {});
    SetAchievementsUiClock({});
    rex::cvar::SetFlagByName("user_language", "1");
    dawn::test::ResetMenuInput();
  }

  // One turn of the UI thread: posted tasks, one frame, deferred tasks.
  void Turn() {
    // The order matters: a task posted earlier, such as one that shows a toast, takes effect in
    // this very frame, while deferred work waits until the frame no longer uses the dialogs it may
    // destroy.
    context_.ExecutePendingFunctions();
    drawer_.BuildFrame();
    context_.ExecuteDeferredFunctions();
  }
  // Moves the clock only; nothing on screen reacts until the next Turn.
  void Advance(std::int64_t milliseconds) { now_ += milliseconds * kMs; }
  // Press and release each get a frame of their own, so one call makes two turns.
  void Key(ImGuiNamedKey key) {
    for (bool down : {true, false}) {
      ImGuiContext* previous = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(drawer_.context());
      ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, down);
      ImGui::SetCurrentContext(previous);
      Turn();
    }
  }
  // Spaces draw no glyph quads, so text is read back without them: "c done" becomes "cdone". The
  // expected strings in these tests are written that way.
  std::string List() const { return DrawnText(drawer_, "##achievements_menu"); }
  std::string Toast() const { return DrawnText(drawer_, "##achievement_toast"); }

  // Twelve locked rows, "Row00" to "Row11", in the title's order.
  void LoadTwelveRows() {
    std::vector<AchievementRecord> records;
    for (std::uint32_t i = 0; i < 12; ++i) {
      char label[8];
      std::snprintf(label, sizeof(label), "Row%02u", i);
      records.push_back({{i + 1, label, "d", "", 0, 5}, 0});
    }
    manager_.LoadAchievements(std::move(records));
  }
  // The label of the top row on screen.
  std::string FirstVisibleRow() const {
    std::smatch match;
    // The match keeps iterators into the string, so the text needs a name that outlives the
    // search.
    const std::string text = List();
    return std::regex_search(text, match, std::regex("Row\\d\\d")) ? match.str() : "";
  }

  dawn::test::LogCapture log_;
  std::int64_t now_ = 1000 * kMs;
  rex::ui::ImGuiDrawer drawer_{nullptr, nullptr, nullptr};
  rex::ui::ImmediateDrawer immediate_{nullptr};
  rex::ui::WindowedAppContext context_;
  rex::Runtime runtime_{{}, dawn::title::TitleImageInfo()};
  rex::system::AchievementManager manager_;
};

TEST_F(AchievementsUiTest, TheListShowsUnlockedNewestFirstAndTogglesOpenAndClosed) {
  // Bravo was unlocked one 100-nanosecond tick before Charlie, on the same day, so the order has
  // to come from the full time and not from the date. The locked rows, Alpha and Delta, keep their
  // loaded order.
  manager_.LoadAchievements({
      {{1, "Alpha", "a done", "a todo", 0, 10}, 0},
      {{2, "Bravo", "b done", "b todo", 0, 20}, kJanuary15 - 1},
      {{3, "Charlie", "c done", "", 0, 5}, kJanuary15},
      {{4, "Delta", "d done", "d todo", 0, 25}, 0},
  });
  ToggleAchievementsMenu();
  EXPECT_TRUE(IsMenuOpen());
  EXPECT_TRUE(log_.Has("Achievements: list opened (2 of 4 unlocked)"));
  Turn();
  const std::string text = List();
  const std::size_t charlie = text.find("Charlie");
  const std::size_t bravo = text.find("Bravo");
  const std::size_t alpha = text.find("Alpha");
  const std::size_t delta = text.find("Delta");
  ASSERT_NE(delta, std::string::npos) << text;
  EXPECT_TRUE(charlie < bravo && bravo < alpha && alpha < delta) << text;
  EXPECT_TRUE(Contains(text, "ACHIEVEMENTS"));
  // Unlocked are Bravo with 20 and Charlie with 5, making 25; all four add up to 10 + 20 + 5 + 25
  // = 60.
  EXPECT_TRUE(Contains(text, "2of4-25Gof60G")) << text;
  EXPECT_TRUE(Contains(text, "cdone") && Contains(text, "atodo") && !Contains(text, "adone"))
      << "unlocked rows describe, locked ones tell what to do";
  EXPECT_TRUE(Contains(text, "01/15/2023Bravo")) << "Charlie's status, then the next row";
  EXPECT_TRUE(Contains(text, "Locked"));
  EXPECT_TRUE(Contains(text, "Scroll") && Contains(text, "Page") && Contains(text, "Close"))
      << "the button hints";

  ToggleAchievementsMenu();
  EXPECT_FALSE(IsMenuOpen());
  EXPECT_TRUE(log_.Has("Achievements: list closed"));
  Turn();
  EXPECT_EQ(List(), "") << "a closed list draws nothing";
  // The turn above ran the deferred removal, so this toggle builds a new list.
  ToggleAchievementsMenu();
  EXPECT_TRUE(IsMenuOpen()) << "the closed list was destroyed after its frame";
}

TEST_F(AchievementsUiTest, GermanTextsAndDates) {
  // "3" selects German; the fixture's destructor goes back to "1".
  rex::cvar::SetFlagByName("user_language", "3");
  manager_.LoadAchievements(
      {{{1, "Alpha", "a done", "", 0, 10}, kJanuary15}, {{2, "Bravo", "b done", "", 0, 20}, 0}});
  ToggleAchievementsMenu();
  Turn();
  const std::string text = List();
  EXPECT_TRUE(Contains(text, "ERFOLGE")) << text;
  EXPECT_TRUE(Contains(text, "1von2-10Gvon30G")) << text;
  EXPECT_TRUE(Contains(text, "15.01.2023")) << text;
  EXPECT_TRUE(Contains(text, "Gesperrt")) << text;
  EXPECT_TRUE(Contains(text, "Seite")) << text;
}

TEST_F(AchievementsUiTest, ATitleWithoutAchievementsShowsTheEmptyText) {
  ToggleAchievementsMenu();
  EXPECT_TRUE(log_.Has("Achievements: list opened (0 of 0 unlocked)"));
  Turn();
  EXPECT_TRUE(Contains(List(), "Thisgamelistsnoachievements.")) << List();
  EXPECT_TRUE(Contains(List(), "0of0-0Gof0G")) << List();
  Key(ImGuiNamedKey_Enter);
  EXPECT_FALSE(IsMenuOpen()) << "closing works without rows";
}

TEST_F(AchievementsUiTest, TheListStaysShutWhenItMayNotOpen) {
  // Plays the part of another open menu. The toggle must then leave the input alone and open
  // nothing.
  SetMenuOpen(true);
  ToggleAchievementsMenu();
  EXPECT_FALSE(log_.Has("Achievements: list opened")) << "another menu holds the input";
  SetMenuOpen(false);

  // Initialising again replaces what the module was given: first a getter without a manager, then
  // a missing runtime.
  InitAchievementsUi(&drawer_, &immediate_, &context_, &runtime_, [] { return nullptr; });
  ToggleAchievementsMenu();
  EXPECT_FALSE(IsMenuOpen()) << "no achievement manager yet";
  InitAchievementsUi(&drawer_, &immediate_, &context_, nullptr, [this] { return &manager_; });
  ToggleAchievementsMenu();
  EXPECT_FALSE(IsMenuOpen()) << "no runtime";
  // A refused toggle logs nothing at all, neither an opening nor a reason.
  EXPECT_FALSE(log_.Has("Achievements:"));
}

TEST_F(AchievementsUiTest, KeysScrollAndBothEscapeAndEnterClose) {
  // The second pass also shows that a reopened list starts at its first row again, wherever the
  // last one was left.
  for (const ImGuiNamedKey close : {ImGuiNamedKey_Escape, ImGuiNamedKey_Enter}) {
    LoadTwelveRows();
    ToggleAchievementsMenu();
    Turn();
    EXPECT_EQ(FirstVisibleRow(), "Row00");
    Key(ImGuiNamedKey_PageDown);  // the first frame's visible rows: six
    EXPECT_EQ(FirstVisibleRow(), "Row01") << "row 6 selected, rows 1 to 6 shown";
    Key(ImGuiNamedKey_DownArrow);
    // Row 7 is selected now, so the six visible rows slide just far enough to show 2 to 7.
    EXPECT_EQ(FirstVisibleRow(), "Row02");
    Key(ImGuiNamedKey_PageDown);
    // A page from row 7 would be 13, which is held at 11, so rows 6 to 11 are shown.
    EXPECT_EQ(FirstVisibleRow(), "Row06") << "stops at the last row";
    Key(close);
    EXPECT_FALSE(IsMenuOpen()) << close;
    // Lets the closed list go before the next pass opens one.
    Turn();
  }
}

TEST_F(AchievementsUiTest, PadsWaitForReleaseThenRepeatAndPage) {
  dawn::test::MenuInputRig rig;
  const rex::input::DeviceId pad = rig.Plug();
  // Sets the held buttons and polls the pad; the list acts on them in the next Turn.
  auto buttons = [&](std::uint16_t held) {
    rig.pads().SetButtons(pad, held);
    rig.Poll(pad);
  };
  LoadTwelveRows();
  buttons(rex::input::kButtonRightShoulder);  // still held from what opened the list
  ToggleAchievementsMenu();
  Turn();
  // A second frame, because a held button could also act late, as a repeat.
  Turn();
  EXPECT_EQ(FirstVisibleRow(), "Row00") << "nothing acts until every pad is let go";
  buttons(0);
  // The release has to be seen by a frame before the next press counts.
  Turn();
  buttons(rex::input::kButtonRightShoulder);
  Turn();
  EXPECT_EQ(FirstVisibleRow(), "Row01") << "page down: row 6";
  buttons(0);
  Turn();

  // Down: at once, again after 380 ms, then every 90 ms, up to the last row.
  const struct {
    // Milliseconds since the previous step, not since the press.
    std::int64_t after_ms;
    const char* first_visible;
  } timeline[] = {{0, "Row02"}, {379, "Row02"}, {1, "Row03"},  {89, "Row03"},
                  {1, "Row04"}, {90, "Row05"},  {90, "Row06"}, {90, "Row06"}};
  buttons(rex::input::kButtonDpadDown);
  // Added up, the steps fall at 0, 379, 380, 469, 470, 560, 650 and 740 ms. Selection starts at
  // row 6 and moves to 7 at once, 8 at 380, 9 at 470, 10 at 560 and 11 at 650; at 740 it stays on
  // the last row. The steps at 379 and 469 check that nothing moves a millisecond early.
  for (const auto& step : timeline) {
    Advance(step.after_ms);
    Turn();
    EXPECT_EQ(FirstVisibleRow(), step.first_visible) << "after " << step.after_ms << " ms";
  }
  buttons(0);
  Turn();
  buttons(rex::input::kButtonB);
  Turn();
  EXPECT_FALSE(IsMenuOpen()) << "B closes";
}

TEST_F(AchievementsUiTest, TheSettingsRowTheCloseHandlerAndTheStopCloseTheList) {
  const Setting row = AchievementsSetting();
  // The row is bound to no setting; it only carries an action, so the flags checked below are all
  // off.
  EXPECT_EQ(row.cvar, "");
  EXPECT_EQ(row.en, "Achievements");
  EXPECT_EQ(row.de, "Erfolge");
  EXPECT_EQ(row.help_en, "Every achievement of the game, the unlocked ones first (also with F7).");
  EXPECT_EQ(row.help_de, "Alle Erfolge des Spiels, die freigeschalteten zuerst (auch mit F7).");
  EXPECT_FALSE(row.restart || row.immediate || row.key || row.buttons);

  row.action();
  EXPECT_TRUE(IsMenuOpen());
  // Returns true because there was an open menu to close.
  EXPECT_TRUE(CloseOpenMenu()) << "the settings menu closes the list as it opens";
  EXPECT_FALSE(IsMenuOpen());
  Turn();

  row.action();
  ASSERT_TRUE(IsMenuOpen());
  // Stopped while open, as at the end of the program: the menu state must be released even though
  // no frame follows before the check.
  StopAchievementsUi();
  EXPECT_FALSE(IsMenuOpen()) << "the stop gives the input back";
  Turn();
  EXPECT_EQ(List(), "");
}

TEST_F(AchievementsUiTest, TheToastGrowsFromACircleAndNeverPassesNineTenths) {
  std::unique_ptr<rex::ui::AchievementNotificationDialog> toast =
      CreateAchievementToast(&drawer_, &immediate_, &runtime_);
  ASSERT_TRUE(toast);
  EXPECT_FALSE(drawer_.HasDialog(toast.get())) << "hidden until an unlock";
  // Without a runtime or a drawer no toast is made, and the caller gets null.
  EXPECT_FALSE(CreateAchievementToast(&drawer_, &immediate_, nullptr));
  EXPECT_FALSE(CreateAchievementToast(nullptr, &immediate_, &runtime_));

  // 300 wide letters fit on no line of a 1280-pixel screen, so the label has to be cut.
  toast->Enqueue({{9, std::string(300, 'W'), "", "", 0, 100}, 1});
  // Queueing alone does not show the toast; whoever queues also adds the dialog, which the SDK's
  // routing does in the next test.
  drawer_.AddDialog(toast.get());
  Turn();
  // The size is given for a height of 1080 and scaled to 720: 84 * 720 / 1080 = 56 pixels.
  const float diameter = 84.0f * 720 / 1080;
  Bounds bounds = DrawnBounds(drawer_, "##achievement_toast");
  EXPECT_NEAR(bounds.max_x - bounds.min_x, diameter, 3) << "a circle at first (and its fringe)";
  EXPECT_EQ(bounds.max_alpha, 0) << "fading in";
  EXPECT_EQ(Toast(), "G") << "the icon's stand-in; no text until it has grown";

  Advance(1000);
  Turn();
  bounds = DrawnBounds(drawer_, "##achievement_toast");
  // Nine tenths of 1280, centred, is 64 to 1216. The 2 pixels of slack are for the smoothed edge.
  EXPECT_GE(bounds.min_x, 0.05f * 1280 - 2);
  EXPECT_LE(bounds.max_x, 0.95f * 1280 + 2);
  EXPECT_GT(bounds.max_alpha, 0xe0);
  EXPECT_TRUE(Contains(Toast(), "GAchievementunlocked100G-WWW")) << Toast();
}

// The simulated title unlocks Portal Keeper and Kept for Later in one frame;
// the SDK's routing queues both, and they show one after the other.
TEST_F(AchievementsUiTest, TwoUnlocksOfOneTitleFrameShowOneToastEachInOrder) {
  dawn::test::TempDir game;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(game.path(), error)) << error;
  // These flags script the simulated title. They are process-wide, so they are put back as soon as
  // its main thread has ended.
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_scene", "play"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_frames", "125"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_unlock_together", "3,2"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("title_paced", "false"));
  rex::Runtime title(game.path(), dawn::title::TitleImageInfo());
  ASSERT_TRUE(title.Setup(nullptr, nullptr));
  ASSERT_TRUE(title.LoadXexImage("game:\\default.xex"));
  std::unique_ptr<rex::ui::AchievementNotificationDialog> toast =
      CreateAchievementToast(&drawer_, &immediate_, &title);
  // Connected before the launch, or the unlocks made during the run would find no listener.
  rex::ui::RouteAchievementNotifications(*title.kernel_state()->achievement_manager(), *toast,
                                         context_);
  ASSERT_TRUE(title.LaunchModule());
  // No message loop is running here, so what the title's thread posted stays queued until the Turn
  // below.
  title.WaitForMainThread();
  rex::cvar::SetFlagByName("title_scene", "boot");
  rex::cvar::SetFlagByName("title_frames", "0");
  rex::cvar::SetFlagByName("title_unlock_together", "");
  rex::cvar::SetFlagByName("title_paced", "true");
  EXPECT_TRUE(log_.Has("Achievements: unlocked 3 \"Portal Keeper\""));

  Turn();
  EXPECT_TRUE(drawer_.HasDialog(toast.get())) << "the posted task showed it";
  Advance(1000);
  Turn();
  EXPECT_EQ(Toast(), "GAchievementunlocked50G-PortalKeeper")
      << "the icon's stand-in, then the texts";
  // 1000 + 4301 makes 5301 ms since the toast's first frame, enough to end it. The second one's
  // time starts in this frame, so the same two steps end it too.
  Advance(4301);
  Turn();
  EXPECT_EQ(Toast(), "G") << "the second starts, a circle, as the first is dropped";
  Advance(1000);
  Turn();
  EXPECT_EQ(Toast(), "GAchievementunlocked15G-KeptforLater");
  Advance(4301);
  Turn();
  EXPECT_FALSE(drawer_.HasDialog(toast.get())) << "nothing left: hidden";
}

struct Rgb {
  int r, g, b;
};

// Four bytes a pixel, with stride as the row length in bytes; the fourth byte is left out. The
// point must lie inside the image.
Rgb PixelAt(const rex::ui::RawImage& image, int x, int y) {
  const std::size_t at =
      static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
  return {image.data[at], image.data[at + 1], image.data[at + 2]};
}

// Leaves room for blending and smoothed edges: a wanted 0xf4, which is 244, accepts 229 to 255.
bool Near(Rgb pixel, int r, int g, int b) {
  return std::abs(pixel.r - r) < 16 && std::abs(pixel.g - g) < 16 && std::abs(pixel.b - b) < 16;
}

// Whether some pixel of the rectangle has about that colour.
bool Shows(const rex::ui::RawImage& image, int x0, int y0, int x1, int y1, int r, int g, int b) {
  // The right and bottom edges are not included.
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (Near(PixelAt(image, x, y), r, g, b)) {
        return true;
      }
    }
  }
  return false;
}

// The list and a toast painted in a headless window over the title's own
// achievements and pictures, kept as screenshots in both languages.
class AchievementsUiPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // Built in order of need: the presenter draws to the window, the immediate drawer uses the
    // presenter's renderer, and the ImGui drawer takes all three. A failed assert stops the setup
    // before a null pointer is used.
    window_ = rex::ui::Window::Create(context_, "achievements", 1280, 720);
    ASSERT_TRUE(window_);
    presenter_ = rex::ui::Presenter::Create(*window_);
    ASSERT_TRUE(presenter_);
    immediate_ = std::make_unique<rex::ui::ImmediateDrawer>(presenter_->renderer());
    drawer_ =
        std::make_unique<rex::ui::ImGuiDrawer>(window_.get(), presenter_.get(), immediate_.get());
    ASSERT_TRUE(runtime_.Setup(nullptr, nullptr));
    dawn::title::PublishTitleData(*runtime_.kernel_state());
    manager_ = runtime_.kernel_state()->achievement_manager();
    dawn::title::LoadTitleAchievements(*manager_);
    // One unlock gives the list an unlocked row, which is sorted to the top.
    manager_->UnlockAchievement(dawn::title::kAchievementFirstFigure);
    SetAchievementsUiClock([this] { return now_; });
    InitAchievementsUi(drawer_.get(), immediate_.get(), &context_, &runtime_,
                       [this] { return manager_; });
  }
  // Runs before the members are destroyed, so the module lets go of the drawers and the runtime
  // first.
  void TearDown() override {
    StopAchievementsUi();
    InitAchievementsUi(nullptr, nullptr, nullptr, nullptr, {});
    SetAchievementsUiClock({});
    rex::cvar::SetFlagByName("user_language", "1");
    dawn::test::ResetMenuInput();
  }

  rex::ui::RawImage Paint() {
    // The same order as Turn in the fixture above, with window events and real painting added. The
    // capture reads the frame just painted, and a failed one is recorded as a test failure.
    context_.ExecutePendingFunctions();
    window_->ProcessEvents();
    drawer_->BuildFrame();
    presenter_->Paint([this] { drawer_->RenderFrame(); });
    context_.ExecuteDeferredFunctions();
    rex::ui::RawImage image;
    EXPECT_TRUE(presenter_->CaptureFrameRgba(image));
    return image;
  }

  std::int64_t now_ = 1000 * kMs;
  rex::ui::WindowedAppContext context_;
  // Members are destroyed in reverse, so the drawers go before the presenter and the presenter
  // before its window.
  std::unique_ptr<rex::ui::Window> window_;
  std::unique_ptr<rex::ui::Presenter> presenter_;
  std::unique_ptr<rex::ui::ImmediateDrawer> immediate_;
  std::unique_ptr<rex::ui::ImGuiDrawer> drawer_;
  rex::Runtime runtime_{{}, dawn::title::TitleImageInfo()};
  rex::system::AchievementManager* manager_ = nullptr;
};

TEST_F(AchievementsUiPictures, TheListInBothLanguages) {
  for (const char* language : {"1", "3"}) {
    rex::cvar::SetFlagByName("user_language", language);
    ToggleAchievementsMenu();
    // The first frame starts the fade, so the clock can only be moved on after it.
    Paint();
    now_ += 200 * kMs;  // faded in
    const rex::ui::RawImage image = Paint();
    dawn::test::SaveScreenshot("achievements_ui_tests",
                               std::string("list-") + (language[0] == '3' ? "de" : "en"), image);
    EXPECT_TRUE(Shows(image, 168, 380, 180, 420, 0xf4, 0xc4, 0x54)) << "the panel's gold rim";
    EXPECT_TRUE(Shows(image, 205, 135, 255, 180, 0xe6, 0xb4, 0x28))
        << "the first row's icon: the title's gold picture";
    ToggleAchievementsMenu();
    // Removes the closed list so that the next language opens a new one.
    Paint();
  }
}

TEST_F(AchievementsUiPictures, AToastInBothLanguages) {
  std::unique_ptr<rex::ui::AchievementNotificationDialog> toast =
      CreateAchievementToast(drawer_.get(), immediate_.get(), &runtime_);
  ASSERT_TRUE(toast);
  for (const char* language : {"1", "3"}) {
    rex::cvar::SetFlagByName("user_language", language);
    // The event is made by hand from the first listed achievement, so both languages show the same
    // toast without a second unlock.
    toast->Enqueue({manager_->ListAchievements()[0], 1});
    drawer_->AddDialog(toast.get());
    Paint();
    now_ += 1000 * kMs;
    const rex::ui::RawImage image = Paint();
    dawn::test::SaveScreenshot("achievements_ui_tests",
                               std::string("toast-") + (language[0] == '3' ? "de" : "en"), image);
    EXPECT_TRUE(Shows(image, 300, 590, 980, 650, 0x78, 0xc8, 0x5a)) << "the green ring";
    // 6000 ms after its first frame the toast is over; this last paint drops it, so the next pass
    // starts with an empty queue.
    now_ += 5000 * kMs;
    Paint();
  }
}

}  // namespace
}  // namespace brightkins
