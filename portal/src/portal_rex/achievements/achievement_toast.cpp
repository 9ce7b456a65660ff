/*
 * Shows unlocked achievements one after another as a rounded banner in the lower part of the
 * screen. Enqueue appends to a queue, and each frame takes the front entry and derives width, text
 * and fade from the seconds since that entry was first drawn. When the queue runs empty the dialog
 * takes itself out of the drawer, and it has to be added again before a later entry can show. The
 * mutex guards the queue only.
 */
#include "portal_rex/achievements/achievement_toast.h"

#include <imgui.h>

#include <deque>
#include <mutex>
#include <string>

#include "portal_rex/achievements/achievements_state.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "rex/ui/achievement_icon_cache.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

using achievements_ui::BeginFullScreenWindow;
using achievements_ui::kFadeSeconds;
using achievements_ui::Nanoseconds;
using achievements_ui::Now;
using achievements_ui::SecondsBetween;

// Includes growing and shrinking at 0.35 s each, which leaves 4.6 s at full width.
constexpr float kToastSeconds = 5.3f;
constexpr float kToastGrowSeconds = 0.35f;

ImVec2 Add(ImVec2 a, ImVec2 b) {
  return ImVec2(a.x + b.x, a.y + b.y);
}

struct ToastEntry {
  rex::system::AchievementInfo achievement;
  // Meaningless until started is set. Time counts from the first frame and not from the unlock, so
  // an entry that waited in the queue still gets its full showing.
  Nanoseconds started_at = 0;
  bool started = false;
};

class AchievementToast final : public rex::ui::AchievementNotificationDialog {
 public:
  AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
                   rex::Runtime* runtime)
      : AchievementNotificationDialog(drawer), icons_(immediate_drawer, runtime) {
    // Hidden until the SDK adds it for an unlock.
    drawer->RemoveDialog(this);
  }

  void Enqueue(const rex::system::AchievementEvent& event) override {
    std::lock_guard lock(mutex_);
    queue_.push_back({event.achievement, 0, false});
  }

  void OnDraw(ImGuiIO& io) override {
    const Nanoseconds now = Now();
    // A copy, so the lock is free again while drawing and Enqueue need not wait for it.
    ToastEntry shown;
    float t = 0;
    if (!TakeShownEntry(now, shown, t)) {
      return;
    }
    // The layout is measured for a height of 1080; a height of 2160 gives a scale of 2. It must be
    // set before Draw, which sizes everything through Scaled.
    SetUiScale(io.DisplaySize.y / 1080);
    Draw(io, shown.achievement, t);
  }

 private:
  // The entry to show now, started on its first frame; entries whose time is
  // up are dropped, and an empty queue hides the toast.
  bool TakeShownEntry(Nanoseconds now, ToastEntry& shown, float& t) {
    std::lock_guard lock(mutex_);
    // Only the front entry is ever started. When it expires, the next one starts in the same
    // frame, so there is no gap between two toasts.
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
    // Done with the lock held, so no Enqueue can slip in between finding the queue empty and
    // removing the dialog.
    imgui_drawer()->RemoveDialog(this);
    return false;
  }

  // Share of the full width, from 0 to 1, rising at the start and falling at the end along a
  // smoothstep curve. At 0.0875 s l is 0.25 and the result about 0.16; at 0.175 s both are 0.5.
  static float EasedWidth(float t) {
    float l = 1;
    if (t < kToastGrowSeconds) {
      l = t / kToastGrowSeconds;
    } else if (t > kToastSeconds - kToastGrowSeconds) {
      l = (kToastSeconds - t) / kToastGrowSeconds;
    }
    l = std::clamp(l, 0.0f, 1.0f);
    return l * l * (3 - 2 * l);
  }

  void Draw(const ImGuiIO& io, const rex::system::AchievementInfo& achievement, float t) {
    BeginFullScreenWindow("##achievement_toast", io,
                          ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                              ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Marks where the toast's own vertices begin, for the fade at the end.
    const int first_vertex = list->VtxBuffer.Size;

    const char* heading = IsGerman() ? "Erfolg freigeschaltet" : "Achievement unlocked";
    char line[512];
    std::snprintf(line, sizeof(line), "%uG - %s", achievement.gamerscore,
                  achievement.label.c_str());

    const float e = EasedWidth(t);
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    const float f = Scaled(84);
    // The wider of the two lines, the icon circle and the margins, at most 90% of the screen.
    // Below that limit the margins exceed the 14 and 18 units the text clip takes off, so the text
    // fits; at the limit the clip may cut it.
    const float full_width = std::min(std::max(TextSize(BodyFont(), Scaled(26), line).x,
                                               TextSize(BodyFont(), Scaled(20), heading).x) +
                                          Scaled(28) + f + Scaled(36),
                                      0.9f * width);
    // Grows from a plain circle of diameter f to the full width, centred throughout. With f = 84,
    // a full width of 500 and e = 0.5, half the width is (416 * 0.5 + 84) / 2 = 146.
    const float half_width = ((full_width - f) * e + f) / 2;
    const ImVec2 top_left(width / 2 - half_width, 0.82f * height);
    const ImVec2 bottom_right(width / 2 + half_width, 0.82f * height + f);
    const float r = f / 2;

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
      // Without an icon a "G" is centred in the circle by its measured size.
      const ImVec2 size = TextSize(TitleFont(), Scaled(34), "G");
      DrawMenuText(list, TitleFont(), Scaled(34),
                   ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), 0xffffffff, "G");
    }
    list->AddCircle(centre, r - Scaled(6), 0xff5ac878, 48, Scaled(3));
    // Text appears once the banner is wide enough, about 0.2 s after the start, and goes again
    // while it shrinks. The clip keeps it inside the moving right edge.
    if (e > 0.6f) {
      const float x0 = top_left.x + f + Scaled(14);
      list->PushClipRect(ImVec2(x0, top_left.y),
                         ImVec2(bottom_right.x - Scaled(18), bottom_right.y), true);
      DrawMenuText(list, BodyFont(), Scaled(20), ImVec2(x0, top_left.y + Scaled(12)), 0xffd6ccc8,
                   heading);
      DrawMenuText(list, BodyFont(), Scaled(26), ImVec2(x0, top_left.y + Scaled(38)), 0xffffffff,
                   line);
      list->PopClipRect();
    }
    // Comes after all drawing because it works on vertices already in the list. The smaller of the
    // time since the start and the time left sets the opacity, so one expression fades both in and
    // out.
    FadeVertices(list, first_vertex,
                 std::clamp(std::min(kToastSeconds - t, t) / kFadeSeconds, 0.0f, 1.0f));
    ImGui::End();
  }

  std::mutex mutex_;
  std::deque<ToastEntry> queue_;
  rex::ui::AchievementIconCache icons_;
};

}  // namespace

std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(
    rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate_drawer,
    rex::Runtime* runtime) {
  // The constructor uses the drawer at once, so a missing argument gives no toast at all.
  if (drawer == nullptr || immediate_drawer == nullptr || runtime == nullptr) {
    return nullptr;
  }
  return std::make_unique<AchievementToast>(drawer, immediate_drawer, runtime);
}

}  // namespace brightkins
