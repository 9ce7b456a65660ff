/*
 * Shows the achievement list as a full-screen dialog and keeps the state, the clock and the window
 * helper that the other achievement files reach through achievements_ui. A toggle copies the
 * manager's achievements into a sorted list, takes the menu input and stores the list in OpenList.
 * Each frame then gathers pad and keyboard input into one set of actions, moves the selection and
 * draws the rows around it. Closing gives the input back at once, but the object lives on until a
 * deferred UI-thread call, because the close can come from its own OnDraw. InitAchievementsUi has
 * to run before a toggle can open anything.
 */
#include "portal_rex/achievements/achievements_ui.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "portal_rex/achievements/achievements_state.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "rex/clock.h"
#include "rex/logging.h"
#include "rex/ui/achievement_icon_cache.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

using achievements_ui::BeginFullScreenWindow;
using achievements_ui::kFadeSeconds;
using achievements_ui::ModuleState;
using achievements_ui::Nanoseconds;
using achievements_ui::Now;
using achievements_ui::SecondsBetween;
using achievements_ui::State;

// In nanoseconds, the unit of Now, because Fires compares them with that clock: 380 ms and 90 ms.
constexpr RepeatDelays kRepeat{380'000'000, 90'000'000};
// Share of the full stick travel: a thumb_ly of 20000 is 0.61 and counts as up, 15000 is 0.46 and
// does not.
constexpr float kStickThreshold = 0.55f;

// Pad buttons the list reads.
constexpr std::uint16_t kPadUp = 0x0001;
constexpr std::uint16_t kPadDown = 0x0002;
constexpr std::uint16_t kPadStart = 0x0010;
constexpr std::uint16_t kPadBack = 0x0020;
constexpr std::uint16_t kPadLb = 0x0100;
constexpr std::uint16_t kPadRb = 0x0200;
constexpr std::uint16_t kPadB = 0x2000;

// FILETIME of 1970-01-01, in seconds.
constexpr std::uint64_t kUnixEpochSeconds = 11'644'473'600ull;

// Empty unless a test set a clock. A function-local static, so it exists before its first use
// whatever the order of static initialisation.
std::function<Nanoseconds()>& ClockOverride() {
  static std::function<Nanoseconds()> clock;
  return clock;
}

// The right edge of text drawn from its left.
float LeftOfRightAligned(float right, ImFont* font, float size, std::string_view text) {
  // With a right edge of 1000 and a text 120 wide this gives 880, the x to draw from so that the
  // text ends at 1000.
  return right - TextSize(font, size, text).x;
}

class AchievementsMenu;

// The open list, if any; UI thread.
std::unique_ptr<AchievementsMenu>& OpenList() {
  static std::unique_ptr<AchievementsMenu> list;
  return list;
}

// ---- The list ----

struct AchievementRow {
  rex::system::AchievementInfo achievement;
  bool unlocked = false;
  std::uint64_t unlock_time = 0;  // FILETIME; 0: none
};

// Kept per device, so that a button held on one pad neither hides a press on another nor disturbs
// its repeat timing.
struct PadRepeatState {
  std::uint16_t previous_buttons = 0;
  DirectionRepeat up;
  DirectionRepeat down;
};

// FNV-1a over the eight bytes of the id, lowest byte first, so that ids differing in a single byte
// still spread over the buckets.
struct DeviceIdHash {
  std::size_t operator()(rex::input::DeviceId id) const {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (static_cast<std::uint64_t>(id) >> (8 * byte)) & 0xff;
      hash *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
  }
};

struct MenuActions {
  bool previous = false;
  bool next = false;
  bool page_up = false;
  bool page_down = false;
  bool close = false;

  bool Any() const { return previous || next || page_up || page_down || close; }
  void Join(const MenuActions& other) {
    previous |= other.previous;
    next |= other.next;
    page_up |= other.page_up;
    page_down |= other.page_down;
    close |= other.close;
  }
};

// Turns one pad's state into actions and remembers its buttons for the next call. It has to run
// once per frame for a connected pad, even when the result is thrown away: a skipped frame would
// leave previous_buttons stale and make an old press look new. Up and down repeat while held;
// closing and paging fire once per press.
MenuActions PadActions(const rex::input::Gamepad& pad, PadRepeatState& state, Nanoseconds now) {
  const float stick_y = static_cast<float>(pad.thumb_ly) / 32767;
  const bool up = (pad.buttons & kPadUp) != 0 || stick_y > kStickThreshold;
  const bool down = (pad.buttons & kPadDown) != 0 || stick_y < -kStickThreshold;
  MenuActions actions;
  actions.previous = state.up.Fires(up, now, kRepeat);
  actions.next = state.down.Fires(down, now, kRepeat);
  // Buttons down now that were up last time: with 0x2000 before and 0x2100 now, only 0x0100 is
  // new, so the pad pages up and does not close.
  const std::uint16_t newly = pad.buttons & ~state.previous_buttons;
  actions.close = (newly & (kPadB | kPadBack | kPadStart)) != 0;
  actions.page_up = (newly & kPadLb) != 0;
  actions.page_down = (newly & kPadRb) != 0;
  state.previous_buttons = pad.buttons;
  return actions;
}

MenuActions KeyboardActions(const ImGuiIO& io) {
  MenuActions actions;
  // The last argument is ImGui's repeat flag. Scrolling keys repeat while held; Escape and Enter
  // do not, so holding one closes just once.
  actions.previous = io.MouseWheel > 0 || ImGuiCompat::IsKeyPressed(ImGuiNamedKey_UpArrow, true);
  actions.next = io.MouseWheel < 0 || ImGuiCompat::IsKeyPressed(ImGuiNamedKey_DownArrow, true);
  actions.page_up = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_PageUp, true);
  actions.page_down = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_PageDown, true);
  actions.close = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_Escape, false) ||
                  ImGuiCompat::IsKeyPressed(ImGuiNamedKey_Enter, false);
  return actions;
}

// Unlocked before locked, newer unlocks first; ties keep the title's order.
bool ShowsBefore(const AchievementRow& a, const AchievementRow& b) {
  if (a.unlocked != b.unlocked) {
    return a.unlocked;
  }
  // False for two locked rows and for equal times, which the sort needs to treat them as ties. An
  // unlocked row without a time (0) comes after the dated ones.
  return a.unlocked && a.unlock_time > b.unlock_time;
}

// Copies what the list shows out of the manager. The rows are not refreshed later, so an unlock
// that happens while the list is open appears the next time it is opened.
std::vector<AchievementRow> BuildRows(rex::system::AchievementManager& manager) {
  std::vector<AchievementRow> rows;
  for (rex::system::AchievementInfo& achievement : manager.ListAchievements()) {
    // Read before the move below, so that the two lookups do not depend on a moved-from object.
    const std::uint32_t id = achievement.id;
    rows.push_back({std::move(achievement), manager.IsUnlocked(id), manager.GetUnlockTime(id)});
  }
  std::stable_sort(rows.begin(), rows.end(), ShowsBefore);
  return rows;
}

// The unlock day in local time, as the language writes dates; empty without one.
std::string UnlockDate(std::uint64_t file_time) {
  if (file_time == 0) {
    return {};
  }
  // A FILETIME counts 100 ns steps from 1601, so dividing by 10,000,000 gives seconds.
  // 133,500,000,000,000,000 becomes 13,350,000,000, less 11,644,473,600 is 1,705,526,400: 17
  // January 2024 in UTC. The cast comes before the subtraction so that a time before 1970 goes
  // negative instead of wrapping around.
  const std::time_t seconds = static_cast<std::time_t>(file_time / 10'000'000) -
                              static_cast<std::time_t>(kUnixEpochSeconds);
  std::tm local{};
#ifdef _WIN32
  // The Windows call takes the result first and returns an error code; the POSIX one below takes
  // it second and returns null on failure. Either failure leaves the date blank.
  if (localtime_s(&local, &seconds) != 0) {
    return {};
  }
#else
  if (localtime_r(&seconds, &local) == nullptr) {
    return {};
  }
#endif
  char text[32];
  if (IsGerman()) {
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    std::snprintf(text, sizeof(text), "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
  } else {
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
  }
  return text;
}

struct ListArea {
  float left;
  float right;
  float top;
  float bottom;
};

// One opened list: the copied rows, the selection and the scroll position over them.
// OpenAchievementsMenu takes the menu input for it; this class gives the input back exactly once,
// in Close or else in the destructor.
class AchievementsMenu final : public rex::ui::ImGuiDialog {
 public:
  // The manager is used only while the rows are built and is not kept. Members initialise in
  // declaration order, so opened_at_ reads the clock after the rows are ready and a slow build
  // does not eat into the fade.
  AchievementsMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                   rex::Runtime* runtime, rex::system::AchievementManager& manager,
                   std::function<void()> on_closed)
      : ImGuiDialog(drawer),
        icons_(immediate_drawer, runtime),
        on_closed_(std::move(on_closed)),
        rows_(BuildRows(manager)),
        opened_at_(Now()) {}

  // Covers a list destroyed while still open, as StopAchievementsUi does. A closed list must not
  // release the input again, since another menu may hold it by then.
  ~AchievementsMenu() override {
    if (!closed_) {
      SetMenuOpen(false);
    }
  }

  std::size_t UnlockedCount() const {
    return static_cast<std::size_t>(std::count_if(
        rows_.begin(), rows_.end(), [](const AchievementRow& row) { return row.unlocked; }));
  }
  std::size_t RowCount() const { return rows_.size(); }
  bool closed() const { return closed_; }

  // Safe to call twice. closed_ is set first, so a call that comes back in through SetMenuOpen or
  // on_closed_ returns at once. The object itself stays alive here; on_closed_ only schedules its
  // destruction.
  void Close() {
    if (closed_) {
      return;
    }
    closed_ = true;
    SetMenuOpen(false);
    REXLOG_INFO("core", "Achievements: list closed");
    if (on_closed_) {
      on_closed_();
    }
  }

  void OnDraw(ImGuiIO& io) override {
    // A closed list can still be asked to draw until the deferred call destroys it.
    if (closed_) {
      return;
    }
    // The layout is written for a display 1080 high: a height of 2160 gives a scale of 2.
    SetUiScale(io.DisplaySize.y / 1080);
    const MenuActions actions = ReadInput(io);
    Apply(actions);
    if (actions.close) {
      Close();
    }
    // Checked again because the frame that closes the list must not draw it.
    if (closed_) {
      return;
    }
    Draw(io);
  }

 private:
  // Merges the input of the connected controllers, the keyboard and the mouse wheel. Until
  // release_wait_ lets input through, nothing is returned, so the press that opened the list
  // cannot also act inside it.
  MenuActions ReadInput(const ImGuiIO& io) {
    const Nanoseconds now = Now();
    MenuActions actions;
    // Stays true when no controller can be read, so a player with only a keyboard is not held up
    // by the wait.
    bool all_released = true;
    for (const InputDeviceInfo& device : ListInputDevices()) {
      if (!device.controller) {
        continue;
      }
      const std::optional<rex::input::Gamepad> pad = ReadDeviceState(device.id);
      if (!pad) {
        continue;
      }
      all_released = all_released && PadIsReleased(*pad);
      // Runs during the wait too, so that a button still held when the wait ends is already in
      // previous_buttons and does not count as new.
      const MenuActions fired = PadActions(*pad, pad_repeat_[device.id], now);
      if (!release_wait_.waiting() && fired.Any()) {
        // Reached only by a pad that caused an action, so an idle one leaves the key labels alone.
        SetKeyLabelsShown(device.keyboard, false);
        actions.Join(fired);
      }
    }
    if (!release_wait_.TakesInput(all_released)) {
      return {};
    }
    actions.Join(KeyboardActions(io));
    return actions;
  }

  // Keeps selected_ within 0 and n - 1. With 50 rows, 6 visible and row 47 selected, a page down
  // would reach 53 and stops at 49.
  void Apply(const MenuActions& actions) {
    const int n = static_cast<int>(rows_.size());
    // Without rows the upper limit would be -1 and selected_ would leave its range.
    if (n == 0) {
      return;
    }
    if (actions.previous) {
      selected_ = std::max(selected_ - 1, 0);
    }
    if (actions.next) {
      selected_ = std::min(selected_ + 1, n - 1);
    }
    if (actions.page_up) {
      selected_ = std::max(selected_ - visible_rows_, 0);
    }
    if (actions.page_down) {
      selected_ = std::min(selected_ + visible_rows_, n - 1);
    }
  }

  void Draw(const ImGuiIO& io) {
    // Asked for once, on the first drawn frame, and before Begin, because ImGui applies it to the
    // next window that begins.
    if (focus_pending_) {
      ImGui::SetNextWindowFocus();
      focus_pending_ = false;
    }
    BeginFullScreenWindow("##achievements_menu", io, ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Marks where this frame's drawing starts, so that the fade at the end covers everything added
    // after it.
    const int first_vertex = list->VtxBuffer.Size;
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    const bool german = IsGerman();

    list->AddRectFilled(ImVec2(0, 0), io.DisplaySize, 0x781e0a06);
    // On 1920 x 1080 the limit of 1400 applies and the panel runs from x 260 to 1660; on a display
    // 1280 wide and equally high, 84 percent gives 1075.
    const float panel_width = std::min(Scaled(1400), 0.84f * width);
    const float x0 = (width - panel_width) / 2;
    const float x1 = (width + panel_width) / 2;
    const float y0 = 0.08f * height;
    const float y1 = 0.92f * height;
    DrawPanel(list, ImVec2(x0, y0), ImVec2(x1, y1));
    DrawOutlinedText(list, TitleFont(), Scaled(46), ImVec2(x0 + Scaled(38), y0 + Scaled(20)),
                     kGoldText, german ? "ERFOLGE" : "ACHIEVEMENTS", Scaled(2.5f));
    DrawSummary(list, x1 - Scaled(38), y0 + Scaled(34), german);

    const ListArea area{x0 + Scaled(38), x1 - Scaled(38), y0 + Scaled(100), y1 - Scaled(86)};
    if (rows_.empty()) {
      DrawMenuText(list, BodyFont(), Scaled(24), ImVec2(area.left, area.top), kBodyText,
                   german ? "Dieses Spiel hat keine Erfolge." : "This game lists no achievements.");
    } else {
      DrawRows(list, area);
    }
    DrawHints(list, area.left, y1 - Scaled(54), german);
    // Opacity grows with the time since opening: 0.075 s gives 0.5, and from 0.15 s on it stays 1.
    // It must follow the last draw call, or later shapes would appear at full strength.
    FadeVertices(list, first_vertex,
                 std::clamp(SecondsBetween(opened_at_, Now()) / kFadeSeconds, 0.0f, 1.0f));
    ImGui::End();
  }

  void DrawSummary(ImDrawList* list, float right, float top, bool german) const {
    std::uint32_t unlocked_score = 0;
    std::uint32_t all_score = 0;
    for (const AchievementRow& row : rows_) {
      all_score += row.achievement.gamerscore;
      if (row.unlocked) {
        unlocked_score += row.achievement.gamerscore;
      }
    }
    char summary[96];
    // Both formats take the same four arguments in the same order; a translation has to keep that.
    std::snprintf(summary, sizeof(summary),
                  german ? "%zu von %zu  -  %uG von %uG" : "%zu of %zu  -  %uG of %uG",
                  UnlockedCount(), rows_.size(), unlocked_score, all_score);
    DrawMenuText(list, BodyFont(), Scaled(24),
                 ImVec2(LeftOfRightAligned(right, BodyFont(), Scaled(24), summary), top),
                 0xffffffff, summary);
  }

  void DrawRows(ImDrawList* list, const ListArea& area) {
    const int n = static_cast<int>(rows_.size());
    const float row_height = Scaled(96);
    const float gap = Scaled(10);
    // The gap is added once because the last row needs none below it. At 1920 x 1080 the area is
    // 721 high: (721 + 10) / 106 gives 6 rows. At least 1 keeps paging moving on a tiny display.
    visible_rows_ =
        std::max(static_cast<int>((area.bottom - area.top + gap) / (row_height + gap)), 1);
    // Scrolls just far enough to show the selection: with rows 0 to 5 visible, selecting row 6
    // makes row 1 the first.
    if (selected_ < first_visible_) {
      first_visible_ = selected_;
    } else if (selected_ >= first_visible_ + visible_rows_) {
      first_visible_ = selected_ - visible_rows_ + 1;
    }
    // Avoids blank space after the last row when a resize makes more rows fit. The inner max keeps
    // the upper limit from dropping below 0, which clamp does not allow.
    first_visible_ = std::clamp(first_visible_, 0, std::max(0, n - visible_rows_));
    for (int i = first_visible_; i < n && i < first_visible_ + visible_rows_; ++i) {
      DrawRow(list, area, i,
              area.top + static_cast<float>(i - first_visible_) * (row_height + gap));
    }
    if (visible_rows_ < n) {
      DrawScrollBar(list, area, n);
    }
  }

  void DrawRow(ImDrawList* list, const ListArea& area, int index, float y) {
    const AchievementRow& row = rows_[static_cast<std::size_t>(index)];
    const bool unlocked = row.unlocked;
    // Leaves 14 units on the right for the scroll bar, which is 6 wide.
    const float row_right = area.right - Scaled(14);
    const ImVec2 row_min(area.left, y);
    const ImVec2 row_max(row_right, y + Scaled(96));
    FillGradientRect(list, row_min, row_max, unlocked ? 0xeb804234 : 0xe13e221e,
                     unlocked ? 0xeb5e2c22 : 0xe12e1816, Scaled(16), 0);
    if (index == selected_) {
      list->AddRect(row_min, row_max, kGoldText, Scaled(16), 0, Scaled(3));
    } else {
      list->AddRect(row_min, row_max, 0x1effffff, Scaled(16), 0, Scaled(1.5f));
    }
    const float side = Scaled(96) - Scaled(20);
    const ImVec2 box_min(area.left + Scaled(10), y + Scaled(10));
    const ImVec2 box_max(box_min.x + side, box_min.y + side);
    list->AddRectFilled(box_min, box_max, 0xff180c0a, Scaled(10));
    // Without an icon the dark box drawn above stays as the placeholder.
    if (rex::ui::ImmediateTexture* icon = icons_.GetIcon(row.achievement)) {
      ImGuiCompat::AddImageRounded(list, icon, box_min, box_max, ImVec2(0, 0), ImVec2(1, 1),
                                   unlocked ? 0xffffffff : 0x967d6e6e, Scaled(10));
    }
    const float tx = box_max.x + Scaled(18);
    // Keeps the text clear of the score column: the text starts 104 units into the area and ends
    // 136 short of its right edge.
    const float wrap = (area.right - area.left) - Scaled(240);
    DrawMenuText(list, BodyFont(), Scaled(24), ImVec2(tx, y + Scaled(12)),
                 unlocked ? 0xffffffff : kBodyText, row.achievement.label, wrap);
    // A locked achievement shows its locked text, or the normal description when it has none.
    const std::string& description = unlocked || row.achievement.locked_description.empty()
                                         ? row.achievement.description
                                         : row.achievement.locked_description;
    // The description wraps to as many lines as it needs; the clip cuts those that would run out
    // of the row.
    list->PushClipRect(ImVec2(tx, y), ImVec2(tx + wrap, y + Scaled(96) - Scaled(6)), true);
    DrawMenuText(list, BodyFont(), Scaled(18), ImVec2(tx, y + Scaled(44)),
                 unlocked ? 0xffdec2b9 : 0xaadec2b9, description, wrap);
    list->PopClipRect();

    char score[16];
    std::snprintf(score, sizeof(score), "%uG", row.achievement.gamerscore);
    const float text_right = row_right - Scaled(20);
    DrawMenuText(
        list, TitleFont(), Scaled(28),
        ImVec2(LeftOfRightAligned(text_right, TitleFont(), Scaled(28), score), y + Scaled(14)),
        unlocked ? kGoldText : 0xffb49c96, score);
    // An unlocked row without a time shows nothing here.
    const std::string status =
        unlocked ? UnlockDate(row.unlock_time) : (IsGerman() ? "Gesperrt" : "Locked");
    DrawMenuText(
        list, BodyFont(), Scaled(17),
        ImVec2(LeftOfRightAligned(text_right, BodyFont(), Scaled(17), status), y + Scaled(58)),
        kBodyText, status);
  }

  void DrawScrollBar(ImDrawList* list, const ListArea& area, int n) const {
    const float track = area.bottom - area.top;
    list->AddRectFilled(ImVec2(area.right - Scaled(6), area.top), ImVec2(area.right, area.bottom),
                        0x14ffffff, Scaled(3));
    // The thumb takes the visible share of the track, but at least 40 units so that it stays easy
    // to see.
    const float thumb =
        std::max(static_cast<float>(visible_rows_) * track / static_cast<float>(n), Scaled(40));
    // Spreads the scroll range over the track left free by the thumb: at the last position the
    // fraction is 1 and the thumb touches the bottom. DrawRows calls this only when n exceeds
    // visible_rows_, so the divisor is at least 1.
    const float thumb_top = area.top + static_cast<float>(first_visible_) * (track - thumb) /
                                           static_cast<float>(n - visible_rows_);
    list->AddRectFilled(ImVec2(area.right - Scaled(6), thumb_top),
                        ImVec2(area.right, thumb_top + thumb), kGoldText, Scaled(3));
  }

  static void DrawHints(ImDrawList* list, float x, float y, bool german) {
    x += DrawButtonHint(list, ImVec2(x, y), german ? "Hoch / Runter" : "Up / Down", 0xff78564e,
                        german ? "Blättern" : "Scroll", false, "");
    x += DrawButtonHint(list, ImVec2(x, y), "LB / RB", 0xff78564e, german ? "Seite" : "Page", false,
                        "PgUp / PgDn");
    DrawButtonHint(list, ImVec2(x, y), "B", 0xff2b49e8, german ? "Schließen" : "Close", true,
                   "Esc");
  }

  rex::ui::AchievementIconCache icons_;
  std::function<void()> on_closed_;
  std::vector<AchievementRow> rows_;
  int selected_ = 0;
  int first_visible_ = 0;
  // Written by DrawRows and read by Apply, so paging uses the row count of the previous frame.
  int visible_rows_ = 1;
  bool closed_ = false;
  bool focus_pending_ = true;
  ReleaseWait release_wait_{ReleaseFrame::kHeldBack};
  Nanoseconds opened_at_;
  std::unordered_map<rex::input::DeviceId, PadRepeatState, DeviceIdHash> pad_repeat_;
};

// Destroys the closed list once the frame is over (a list opened since, after
// a stop, is left alone).
void DestroyClosedListLater() {
  rex::ui::WindowedAppContext* app_context = State().app_context;
  if (app_context == nullptr) {
    return;
  }
  // Looks the list up again when it runs instead of capturing it, since a stop may have destroyed
  // it by then.
  app_context->CallInUIThreadDeferred([] {
    std::unique_ptr<AchievementsMenu>& list = OpenList();
    if (list && list->closed()) {
      list.reset();
    }
  });
}

// Does nothing when a pointer is missing, another menu is open or the manager is not there yet.
// The manager is asked for on each opening because it can appear after InitAchievementsUi.
void OpenAchievementsMenu() {
  ModuleState& state = State();
  if (state.drawer == nullptr || state.immediate_drawer == nullptr || state.runtime == nullptr ||
      !state.manager || IsMenuOpen()) {
    return;
  }
  rex::system::AchievementManager* manager = state.manager();
  if (manager == nullptr) {
    return;
  }
  auto list = std::make_unique<AchievementsMenu>(state.drawer, state.immediate_drawer,
                                                 state.runtime, *manager, DestroyClosedListLater);
  SetMenuOpen(true);
  // Stays valid after the move below, which hands over ownership but does not move the object.
  AchievementsMenu* opened = list.get();
  SetMenuCloseHandler([opened] { opened->Close(); });
  REXLOG_INFO("core", "Achievements: list opened ({} of {} unlocked)", opened->UnlockedCount(),
              opened->RowCount());
  OpenList() = std::move(list);
}

}  // namespace

namespace achievements_ui {

// Created on first use, which C++ makes safe even when two threads come here at once.
ModuleState& State() {
  static ModuleState state;
  return state;
}

Nanoseconds Now() {
  // Checked on each call, so a clock set or cleared takes effect at once.
  if (ClockOverride()) {
    return ClockOverride()();
  }
  return rex::clock::NowNs();
}

float SecondsBetween(Nanoseconds from, Nanoseconds to) {
  // Subtracts as integers first; a float could not tell two large timestamps a few milliseconds
  // apart. 5,000,000,000 to 5,150,000,000 gives 0.15.
  return static_cast<float>(to - from) / 1e9f;
}

// Both window kinds cover the display and take neither focus nor navigation.
constexpr ImGuiWindowFlags kOverlayFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// The caller must end the window with ImGui::End, whatever Begin returned. Position and size are
// set each frame, so the window follows a resized display.
void BeginFullScreenWindow(const char* name, const ImGuiIO& io, ImGuiWindowFlags flags) {
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin(name, nullptr, kOverlayFlags | flags);
}

}  // namespace achievements_ui

void InitAchievementsUi(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                        rex::ui::WindowedAppContext* app_context, rex::Runtime* runtime,
                        AchievementManagerGetter manager) {
  ModuleState& state = State();
  std::lock_guard lock(state.export_mutex);
  state.drawer = drawer;
  state.immediate_drawer = immediate_drawer;
  state.app_context = app_context;
  state.runtime = runtime;
  state.manager = std::move(manager);
  // Set last and under the lock, so an export that sees the module ready also sees the stored
  // pointers.
  state.ready.store(true);
}

void ToggleAchievementsMenu() {
  // A list that is closed but not yet destroyed also ends up here; Close returns at once and no
  // new list opens until the deferred call has run.
  if (AchievementsMenu* list = OpenList().get()) {
    list->Close();
    return;
  }
  OpenAchievementsMenu();
}

void StopAchievementsUi() {
  ModuleState& state = State();
  {
    // Taking the lock waits for an export that is using the manager or the runtime. It is released
    // before the list is destroyed, which needs no lock.
    std::lock_guard lock(state.export_mutex);
    state.stop.store(true);
  }
  // Empties OpenList before the destructor runs, so code reached from there finds no list.
  std::unique_ptr<AchievementsMenu> list = std::move(OpenList());
  list.reset();
}

void ResetAchievementsUi() {
  StopAchievementsUi();
  ModuleState& state = State();
  // Taken only after StopAchievementsUi has let go of it, since a std::mutex cannot be locked
  // twice by one thread. A clock set for tests is kept.
  std::lock_guard lock(state.export_mutex);
  state.manager = nullptr;
  state.drawer = nullptr;
  state.immediate_drawer = nullptr;
  state.app_context = nullptr;
  state.runtime = nullptr;
  state.ready.store(false);
  state.stop.store(false);
}

Setting AchievementsSetting() {
  Setting row;
  row.en = "Achievements";
  row.de = "Erfolge";
  row.help_en = "Every achievement of the game, the unlocked ones first (also with F7).";
  row.help_de = "Alle Erfolge des Spiels, die freigeschalteten zuerst (auch mit F7).";
  // The same toggle as elsewhere, so it obeys the same conditions for opening.
  row.action = ToggleAchievementsMenu;
  return row;
}

void SetAchievementsUiClock(std::function<std::int64_t()> clock) {
  ClockOverride() = std::move(clock);
}
}  // namespace brightkins
