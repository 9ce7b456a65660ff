/*
 * Carries a menu change from its row to the live flag, and later to the settings file or back
 * again. A step picks an option and applies it at once, while changed_values keeps the new text
 * and values_before the text from before the first change; saving and discarding both work from
 * these two tables. Volume and the frame-rate display need an extra effect besides the flag.
 * Action rows take another path, through the dialog's question or save prompt, unless they are
 * immediate.
 */
#include "portal_rex/settings_menu/menu_values.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/settings/settings_file.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "rex/audio/audio_output.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/ui/binds.h"
#include "rex/ui/windowed_app_context.h"

namespace brightkins::settings_menu {
namespace {

constexpr std::string_view kVolumeFlag = "game_volume";
constexpr std::string_view kShowFpsFlag = "show_fps";
constexpr std::string_view kRumbleFlagPrefix = "pad_rumble_p";

const std::vector<SettingOption>& OffOnOptions() {
  static const std::vector<SettingOption> options{{"false", "Off", "Aus"}, {"true", "On", "An"}};
  return options;
}

const std::vector<SettingOption>& NoOptions() {
  static const std::vector<SettingOption> options;
  return options;
}

bool IsTrueText(std::string_view text) {
  return text == "1" || text == "true";
}

// Only plain decimal forms: no hex, "inf" or "nan", and no locale's comma.
std::optional<double> DecimalNumber(std::string_view text) {
  // from_chars would accept inf and nan, so the characters are checked first. The whole text must
  // also be used up: "30-" passes this check but fails the end comparison. An empty text or a
  // number out of range gives nothing too.
  if (text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
    return std::nullopt;
  }
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The leading whole number of a value text ("30.0" is 30); 0 without one.
int LeadingInteger(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// What a flag's change does beyond the flag, from the value it had before. The
// display is flipped, not set, so it flips only when show_fps really changed.
void ApplyLiveEffects(const std::string& name, const std::string& before) {
  if (name == kVolumeFlag) {
    ApplyVolumeFlag();
  } else if (name == kShowFpsFlag && IsTrueText(before) != FlagIsTrue(name)) {
    ToggleFpsDisplay();
  }
}

void ApplyWithLiveEffects(const std::string& name, const std::string& value) {
  // Read first: once ApplySetting has run, the old value is gone, and a real change of show_fps
  // could not be told from one that left it as it was.
  const std::string before = rex::cvar::GetFlagByName(name);
  ApplySetting(name, value);
  ApplyLiveEffects(name, before);
}

void ClearChanges() {
  State().changed_values.clear();
  State().values_before.clear();
}

}  // namespace

MenuState& State() {
  static MenuState state;
  return state;
}

void ApplySetting(const std::string& name, const std::string& value) {
  MenuState& state = State();
  // Only the first change is remembered, and before the flag is set: going from 30 to 40 to 50
  // keeps 30, which Discard then restores.
  if (!state.values_before.contains(name)) {
    state.values_before[name] = StoredValue(name);
  }
  if (StoreSetting({}, name, value)) {
    state.changed_values[name] = value;
  }
}

std::string StoredValue(const std::string& name) {
  const ValueTable& saved = State().saved_values;
  const auto found = saved.find(name);
  return found != saved.end() ? found->second : rex::cvar::GetFlagByName(name);
}

std::string CurrentValue(const Setting& row) {
  const ValueTable& changed = State().changed_values;
  const auto found = changed.find(row.cvar);
  return found != changed.end() ? found->second : StoredValue(row.cvar);
}

bool ValuesEqual(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  if (a.empty() || b.empty()) {
    return false;
  }
  const std::optional<double> x = DecimalNumber(a);
  const std::optional<double> y = DecimalNumber(b);
  return x && y && *x == *y;
}

bool HasUnsavedChanges() {
  const MenuState& state = State();
  // A value moved away and back is not unsaved: 30 to 40 to 30 leaves an entry in both tables, but
  // the two compare equal.
  return std::any_of(state.changed_values.begin(), state.changed_values.end(), [&](const auto& e) {
    const auto before = state.values_before.find(e.first);
    return before == state.values_before.end() || !ValuesEqual(e.second, before->second);
  });
}

const std::vector<SettingOption>& OptionsOf(const Setting& row) {
  const bool information = row.buttons && row.cvar.empty() && !row.action;
  if (row.key || information) {
    return NoOptions();
  }
  // An action row returns its own options even when it has none, so it does not fall through to
  // Off and On.
  if (row.action || !row.options.empty()) {
    return row.options;
  }
  return OffOnOptions();
}

int CurrentOptionIndex(const Setting& row) {
  const std::string value = row.current ? row.current() : CurrentValue(row);
  const std::vector<SettingOption>& options = OptionsOf(row);
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (ValuesEqual(options[i].value, value)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void StepOption(const Setting& row, int step) {
  const std::vector<SettingOption>& options = OptionsOf(row);
  if (options.empty()) {
    return;
  }
  const int count = static_cast<int>(options.size());
  const int current = CurrentOptionIndex(row);
  // The added count keeps the remainder from staying negative: with 3 options, index 0 and step
  // -1, -1 % 3 is -1, which becomes 2. Without a matching option the result is 0 whatever the
  // step.
  const int next = current >= 0 ? (((step + current) % count) + count) % count : 0;
  const std::string& value = options[static_cast<std::size_t>(next)].value;
  if (row.preset) {
    for (const auto& [name, preset_value] : row.preset(value)) {
      ApplySetting(name, preset_value);
    }
    return;
  }
  ApplyWithLiveEffects(row.cvar, value);
  // The flag's last digit counts from 1 and the index passed on from 0: pad_rumble_p1 pulses 0.
  if (row.cvar.starts_with(kRumbleFlagPrefix)) {
    // A short buzz, so the player feels the new strength.
    PulseRumble(static_cast<std::uint32_t>(row.cvar.back() - '1'), LeadingInteger(value));
  }
}

bool ChangedForNextStart(const Setting& row) {
  if (row.cvar.empty()) {
    return false;
  }
  // A row marked restart skips the lifecycle test; for the others, an unknown flag or one that
  // applies immediately has nothing to wait for.
  if (!row.restart) {
    const std::optional<rex::cvar::FlagEntry> flag = rex::cvar::GetFlagInfo(row.cvar);
    if (!flag || flag->lifecycle == rex::cvar::Lifecycle::kImmediate) {
      return false;
    }
  }
  const ValueTable& start = State().start_values;
  const auto found = start.find(row.cvar);
  return found != start.end() && !ValuesEqual(CurrentValue(row), found->second);
}

SaveResult SaveChangedValues() {
  MenuState& state = State();
  SaveResult result;
  ValueTable kept;
  for (const auto& [name, value] : state.changed_values) {
    const auto before = state.values_before.find(name);
    if (before != state.values_before.end() && ValuesEqual(value, before->second)) {
      continue;
    }
    std::string why;
    if (StoreSetting(state.settings_file, name, value, &why)) {
      state.saved_values[name] = value;
      result.stored = true;
    } else {
      kept[name] = value;
      if (result.failure.empty()) {
        result.failure = why;
      }
    }
  }
  // Must run before kept is moved away, as the test reads it. Values that failed to save keep
  // their earlier value here, so they can still be discarded.
  std::erase_if(state.values_before,
                [&](const auto& entry) { return !kept.contains(entry.first); });
  state.changed_values = std::move(kept);
  return result;
}

void DiscardChangedValues() {
  for (const auto& [name, before] : State().values_before) {
    // The live value is read before the restore, so the display flips back only if show_fps really
    // changes: live true and before false flips it once.
    const std::string live = rex::cvar::GetFlagByName(name);
    StoreSetting({}, name, before);
    ApplyLiveEffects(name, live);
  }
  ClearChanges();
  REXLOG_INFO("core", "Settings menu: changes discarded");
}

void ActivateRow(SettingsMenuDialog& dialog, const Setting& row) {
  if (row.immediate) {
    if (row.action) {
      row.action();
    }
    return;
  }
  // The action waits in the dialog until the question is answered. This branch neither sets
  // pending_action nor looks at unsaved changes.
  if (!row.confirm_en.empty()) {
    dialog.confirm_open = true;
    dialog.confirm_choice = 1;
    dialog.confirm_question_en = row.confirm_en;
    dialog.confirm_question_de = row.confirm_de;
    dialog.confirm_action = row.action;
    return;
  }
  dialog.pending_action = row.action;
  if (HasUnsavedChanges()) {
    dialog.save_prompt_open = true;
    dialog.save_prompt_choice = 0;
  } else {
    CloseAndRunPending(dialog);
  }
}

void CloseAndRunPending(SettingsMenuDialog& dialog) {
  dialog.save_prompt_open = false;
  // Action and context are taken out before the dialog closes, and nothing of the dialog is used
  // after Close. The explicit null is needed because a moved-from std::function has no specified
  // content.
  std::function<void()> action = std::move(dialog.pending_action);
  dialog.pending_action = nullptr;
  rex::ui::WindowedAppContext* context = dialog.app_context;
  dialog.Close();
  if (action && context != nullptr) {
    context->CallInUIThreadDeferred(std::move(action));
  }
}

void ApplyVolumeFlag() {
  // 70 gives a gain of 0.7 and 250 is capped at 1.0; a text without a leading number reads as 0,
  // which is silence.
  const int percent = std::clamp(LeadingInteger(rex::cvar::GetFlagByName(kVolumeFlag)), 0, 100);
  rex::audio::SetOutputGain(static_cast<float>(percent) / 100.0f);
}

bool FlagIsTrue(const std::string& name) {
  return IsTrueText(rex::cvar::GetFlagByName(name));
}

void PressKeyOfBind(const std::string& bind, const std::string& fallback) {
  std::string keys = rex::cvar::GetFlagByName(bind);
  if (keys.empty()) {
    keys = fallback;
  }
  rex::ui::KeyEvent event;
  // From "F4, F10" only F4 is parsed; without a comma find returns npos and substr takes the whole
  // text.
  event.virtual_key = rex::ui::ParseVirtualKey(keys.substr(0, keys.find(',')));
  event.repeat_count = 1;
  rex::ui::ProcessKeyEvent(event);
}

void ToggleFpsDisplay() {
  PressKeyOfBind("bind_debug_overlay", "F3");
}

}  // namespace brightkins::settings_menu
