/*
 * Turns controller and keyboard state into one common MenuEvents record, and picks the upgrade
 * tile that a direction leads to. The pad reader compares the new state with the PadNavState it is
 * given and writes the new one back, so a device has to keep its own PadNavState from call to
 * call; the keyboard reader keeps nothing and relies on ImGui's key handling. Tile moves share one
 * scored scan: the caller supplies a filter for the tiles ahead and a score that weighs sideways
 * against forward distance.
 */
#include "portal_rex/portal_menu/navigation.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"

#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

// Inclusive: a trigger at 129 is down, one at 128 is up.
constexpr std::uint8_t kTriggerThreshold = 129;
// Share of full deflection, compared strictly: 0.55 * 32767 is about 18021.9, so a raw value of
// 18022 counts as a direction and 18021 does not.
constexpr float kStickThreshold = 0.55f;
constexpr std::int64_t kFirstRepeatNs = 350'000'000;
constexpr std::int64_t kRepeatNs = 90'000'000;

using rex::input::GamepadButton;

ImVec2 Centre(const UpgradeHitArea& target) {
  return ImVec2((target.min_x + target.max_x) / 2, (target.min_y + target.max_y) / 2);
}

// The target with the lowest score among those that qualify (the first on
// equal scores), by the centres' offset from the current target's centre.
template <typename Qualifies, typename Score>
std::size_t CheapestTarget(const std::vector<UpgradeHitArea>& targets, std::size_t current,
                           Qualifies qualifies, Score score) {
  // Besides having nothing to offer, an empty list would make size() - 1 below wrap around.
  if (targets.empty()) {
    return current;
  }
  // The list can be shorter than when current was set; an index past the end is measured from the
  // last tile.
  const ImVec2 from = Centre(targets[std::min(current, targets.size() - 1)]);
  std::optional<std::size_t> best;
  float best_score = std::numeric_limits<float>::max();
  for (std::size_t index = 0; index < targets.size(); ++index) {
    const ImVec2 to = Centre(targets[index]);
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    if (!qualifies(dx, dy)) {
      continue;
    }
    const float value = score(dx, dy);
    if (value < best_score) {
      best_score = value;
      best = index;
    }
  }
  // Without a qualifying tile the index comes back exactly as it was passed in, not clamped.
  return best.value_or(current);
}

// Being off the row costs four times as much as distance along it: a tile 100 across and level
// scores 100, one 40 across and 20 lower scores 120, so the level one wins.
float RowScore(float dx, float dy) {
  return 4 * std::abs(dy) + std::abs(dx);
}

// Sideways distance is the cheaper one, so a near tile in another column can win: 50 down and 100
// across scores 110, straight down by 120 scores 120.
float ColumnScore(float dx, float dy) {
  return 0.6f * std::abs(dx) + std::abs(dy);
}

bool Pressed(std::uint16_t now, std::uint16_t before, GamepadButton button) {
  return (now & button) != 0 && (before & button) == 0;
}

// Two keys of the list going down in the same frame still make a single event.
bool AnyKeyPressed(std::initializer_list<ImGuiNamedKey> keys, bool repeat) {
  bool pressed = false;
  for (ImGuiNamedKey key : keys) {
    pressed |= ImGuiCompat::IsKeyPressed(key, repeat);
  }
  return pressed;
}

// Called once per direction and pad state. Pressed at 0 ms and held, a direction fires at 0, then
// at 350 and at 440 ms if calls fall on those times.
bool RepeatedDirection(PadNavState& state, int direction, bool held_now, std::int64_t now) {
  bool fires = false;
  if (held_now && !state.held[direction]) {
    fires = true;
    state.next_repeat[direction] = now + kFirstRepeatNs;
  } else if (held_now && now >= state.next_repeat[direction]) {
    fires = true;
    // Counted from the current time and not from the missed due time, so a long frame yields one
    // late repeat instead of a burst.
    state.next_repeat[direction] = now + kRepeatNs;
  }
  // Stored on release too; the next press then fires at once, whatever next_repeat still holds.
  state.held[direction] = held_now;
  return fires;
}

}  // namespace

// A field added to MenuEvents has to be added here and to operator|= as well, or its event goes
// unnoticed when records are tested or merged.
bool MenuEvents::Any() const {
  return up || down || left || right || accept || back || x || lb || rb || lt || rt || y || start;
}

MenuEvents& MenuEvents::operator|=(const MenuEvents& other) {
  up |= other.up;
  down |= other.down;
  left |= other.left;
  right |= other.right;
  accept |= other.accept;
  back |= other.back;
  x |= other.x;
  lb |= other.lb;
  rb |= other.rb;
  lt |= other.lt;
  rt |= other.rt;
  y |= other.y;
  start |= other.start;
  return *this;
}

void ReadPadEvents(PadNavState& state, MenuEvents& out, const rex::input::Gamepad& pad) {
  // The platform's pad records hold host values already.
  const std::uint16_t now_buttons = pad.buttons;
  const std::uint16_t before = state.buttons;
  // Events already in out are lost; records of several devices are merged with operator|=
  // afterwards.
  out = {};
  out.accept = Pressed(now_buttons, before, rex::input::kButtonA);
  out.back = Pressed(now_buttons, before, rex::input::kButtonB);
  out.x = Pressed(now_buttons, before, rex::input::kButtonX);
  out.lb = Pressed(now_buttons, before, rex::input::kButtonLeftShoulder);
  out.rb = Pressed(now_buttons, before, rex::input::kButtonRightShoulder);
  out.y = Pressed(now_buttons, before, rex::input::kButtonY);
  out.start = Pressed(now_buttons, before, rex::input::kButtonStart);
  // Read before lt_down and rt_down are overwritten below; the other way round a trigger would
  // never fire.
  out.lt = pad.left_trigger >= kTriggerThreshold && !state.lt_down;
  out.rt = pad.right_trigger >= kTriggerThreshold && !state.rt_down;
  state.lt_down = pad.left_trigger >= kTriggerThreshold;
  state.rt_down = pad.right_trigger >= kTriggerThreshold;
  // The combination that opened a menu also closes it.
  if (IsPortalMenuComboHeld(now_buttons) && !IsPortalMenuComboHeld(before)) {
    // Both states are tested as a whole, so buttons pressed one after another give one event, when
    // the last of them completes the combination.
    out.back = true;
  }
  const float x = static_cast<float>(pad.thumb_lx) / 32767.0f;
  const float y = static_cast<float>(pad.thumb_ly) / 32767.0f;
  const std::int64_t now = MenuNowNs();
  // D-pad and stick feed the same held flag, so changing from one to the other without a gap
  // continues the repeat and is no new press. The numbers 0 to 3 are the slots in held and
  // next_repeat.
  out.up = RepeatedDirection(
      state, 0, (now_buttons & rex::input::kButtonDpadUp) != 0 || y > kStickThreshold, now);
  out.down = RepeatedDirection(
      state, 1, (now_buttons & rex::input::kButtonDpadDown) != 0 || y < -kStickThreshold, now);
  out.left = RepeatedDirection(
      state, 2, (now_buttons & rex::input::kButtonDpadLeft) != 0 || x < -kStickThreshold, now);
  out.right = RepeatedDirection(
      state, 3, (now_buttons & rex::input::kButtonDpadRight) != 0 || x > kStickThreshold, now);
  state.buttons = now_buttons;
}

// Directions repeat while their key is held; the other events come once per press, so a held Enter
// cannot confirm twice.
void ReadKeyEvents(MenuEvents& out) {
  out = {};
  out.up = AnyKeyPressed({ImGuiNamedKey_UpArrow, ImGuiNamedKey_W}, true);
  out.down = AnyKeyPressed({ImGuiNamedKey_DownArrow, ImGuiNamedKey_S}, true);
  out.left = AnyKeyPressed({ImGuiNamedKey_LeftArrow, ImGuiNamedKey_A}, true);
  out.right = AnyKeyPressed({ImGuiNamedKey_RightArrow, ImGuiNamedKey_D}, true);
  out.accept =
      AnyKeyPressed({ImGuiNamedKey_Enter, ImGuiNamedKey_KeypadEnter, ImGuiNamedKey_Space}, false);
  out.back = AnyKeyPressed({ImGuiNamedKey_Escape, ImGuiNamedKey_Backspace}, false);
  out.x = AnyKeyPressed({ImGuiNamedKey_L, ImGuiNamedKey_Tab}, false);
  out.lb = AnyKeyPressed({ImGuiNamedKey_1}, false);
  out.rb = AnyKeyPressed({ImGuiNamedKey_3}, false);
  out.lt = AnyKeyPressed({ImGuiNamedKey_Q}, false);
  out.rt = AnyKeyPressed({ImGuiNamedKey_E}, false);
  out.y = AnyKeyPressed({ImGuiNamedKey_P}, false);
  out.start = AnyKeyPressed({ImGuiNamedKey_O}, false);
}

std::size_t NextDetailChoice(const std::vector<UpgradeHitArea>& targets, std::size_t current,
                             int dx, int dy) {
  // Minimum distance between centres in the wanted direction; it keeps out the current tile, whose
  // offset is 0, and tiles that are merely a little out of line.
  const float step = Scaled(16);
  const float level = Scaled(40);
  // Multiplying by the direction lets one comparison serve both ways: an offset of -50 with
  // direction -1 gives 50, with direction 1 it gives -50 and fails.
  const auto ahead = [step](float offset, int direction) {
    return offset * static_cast<float>(direction) > step;
  };
  if (dx != 0 && dy == 0) {
    return CheapestTarget(
        targets, current, [&](float x, float y) { return ahead(x, dx) && std::abs(y) <= level; },
        RowScore);
  }
  if (dx == 0 && dy != 0) {
    return CheapestTarget(
        targets, current, [&](float, float y) { return ahead(y, dy); }, ColumnScore);
  }
  // A diagonal move needs the tile ahead on both axes, yet still within the level band, so its
  // vertical offset lies between step and level.
  if (dx != 0) {
    return CheapestTarget(
        targets, current,
        [&](float x, float y) { return ahead(x, dx) && std::abs(y) <= level && ahead(y, dy); },
        RowScore);
  }
  // With no direction the current tile itself scores 0 and is chosen, unless an earlier one has
  // the same centre; an index past the end thereby becomes that of a real tile.
  return CheapestTarget(
      targets, current, [](float, float) { return true; }, ColumnScore);
}

std::size_t NextDetailChoiceVertically(const std::vector<UpgradeHitArea>& targets,
                                       std::size_t current, int dy) {
  // Far smaller than the step of NextDetailChoice, so tiles that are only slightly higher or lower
  // can be reached as well.
  const float step = Scaled(4);
  return CheapestTarget(
      targets, current, [step, dy](float, float y) { return y * static_cast<float>(dy) > step; },
      ColumnScore);
}

void MoveDetailChoice(PortalMenuDialog& dialog, int dx, int dy) {
  dialog.detail_choice = NextDetailChoice(dialog.detail_targets, dialog.detail_choice, dx, dy);
}

}  // namespace brightkins
