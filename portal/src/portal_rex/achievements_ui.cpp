/*
 * Draws the unlock toast and the full-screen achievement list, and writes the launcher's copy of
 * the achievements to a folder. Toast and list are dialogs drawn on the UI thread; the toast gets
 * its entries through a queue with its own lock, the list copies its rows from the manager when it
 * opens. The export runs on a detached thread, polls until the title lists achievements, then
 * writes the pictures and after them the text file that names them. The module state joins the
 * parts: InitAchievementsUi fills it, and its mutex makes a stop wait until the export no longer
 * uses the manager or the runtime.
 */
#include "portal_rex/achievements_ui.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "portal/detached_thread.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal_rex/menu_language.h"
#include "portal_rex/menu_look.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/portal_menu_input.h"
#include "rex/clock.h"
#include "rex/kernel/xdbf.h"
#include "rex/logging.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/achievement_icon_cache.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

using Nanoseconds = std::int64_t;

// The toast's whole time on screen, growing and shrinking included: at 0.35 s each, that leaves
// 4.6 s at full width.
constexpr float kToastSeconds = 5.3f;
constexpr float kToastGrowSeconds = 0.35f;
constexpr float kFadeSeconds = 0.15f;
// In nanoseconds to match Now, which Fires receives together with them: 380 ms and 90 ms.
constexpr RepeatDelays kRepeat{380'000'000, 90'000'000};
// Measured against the full stick travel: a thumb_ly of 20000 gives 0.61 and passes, 15000 gives
// 0.46 and does not.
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

Nanoseconds Now() {
  return rex::clock::NowNs();
}

float SecondsBetween(Nanoseconds from, Nanoseconds to) {
  // The subtraction is done on integers because a float cannot hold a large timestamp to the
  // millisecond. 5,000,000,000 to 5,150,000,000 gives 0.15.
  return static_cast<float>(to - from) / 1e9f;
}

ImVec2 Add(ImVec2 a, ImVec2 b) {
  return ImVec2(a.x + b.x, a.y + b.y);
}

// The right edge of text drawn from its left.
float LeftOfRightAligned(float right, ImFont* font, float size, std::string_view text) {
  // For a right edge of 1000 and a text 120 wide the result is 880, where drawing has to begin for
  // the text to end at 1000.
  return right - TextSize(font, size, text).x;
}

class AchievementsMenu;

// Shared by the UI thread and the export thread. open_list belongs to the UI thread alone and is
// not covered by the mutex; the export reads manager and runtime only while holding export_mutex.
// ready and stop are atomic because the export's loop also checks stop without the lock.
struct ModuleState {
  std::unique_ptr<AchievementsMenu> open_list;
  AchievementManagerGetter manager;
  rex::ui::ImGuiDrawer* drawer = nullptr;
  rex::ui::ImmediateDrawer* immediate_drawer = nullptr;
  rex::ui::WindowedAppContext* app_context = nullptr;
  rex::Runtime* runtime = nullptr;
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};
  // Held by the launcher export while it reads the manager or the runtime and
  // by the stop, so the export never touches them once the stop has returned.
  std::mutex export_mutex;
};

// Created on first use; C++ guarantees that this happens once even if the UI thread and the export
// thread arrive together.
ModuleState& State() {
  static ModuleState state;
  return state;
}

// Both window kinds cover the display and take neither focus nor navigation.
constexpr ImGuiWindowFlags kOverlayFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// Each call needs an ImGui::End later, whatever Begin returned. Setting position and size on each
// frame makes the window follow a resized display.
void BeginFullScreenWindow(const char* name, const ImGuiIO& io, ImGuiWindowFlags flags) {
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin(name, nullptr, kOverlayFlags | flags);
}

// ---- The toast ----

struct ToastEntry {
  // A queued unlock. started_at means nothing until started is set, which happens on the first
  // frame the entry is shown, so time spent waiting behind other entries does not count.
  rex::system::AchievementInfo achievement;
  Nanoseconds started_at = 0;
  bool started = false;
};

// Holds the unlocks in a queue and shows the front one. Enqueue may come from another thread, so
// queue_ is touched only under mutex_; the drawing works on a copy taken out of it.
class AchievementToast final : public rex::ui::AchievementNotificationDialog {
 public:
  AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                   rex::Runtime* runtime)
      : AchievementNotificationDialog(drawer), icons_(immediate_drawer, runtime) {
    // Hidden until the SDK adds it for an unlock.
    drawer->RemoveDialog(this);
  }

  // Only stores the unlock. Its timing and drawing start in OnDraw.
  void Enqueue(const rex::system::AchievementEvent& event) override {
    std::lock_guard lock(mutex_);
    queue_.push_back({event.achievement, 0, false});
  }

  void OnDraw(ImGuiIO& io) override {
    const Nanoseconds now = Now();
    ToastEntry shown;
    float t = 0;
    // The entry is copied out and the lock released on return, so a thread calling Enqueue does
    // not wait for the drawing.
    if (!TakeShownEntry(now, shown, t)) {
      return;
    }
    SetUiScale(io.DisplaySize.y / 1080);
    Draw(io, shown.achievement, t);
  }

 private:
  // The entry to show now, started on its first frame; entries whose time is
  // up are dropped, and an empty queue hides the toast.
  bool TakeShownEntry(Nanoseconds now, ToastEntry& shown, float& t) {
    std::lock_guard lock(mutex_);
    // Several entries can pass in one call: when the front one has had its 5.3 s it is dropped,
    // and the next starts with this same frame at t = 0, so no empty frame lies between two
    // toasts.
    while (!queue_.empty()) {
      ToastEntry& entry = queue_.front();
      if (!entry.started) {
        entry.started = true;
        entry.started_at = now;
      }
      t = SecondsBetween(entry.started_at, now);
      if (t < kToastSeconds) {
        shown = entry;
        return true;
      }
      queue_.pop_front();
    }
    // Still under the lock, so an Enqueue cannot slip in between finding the queue empty and
    // hiding the toast; it waits and adds its entry after the removal.
    imgui_drawer()->RemoveDialog(this);
    return false;
  }

  // Share of the full width at time t, from 0 to 1: it grows in the first 0.35 s, holds, and
  // shrinks in the last 0.35 s.
  static float EasedWidth(float t) {
    float l = 1;
    if (t < kToastGrowSeconds) {
      l = t / kToastGrowSeconds;
    } else if (t > kToastSeconds - kToastGrowSeconds) {
      l = (kToastSeconds - t) / kToastGrowSeconds;
    }
    // Guards the curve below, which leaves the range 0 to 1 for inputs outside it.
    l = std::clamp(l, 0.0f, 1.0f);
    // Smoothstep, which starts and ends gently: at t = 0.0875 s l is 0.25 and the result 0.156, at
    // 0.175 s both are 0.5.
    return l * l * (3 - 2 * l);
  }

  // Draws one frame of the toast: a pill that opens from a circle around the icon, with two lines
  // of text once there is room. The window takes no mouse input and does not come to the front, so
  // it leaves an open menu usable.
  void Draw(const ImGuiIO& io, const rex::system::AchievementInfo& achievement, float t) {
    BeginFullScreenWindow("##achievement_toast", io,
                          ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                              ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Remembers where this frame's vertices begin, so that the fade at the end reaches all that is
    // drawn in between.
    const int first_vertex = list->VtxBuffer.Size;

    const char* heading = IsGerman() ? "Erfolg freigeschaltet" : "Achievement unlocked";
    char line[512];
    // A line longer than the buffer is cut, not overrun.
    std::snprintf(line, sizeof(line), "%uG - %s", achievement.gamerscore,
                  achievement.label.c_str());

    const float e = EasedWidth(t);
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    const float f = Scaled(84);
    // The wider of the two lines plus the circle and the margins, at most 90 percent of the
    // display. At scale 1 a text 300 wide gives 300 + 28 + 84 + 36 = 448.
    const float full_width = std::min(std::max(TextSize(BodyFont(), Scaled(26), line).x,
                                               TextSize(BodyFont(), Scaled(20), heading).x) +
                                          Scaled(28) + f + Scaled(36),
                                      0.9f * width);
    // Goes from the bare circle at e = 0 to the full width at e = 1. With f = 84 and a full width
    // of 448 the half width runs from 42 through 133 at e = 0.5 to 224.
    const float half_width = ((full_width - f) * e + f) / 2;
    const ImVec2 top_left(width / 2 - half_width, 0.82f * height);
    const ImVec2 bottom_right(width / 2 + half_width, 0.82f * height + f);
    const float r = f / 2;

    // The shadow: the same shape 5 units lower, drawn first so that the pill covers most of it.
    list->AddRectFilled(Add(top_left, ImVec2(0, Scaled(5))),
                        Add(bottom_right, ImVec2(0, Scaled(5))), 0x6e000000, r);
    FillGradientRect(list, top_left, bottom_right, 0xf046403e, 0xf51b1716, r, 0);
    list->AddRect(top_left, bottom_right, 0x3cffffff, r, 0, Scaled(1.5f));
    const ImVec2 centre = Add(top_left, ImVec2(r, r));
    list->AddCircleFilled(centre, r - Scaled(6), 0xff161212, 48);
    if (rex::ui::ImmediateTexture* icon = icons_.GetIcon(achievement)) {
      const float half = r - Scaled(12);
      ImGuiCompat::AddImageRounded(list, icon, ImVec2(centre.x - half, centre.y - half),
                                   ImVec2(centre.x + half, centre.y + half), ImVec2(0, 0),
                                   ImVec2(1, 1), 0xffffffff, half);
    } else {
      // Stands in when the icon cache returns no picture; the letter is centred by its measured
      // size.
      const ImVec2 size = TextSize(TitleFont(), Scaled(34), "G");
      DrawMenuText(list, TitleFont(), Scaled(34),
                   ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), 0xffffffff, "G");
    }
    list->AddCircle(centre, r - Scaled(6), 0xff5ac878, 48, Scaled(3));
    // The text waits until the pill is mostly open. That is true 0.21 s in, where e is 0.648, and
    // ends at the matching point of the shrinking.
    if (e > 0.6f) {
      const float x0 = top_left.x + f + Scaled(14);
      // Cuts the text at the edge of the pill while it is still moving, and also when the 90
      // percent limit made it narrower than its text.
      list->PushClipRect(ImVec2(x0, top_left.y),
                         ImVec2(bottom_right.x - Scaled(18), bottom_right.y), true);
      DrawMenuText(list, BodyFont(), Scaled(20), ImVec2(x0, top_left.y + Scaled(12)), 0xffd6ccc8,
                   heading);
      DrawMenuText(list, BodyFont(), Scaled(26), ImVec2(x0, top_left.y + Scaled(38)), 0xffffffff,
                   line);
      list->PopClipRect();
    }
    // The smaller of the time shown and the time left drives the opacity, so one formula fades
    // both ways: t = 0.075 and t = 5.225 both give 0.5.
    FadeVertices(list, first_vertex,
                 std::clamp(std::min(kToastSeconds - t, t) / kFadeSeconds, 0.0f, 1.0f));
    ImGui::End();
  }

  // Guards queue_. The icon cache is used only from Draw and needs no lock.
  std::mutex mutex_;
  std::deque<ToastEntry> queue_;
  rex::ui::AchievementIconCache icons_;
};

// ---- The list ----

struct AchievementRow {
  rex::system::AchievementInfo achievement;
  bool unlocked = false;
  std::uint64_t unlock_time = 0;  // FILETIME; 0: none
};

// One per device: the buttons of its last reading and the repeat timing of each direction, so that
// two pads do not mix up their presses.
struct PadRepeatState {
  std::uint16_t previous_buttons = 0;
  DirectionRepeat up;
  DirectionRepeat down;
};

// FNV-1a over the id's eight bytes, starting with the lowest, to spread similar ids over the map's
// buckets.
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

// What the input asked for in one frame. Join merges the devices, so the same action from two pads
// in one frame still moves a single step.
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

// Needs to be called once per frame for a connected pad, even if its actions are then dropped,
// because it also records the buttons for the next comparison. The D-pad and the stick feed the
// same repeat, so using both does not double the speed.
MenuActions PadActions(const rex::input::Gamepad& pad, PadRepeatState& state, Nanoseconds now) {
  const float stick_y = static_cast<float>(pad.thumb_ly) / 32767;
  const bool up = (pad.buttons & kPadUp) != 0 || stick_y > kStickThreshold;
  const bool down = (pad.buttons & kPadDown) != 0 || stick_y < -kStickThreshold;
  MenuActions actions;
  actions.previous = state.up.Fires(up, now, kRepeat);
  actions.next = state.down.Fires(down, now, kRepeat);
  // Keeps only bits that were clear last time: 0x2000 before and 0x2100 now leaves 0x0100, a page
  // up, while the button still held does not close the list.
  const std::uint16_t newly = pad.buttons & ~state.previous_buttons;
  actions.close = (newly & (kPadB | kPadBack | kPadStart)) != 0;
  actions.page_up = (newly & kPadLb) != 0;
  actions.page_down = (newly & kPadRb) != 0;
  state.previous_buttons = pad.buttons;
  return actions;
}

MenuActions KeyboardActions(const ImGuiIO& io) {
  MenuActions actions;
  // True asks ImGui for key repeat, which suits scrolling; closing passes false so that a held key
  // acts once.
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
  // Two locked rows and two equal times compare as false both ways, which makes them ties for the
  // stable sort. Unlocked rows without a time (0) fall behind the dated ones.
  return a.unlocked && a.unlock_time > b.unlock_time;
}

// Takes a snapshot: the returned rows do not follow later changes in the manager.
std::vector<AchievementRow> BuildRows(rex::system::AchievementManager& manager) {
  std::vector<AchievementRow> rows;
  for (rex::system::AchievementInfo& achievement : manager.ListAchievements()) {
    // Fetched before the achievement is moved into the row, so the lookups do not read a
    // moved-from object.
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
  // From 100 ns steps since 1601 to seconds since 1970: 133,500,000,000,000,000 / 10,000,000 =
  // 13,350,000,000, and less 11,644,473,600 that is 1,705,526,400, the evening of 17 January 2024
  // in UTC. Casting before subtracting lets earlier times go negative instead of wrapping.
  const std::time_t seconds = static_cast<std::time_t>(file_time / 10'000'000) -
                              static_cast<std::time_t>(kUnixEpochSeconds);
  std::tm local{};
#ifdef _WIN32
  // The two platforms' calls differ in argument order and in how they signal failure: a nonzero
  // code here, a null pointer below. Both lead to an empty date.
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
    // The month counts from 0 and the year from 1900. The German form puts the day first, the
    // other one the month.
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

// The list dialog, working on its own copy of the rows. It holds the menu input taken by
// OpenAchievementsMenu and returns it once, through Close or, failing that, the destructor. After
// Close it stays in memory, inactive, until the deferred call removes it.
class AchievementsMenu final : public rex::ui::ImGuiDialog {
 public:
  // Reads the manager only here. opened_at_ is declared after rows_ and so is set after them,
  // which keeps the time spent building the rows out of the fade.
  AchievementsMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                   rex::Runtime* runtime, rex::system::AchievementManager& manager,
                   std::function<void()> on_closed)
      : ImGuiDialog(drawer),
        icons_(immediate_drawer, runtime),
        on_closed_(std::move(on_closed)),
        rows_(BuildRows(manager)),
        opened_at_(Now()) {}

  ~AchievementsMenu() override {
    // An open list destroyed by a stop still has to give the input back; a closed one already did,
    // and a second release could take it from a menu opened since.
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

  void Close() {
    if (closed_) {
      return;
    }
    // Set before the calls below, so that a nested Close finds the list closed and returns.
    closed_ = true;
    SetMenuOpen(false);
    REXLOG_INFO("core", "Achievements: list closed");
    if (on_closed_) {
      // Must not destroy the list directly: Close can be running inside OnDraw, which still reads
      // closed_ afterwards.
      on_closed_();
    }
  }

  void OnDraw(ImGuiIO& io) override {
    // Until the deferred destruction runs, the drawer may still call a closed list.
    if (closed_) {
      return;
    }
    SetUiScale(io.DisplaySize.y / 1080);
    const MenuActions actions = ReadInput(io);
    Apply(actions);
    if (actions.close) {
      Close();
    }
    // Leaves out the drawing on the frame that closed the list.
    if (closed_) {
      return;
    }
    Draw(io);
  }

 private:
  // Collects one frame of input. Pads are read and recorded in any case, but until release_wait_
  // lets input through the result is empty, keyboard and wheel included, so the press that opened
  // the list does not act in it.
  MenuActions ReadInput(const ImGuiIO& io) {
    const Nanoseconds now = Now();
    MenuActions actions;
    // With no readable controller this stays true and does not prolong the wait.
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
      // The map adds a blank state for a pad seen for the first time. The call is made during the
      // wait as well, to keep the record of held buttons current.
      const MenuActions fired = PadActions(*pad, pad_repeat_[device.id], now);
      if (!release_wait_.waiting() && fired.Any()) {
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

  // Moves the selection without leaving 0 to n - 1: from row 47 of 50 a page of 6 stops at 49. An
  // empty list returns early because its upper limit would be -1.
  void Apply(const MenuActions& actions) {
    const int n = static_cast<int>(rows_.size());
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
    // Once only, so that the list does not pull the focus back on each frame; it has to come
    // before Begin, whose window it applies to.
    if (focus_pending_) {
      ImGui::SetNextWindowFocus();
      focus_pending_ = false;
    }
    BeginFullScreenWindow("##achievements_menu", io, ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int first_vertex = list->VtxBuffer.Size;
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    const bool german = IsGerman();

    // The top byte is the alpha: 0x78 is a little under half, so the picture behind the list stays
    // visible, darkened.
    list->AddRectFilled(ImVec2(0, 0), io.DisplaySize, 0x781e0a06);
    // At 1920 x 1080 the panel is 1400 wide, from x 260 to 1660. Where 84 percent of the display
    // is less, that wins and the side margins remain.
    const float panel_width = std::min(Scaled(1400), 0.84f * width);
    const float x0 = (width - panel_width) / 2;
    const float x1 = (width + panel_width) / 2;
    const float y0 = 0.08f * height;
    const float y1 = 0.92f * height;
    DrawPanel(list, ImVec2(x0, y0), ImVec2(x1, y1));
    DrawOutlinedText(list, TitleFont(), Scaled(46), ImVec2(x0 + Scaled(38), y0 + Scaled(20)),
                     kGoldText, german ? "ERFOLGE" : "ACHIEVEMENTS", Scaled(2.5f));
    DrawSummary(list, x1 - Scaled(38), y0 + Scaled(34), german);

    // The space for the rows, between the heading and the button hints. At 1920 x 1080 it runs
    // from y 186 to 908.
    const ListArea area{x0 + Scaled(38), x1 - Scaled(38), y0 + Scaled(100), y1 - Scaled(86)};
    if (rows_.empty()) {
      DrawMenuText(list, BodyFont(), Scaled(24), ImVec2(area.left, area.top), kBodyText,
                   german ? "Dieses Spiel hat keine Erfolge." : "This game lists no achievements.");
    } else {
      DrawRows(list, area);
    }
    DrawHints(list, area.left, y1 - Scaled(54), german);
    // Runs after the last draw call so that it covers the whole frame: half strength 0.075 s after
    // opening, full from 0.15 s on.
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
    // The arguments are shared by both formats, so each has to name them in the same order and
    // with the same types.
    std::snprintf(summary, sizeof(summary),
                  german ? "%zu von %zu  -  %uG von %uG" : "%zu of %zu  -  %uG of %uG",
                  UnlockedCount(), rows_.size(), unlocked_score, all_score);
    DrawMenuText(list, BodyFont(), Scaled(24),
                 ImVec2(LeftOfRightAligned(right, BodyFont(), Scaled(24), summary), top),
                 0xffffffff, summary);
  }

  // Also settles the scroll position: it follows the selection that Apply has just moved, and it
  // is done here because the number of rows that fit depends on the display.
  void DrawRows(ImDrawList* list, const ListArea& area) {
    const int n = static_cast<int>(rows_.size());
    const float row_height = Scaled(96);
    const float gap = Scaled(10);
    // n rows need only n - 1 gaps, hence the extra gap in the sum: (721 + 10) / 106 gives 6 at
    // 1920 x 1080. The minimum of 1 keeps a page step from being 0.
    visible_rows_ =
        std::max(static_cast<int>((area.bottom - area.top + gap) / (row_height + gap)), 1);
    if (selected_ < first_visible_) {
      first_visible_ = selected_;
    } else if (selected_ >= first_visible_ + visible_rows_) {
      // Makes the selection the last visible row: with 6 rows visible, selecting row 6 gives 1.
      first_visible_ = selected_ - visible_rows_ + 1;
    }
    // Keeps the last page full after a resize. With fewer rows than fit, the inner max holds the
    // limit at 0, as clamp needs a lower bound not above the upper one.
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
    // The row stops 14 units short of the area's edge to leave room for the scroll bar.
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
    // A missing icon leaves the dark box empty; a locked achievement's icon is tinted darker and
    // partly transparent.
    if (rex::ui::ImmediateTexture* icon = icons_.GetIcon(row.achievement)) {
      ImGuiCompat::AddImageRounded(list, icon, box_min, box_max, ImVec2(0, 0), ImVec2(1, 1),
                                   unlocked ? 0xffffffff : 0x967d6e6e, Scaled(10));
    }
    const float tx = box_max.x + Scaled(18);
    // Limits label and description so that they end before the score and the status on the right.
    const float wrap = (area.right - area.left) - Scaled(240);
    DrawMenuText(list, BodyFont(), Scaled(24), ImVec2(tx, y + Scaled(12)),
                 unlocked ? 0xffffffff : kBodyText, row.achievement.label, wrap);
    // The locked text is used only for a locked achievement that has one. Both choices live in the
    // row, so the reference stays valid for the whole call.
    const std::string& description = unlocked || row.achievement.locked_description.empty()
                                         ? row.achievement.description
                                         : row.achievement.locked_description;
    // Cuts wrapped lines that would reach below the row. It must be popped before the score is
    // drawn, which lies outside it.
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
    // The date of an unlock, blank when the time is 0 or cannot be converted.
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
    // With 6 of 20 rows visible the thumb is 30 percent of the track. The minimum keeps it visible
    // in long lists.
    const float thumb =
        std::max(static_cast<float>(visible_rows_) * track / static_cast<float>(n), Scaled(40));
    // The thumb travels over what is left of the track: with 20 rows and 6 visible, first row 14
    // gives 14 / 14 and puts it at the very bottom. The caller draws the bar only for n above
    // visible_rows_, which rules out a division by 0.
    const float thumb_top = area.top + static_cast<float>(first_visible_) * (track - thumb) /
                                           static_cast<float>(n - visible_rows_);
    list->AddRectFilled(ImVec2(area.right - Scaled(6), thumb_top),
                        ImVec2(area.right, thumb_top + thumb), kGoldText, Scaled(3));
  }

  static void DrawHints(ImDrawList* list, float x, float y, bool german) {
    // Each hint returns how far the next one has to move right, so translated texts of different
    // lengths do not overlap.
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
  // Set while drawing and used by the next frame's page steps; 1 until the first draw.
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
  app_context->CallInUIThreadDeferred([] {
    // Finds the list through the state when it runs, because the one that asked for this may be
    // gone by then.
    ModuleState& state = State();
    if (state.open_list && state.open_list->closed()) {
      state.open_list.reset();
    }
  });
}

// Leaves everything as it was unless all pointers are there, no menu is open and the getter yields
// a manager. The list is built before the input is taken, so a failure while building does not
// leave the input held.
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
  // The move below changes the owner, not the address, so the pointer in the close handler still
  // refers to the list.
  AchievementsMenu* opened = list.get();
  SetMenuCloseHandler([opened] { opened->Close(); });
  REXLOG_INFO("core", "Achievements: list opened ({} of {} unlocked)", opened->UnlockedCount(),
              opened->RowCount());
  state.open_list = std::move(list);
}

}  // namespace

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
  // Comes last, so that ready means the pointers above are in place.
  state.ready.store(true);
}

std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(
    rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
    rex::Runtime* runtime) {
  if (drawer == nullptr || immediate_drawer == nullptr || runtime == nullptr) {
    return nullptr;
  }
  return std::make_unique<AchievementToast>(drawer, immediate_drawer, runtime);
}

void ToggleAchievementsMenu() {
  // Covers a closed list still waiting for its destruction too: Close then does nothing, and a new
  // list can open only after the deferred call.
  if (AchievementsMenu* list = State().open_list.get()) {
    list->Close();
    return;
  }
  OpenAchievementsMenu();
}

void StopAchievementsUi() {
  ModuleState& state = State();
  {
    // Waits for an export that holds the lock, which it does for the whole writing of its files.
    // After this block the export no longer reads the manager or the runtime.
    std::lock_guard lock(state.export_mutex);
    state.stop.store(true);
  }
  // Taken out of the state first, so that state.open_list is already empty while the destructor
  // runs.
  std::unique_ptr<AchievementsMenu> list = std::move(state.open_list);
  list.reset();
}

void ResetAchievementsUi() {
  StopAchievementsUi();
  ModuleState& state = State();
  // Locked after the stop has returned, because the stop takes the same non-recursive mutex.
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
  row.action = ToggleAchievementsMenu;
  return row;
}

// ---- The launcher's achievement list ----

namespace {

// One attempt per second, so the export gives up after about two minutes.
constexpr int kListAttempts = 120;
constexpr char kListName[] = "achievements.txt";

// The title's achievements, once the module is ready and the title lists them;
// empty when the attempts ran out or a stop came first. Returns with the export
// lock held (and the stop not come) when it found them.
std::vector<rex::system::AchievementInfo> AwaitAchievements(std::unique_lock<std::mutex>& lock) {
  ModuleState& state = State();
  for (int attempt = 0; attempt < kListAttempts && !state.stop.load(); ++attempt) {
    // Sleeps without the lock, so a stop does not wait for it; the loop notices the stop at the
    // next check.
    rex::clock::SleepFor(std::chrono::seconds(1));
    lock.lock();
    // stop is read again under the lock because it may have been set during the sleep or while
    // waiting for the lock.
    if (!state.stop.load() && state.ready.load() && state.manager) {
      if (rex::system::AchievementManager* manager = state.manager()) {
        std::vector<rex::system::AchievementInfo> achievements = manager->ListAchievements();
        // An empty list counts as not loaded yet. A title without achievements therefore uses up
        // all the attempts.
        if (!achievements.empty()) {
          // The one way out that keeps the lock, so the caller can go on reading the runtime
          // without a stop coming in between.
          return achievements;
        }
      }
    }
    lock.unlock();
  }
  return {};
}

// Writes one file and passes on the outcome as either file_failed or file_written. Both callbacks
// are optional.
bool ReplaceReported(const std::filesystem::path& file, std::string_view bytes,
                     const AchievementExportReport& report) {
  std::string why;
  if (!portal::ReplaceFileAtomically(file, bytes, &why)) {
    if (report.file_failed) {
      report.file_failed(file, why);
    }
    return false;
  }
  if (report.file_written) {
    report.file_written(file);
  }
  return true;
}

// The picture's file name when it was written; empty without one.
std::string WriteAchievementPicture(const std::filesystem::path& folder,
                                    const rex::system::util::XdbfGameData& game_data,
                                    std::uint32_t image_id, const AchievementExportReport& report) {
  // A missing picture is not reported as a failure: the empty name just leaves its column blank.
  if (!game_data.is_valid() || image_id == 0) {
    return {};
  }
  const rex::system::util::XdbfBlock block =
      game_data.GetEntry(rex::system::util::XdbfSection::kImage, image_id);
  if (block.buffer == nullptr || block.size == 0) {
    return {};
  }
  const std::string name = "ach-" + std::to_string(image_id) + ".png";
  const std::string_view bytes(reinterpret_cast<const char*>(block.buffer), block.size);
  return ReplaceReported(folder / name, bytes, report) ? name : std::string();
}

// Keeps the export lock from finding the achievements until it returns, and the lock object frees
// it on each way out, exceptions included. The file reports are called with the lock held, so they
// must not call StopAchievementsUi, which would wait for it forever.
void ExportAchievements(const std::filesystem::path& folder,
                        const AchievementExportReport& report) {
  ModuleState& state = State();
  std::unique_lock lock(state.export_mutex, std::defer_lock);
  const std::vector<rex::system::AchievementInfo> achievements = AwaitAchievements(lock);
  // The order matters: an empty result means the lock is not held, and the check stops there
  // before it reads the runtime.
  if (achievements.empty() || state.stop.load() || state.runtime == nullptr ||
      state.runtime->kernel_state() == nullptr) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An empty path is refused whether or not create_directories reported an error for it.
  if (error || folder.empty()) {
    if (report.file_failed) {
      report.file_failed(folder / kListName, error ? error.message() : "no folder was given");
    }
    return;
  }
  const rex::system::KernelState& kernel = *state.runtime->kernel_state();
  const rex::system::util::XdbfGameData game_data = kernel.title_xdbf();
  char title[24];
  // The id as eight hex digits, padded with zeros: 0x1234 is written as 00001234. The line takes
  // 16 of the 24 bytes.
  std::snprintf(title, sizeof(title), "title\t%08X\n", kernel.title_id());
  std::string text = title;
  std::size_t pictures = 0;
  for (const rex::system::AchievementInfo& achievement : achievements) {
    // Pictures are written before the list, so the list names only files that are already there.
    const std::string picture =
        WriteAchievementPicture(folder, game_data, achievement.image_id, report);
    pictures += picture.empty() ? 0 : 1;
    // One line per achievement with six tab-separated columns. Id 7 worth 20 with image 12 starts
    // with 7, 20 and ach-12.png. The texts go through SanitizeLine because a tab or a line break
    // inside them would shift the columns.
    text += std::to_string(achievement.id) + "\t" + std::to_string(achievement.gamerscore) + "\t" +
            picture + "\t" + SanitizeLine(achievement.label) + "\t" +
            SanitizeLine(achievement.description) + "\t" +
            SanitizeLine(achievement.locked_description) + "\n";
  }
  if (ReplaceReported(folder / kListName, text, report)) {
    REXLOG_INFO("core", "Achievements: {} ({} pictures) for the launcher in {}",
                achievements.size(), pictures, PathToUtf8(folder));
  }
}

// The body of the detached thread. An exception leaving a thread ends the program, so standard
// ones become a failure report, and ended follows whether the export succeeded, gave up or threw.
void RunAchievementExport(const std::filesystem::path& folder,
                          const AchievementExportReport& report) {
  try {
    ExportAchievements(folder, report);
  } catch (const std::exception& error) {
    if (report.file_failed) {
      report.file_failed(folder / kListName, error.what());
    }
  }
  if (report.ended) {
    report.ended();
  }
}

}  // namespace

// Returns at once; the work goes on in a detached thread. The closure copies folder and report, so
// they outlive this call and are still usable below if the thread does not start.
void StartAchievementCache(std::filesystem::path folder, AchievementExportReport report) {
  std::string why;
  if (portal::StartDetached([folder, report] { RunAchievementExport(folder, report); }, &why)) {
    return;
  }
  REXLOG_WARN("core", "Achievements: cannot start the launcher's list writer ({})", why);
  if (report.file_failed) {
    report.file_failed(folder / kListName, why);
  }
  // Reported here as well, so a caller waiting for the end is also released when no thread ever
  // ran.
  if (report.ended) {
    report.ended();
  }
}

}  // namespace brightkins
