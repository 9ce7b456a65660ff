// The settings menu's row operations: stepping applies at once and writes
// nothing, Save writes, Don't save puts values and their effects back, and
// action rows run only once the menu has closed.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_menu_dialog.h"
#include "rex/audio/audio_output.h"
#include "rex/cvar.h"
#include "settings_menu_fixture.h"

// The flag itself takes only these three values. A row may still offer another, which the test of
// a refused value relies on.
REX_DEFINE_FLAG(std::string, menu_probe_choice, "low", "Probe", "A choice",
                {.allowed_values = {"low", "mid", "high"}});
REX_DEFINE_FLAG(bool, menu_probe_switch, false, "Probe", "On or off");
REX_DEFINE_FLAG(std::string, menu_probe_buttons, "back+rb", "Probe", "A combination");
REX_DEFINE_FLAG(std::string, menu_probe_key, "F6", "Probe", "A key");
REX_DEFINE_FLAG(std::string, menu_probe_size, "2", "Probe", "Size of the preset");
REX_DEFINE_FLAG(std::string, menu_probe_effect, "cas", "Probe", "Effect of the preset");
REX_DEFINE_FLAG(double, menu_probe_strength, 30.0, "Probe", "A number");
REX_DEFINE_FLAG(std::int32_t, menu_probe_later, 1, "Probe", "Read at start only",
                {.lifecycle = rex::cvar::Lifecycle::kStartOnly});

REX_DECLARE_FLAG(std::int32_t, game_volume);
REX_DECLARE_FLAG(bool, show_fps);

namespace {

using brightkins::Setting;
using brightkins::SettingOption;
using brightkins::SettingsPage;
namespace menu = brightkins::settings_menu;

// Each value doubles as its own label in both languages.
std::vector<SettingOption> Options(std::vector<std::string> values) {
  std::vector<SettingOption> options;
  for (std::string& value : values) {
    options.push_back({value, value, value});
  }
  return options;
}

// Without values the row has no options of its own. For a bool flag a step then switches between
// true and false.
Setting Row(const char* cvar, std::vector<std::string> values = {}) {
  return brightkins::FlagSetting(cvar, cvar, cvar, "", "", Options(std::move(values)));
}

// A row without a flag of its own: its value is worked out from two other flags, and choosing an
// option writes both.
Setting PresetRow() {
  Setting row = Row("", {"performance", "quality"});
  row.current = [] {
    const std::string size = rex::cvar::GetFlagByName("menu_probe_size");
    const std::string effect = rex::cvar::GetFlagByName("menu_probe_effect");
    // Both flags have to fit. Size "1" with effect "cas" belongs to neither preset, and the empty
    // text then says that no option is current.
    return size == "1" && effect == "fsr"   ? "performance"
           : size == "2" && effect == "cas" ? "quality"
                                            : "";
  };
  row.preset = [](const std::string& value) {
    return value == "performance"
               ? brightkins::PresetPairs{{"menu_probe_size", "1"}, {"menu_probe_effect", "fsr"}}
               : brightkins::PresetPairs{{"menu_probe_size", "2"}, {"menu_probe_effect", "cas"}};
  };
  return row;
}

// Equal text is enough, which is how "nan" matches itself. Otherwise both sides must be plain
// decimal numbers of the same value, so hexadecimal, a decimal comma, an empty text and the
// spellings of infinity match no differing text.
TEST(ValuesEqual, SameTextOrTheSameDecimalNumber) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"", "", true},        {"1", "1.0", true},         {"1", "1e0", true},
      {"30.0", "30", true},  {"nan", "nan", true},       {"", "0", false},
      {"0x10", "16", false}, {"inf", "infinity", false}, {"1,5", "1.5", false},
      {"+3", "3", true},     {"30", "30.000000", true},  {"low", "Low", false},
      {"2", "3", false},     {"-0", "0", true},          {"1.", "1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu::ValuesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(ValuesEqual, IgnoresTheCLocale) {
  // The result is null where the German locale is not installed. The checks then run under the
  // locale already set, and there is nothing to put back. Where it is installed, the decimal sign
  // is a comma, which would mislead number parsing that follows the locale.
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_TRUE(menu::ValuesEqual("30.5", "30.50"));
  EXPECT_FALSE(menu::ValuesEqual("30,5", "30.5"));
  if (german != nullptr) {
    std::setlocale(LC_NUMERIC, "C");
  }
}

using SettingsMenuValues = dawn::test::SettingsMenuTest;

TEST_F(SettingsMenuValues, StepsGiveTheNextValuesAndApplyThemLive) {
  Setting key = Row("menu_probe_key");
  key.key = true;
  Setting buttons = Row("menu_probe_buttons", {"back+rb", "back+y", ""});
  buttons.buttons = true;
  Setting enabled_by = Row("menu_probe_choice", {"low", "mid", "high"});
  enabled_by.enabled_by = "menu_probe_switch";
  // The cases share flags and run in order, so each starts from what the one before left. Both
  // wrapping cases end on "low" again, which is where the enabled_by case has to begin.
  const struct {
    const char* what;
    Setting row;
    int step;
    const char* flag;
    std::vector<std::string> values;  // the flag after each step
  } cases[] = {
      {"choice forward wraps",
       Row("menu_probe_choice", {"low", "mid", "high"}),
       1,
       "menu_probe_choice",
       {"mid", "high", "low"}},
      {"choice back wraps",
       Row("menu_probe_choice", {"low", "mid", "high"}),
       -1,
       "menu_probe_choice",
       {"high", "mid", "low"}},
      {"on/off", Row("menu_probe_switch"), 1, "menu_probe_switch", {"true", "false"}},
      {"combination", buttons, 1, "menu_probe_buttons", {"back+y", "", "back+rb"}},
      {"enabled_by steps as any row", enabled_by, 1, "menu_probe_choice", {"mid", "high"}},
      {"key rows do not step", key, 1, "menu_probe_key", {"F6", "F6"}},
      {"preset", PresetRow(), 1, "menu_probe_effect", {"fsr", "cas"}},
  };
  for (const auto& c : cases) {
    for (const std::string& value : c.values) {
      // The enabled_by row steps although its switch is off again by then. StepOption does not
      // look at the gate, so its callers have to.
      menu::StepOption(c.row, c.step);
      EXPECT_EQ(rex::cvar::GetFlagByName(c.flag), value) << c.what;
    }
  }
  // The preset began on quality, went to performance and came back, so the size has to be "2"
  // again along with the effect.
  EXPECT_EQ(rex::cvar::GetFlagByName("menu_probe_size"), "2") << "the preset's pairs";
  EXPECT_FALSE(std::filesystem::exists(settings_file())) << "a step writes nothing";
}

TEST_F(SettingsMenuValues, ARowOnNoOptionGoesToItsFirst) {
  Preset("menu_probe_buttons", "guide");
  const Setting row = Row("menu_probe_buttons", {"back+rb", "back+y"});
  EXPECT_EQ(menu::CurrentOptionIndex(row), -1);
  // Even a step backwards goes to the first option. With no current position there is nothing to
  // count from, and index -1 must not be stepped as if it were one.
  menu::StepOption(row, -1);
  EXPECT_EQ(rex::cvar::GetFlagByName("menu_probe_buttons"), "back+rb");
}

TEST_F(SettingsMenuValues, ANumberWrittenOtherwiseShowsItsOption) {
  // The flag is a double, so its text may be written differently from the option "30". The match
  // is by number and finds index 3.
  const Setting row = Row("menu_probe_strength", {"0", "10", "20", "30", "40"});
  EXPECT_EQ(menu::CurrentOptionIndex(row), 3);
  menu::StepOption(row, 1);
  EXPECT_DOUBLE_EQ(FLAGS_menu_probe_strength.Get(), 40.0);
}

TEST_F(SettingsMenuValues, VolumeAndFrameRateDisplayApplyAtOnce) {
  Setting volume = Row("game_volume", {"0", "50", "100"});
  Setting fps = Row("show_fps");
  menu::StepOption(volume, 1);  // 100 -> 0
  EXPECT_FLOAT_EQ(rex::audio::GetOutputGain(), 0.0f);
  // From 0 the next option is 50, and the gain follows within the call as 50 / 100 = 0.5. No turn
  // is needed.
  menu::StepOption(volume, 1);
  EXPECT_FLOAT_EQ(rex::audio::GetOutputGain(), 0.5f);
  // The display can only be toggled, so each change of the flag has to run the toggle exactly once
  // or the two drift apart.
  menu::StepOption(fps, 1);
  EXPECT_EQ(fps_flips(), 1);
  menu::StepOption(fps, 1);
  EXPECT_EQ(fps_flips(), 2);
}

TEST_F(SettingsMenuValues, ARefusedValueChangesNothing) {
  // The row offers "huge", but the flag's allowed values do not include it. The step has to fail
  // without leaving an unsaved change behind.
  const Setting row = Row("menu_probe_choice", {"low", "huge"});
  menu::StepOption(row, 1);
  EXPECT_EQ(rex::cvar::GetFlagByName("menu_probe_choice"), "low");
  EXPECT_FALSE(menu::HasUnsavedChanges());
  EXPECT_TRUE(log_.Has("Settings: menu_probe_choice does not take 'huge'"));
}

// Unsaved means different from the stored value, not touched, so stepping on and off again leaves
// nothing to ask about.
TEST_F(SettingsMenuValues, AChangeAndItsReturnLeaveNothingUnsaved) {
  const Setting row = Row("menu_probe_switch");
  menu::StepOption(row, 1);
  EXPECT_TRUE(menu::HasUnsavedChanges());
  menu::StepOption(row, 1);
  EXPECT_FALSE(menu::HasUnsavedChanges());
}

TEST_F(SettingsMenuValues, OnlyRowsForTheNextStartCountAsChangedForIt) {
  Setting later = Row("menu_probe_later", {"1", "2"});
  Setting marked = Row("menu_probe_switch");
  marked.restart = true;
  Setting immediate = Row("menu_probe_choice", {"low", "mid"});
  // Registration records the start values that the comparison needs, so it has to come before the
  // first step.
  Register({SettingsPage{"Probe", "Probe", {later, marked, immediate}}});
  for (const Setting* row : {&later, &marked, &immediate}) {
    EXPECT_FALSE(menu::ChangedForNextStart(*row)) << row->cvar;
    menu::StepOption(*row, 1);
  }
  EXPECT_TRUE(menu::ChangedForNextStart(later));
  EXPECT_TRUE(menu::ChangedForNextStart(marked));
  EXPECT_FALSE(menu::ChangedForNextStart(immediate));
  // A row without a flag has no start value to differ from.
  EXPECT_FALSE(menu::ChangedForNextStart(Row("")));
}

TEST_F(SettingsMenuValues, SaveWritesOnlyWhatChanged) {
  Register({});
  menu::SettingsMenuDialog dialog(&drawer_, &context_, false);
  // The flag stands at 100, the last option, so one step forward wraps to 40.
  menu::StepOption(Row("game_volume", {"40", "100"}), 1);  // 100 -> 40
  menu::StepOption(Row("menu_probe_switch"), 1);
  menu::StepOption(Row("menu_probe_switch"), 1);  // and back
  dialog.Save();
  const std::string file = dawn::test::ReadFileBytes(settings_file());
  // Changes are written under the flag's category as a section. The switch returned to its old
  // value and must not appear in the file.
  EXPECT_NE(file.find("[\"Audio\"]\ngame_volume = 40\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("menu_probe_switch"), std::string::npos) << file;
  EXPECT_TRUE(log_.Has("Settings menu: changes saved"));
  EXPECT_FALSE(menu::HasUnsavedChanges());
  EXPECT_EQ(menu::StoredValue("game_volume"), "40");
  EXPECT_TRUE(rex::cvar::LoadConfig(settings_file()).problems.empty()) << "reads back";

  // The second Save has nothing to store and must not renew the time, or the menu could report a
  // save that did not happen.
  const std::int64_t saved_at = dialog.saved_at;
  dialog.Save();
  EXPECT_EQ(dialog.saved_at, saved_at) << "nothing to store";
  EXPECT_EQ(log_.Lines("Settings menu: changes saved"), 1);
}

TEST_F(SettingsMenuValues, DontSavePutsValuesAndTheirEffectsBack) {
  Preset("game_volume", "70");
  // Preset changes only the flag. This brings the actual gain to 0.7, so flag and sound agree
  // before the menu records its values.
  menu::ApplyVolumeFlag();
  Register({});
  menu::SettingsMenuDialog dialog(&drawer_, &context_, false);
  menu::StepOption(Row("game_volume", {"70", "20"}), 1);
  menu::StepOption(Row("show_fps"), 1);
  menu::StepOption(Row("menu_probe_choice", {"low", "mid"}), 1);
  ASSERT_FLOAT_EQ(rex::audio::GetOutputGain(), 0.2f);
  ASSERT_EQ(fps_flips(), 1);

  // Answer 1 is "Don't save". It has to undo effects as well as flags: the gain returns from 0.2
  // to 0.7 and the display is toggled a second time.
  dialog.AnswerSavePrompt(1);
  EXPECT_EQ(FLAGS_game_volume.Get(), 70);
  EXPECT_FLOAT_EQ(rex::audio::GetOutputGain(), 0.7f);
  EXPECT_FALSE(FLAGS_show_fps.Get());
  EXPECT_EQ(fps_flips(), 2) << "the display is flipped back";
  EXPECT_EQ(rex::cvar::GetFlagByName("menu_probe_choice"), "low");
  EXPECT_TRUE(dialog.closed);
  EXPECT_TRUE(log_.Has("Settings menu: changes discarded"));
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(SettingsMenuValues, ActionRowsRunAfterTheMenuHasClosed) {
  Register({});
  int runs = 0;
  bool closed_when_run = false;
  // Created before the action, which captures this pointer by reference to read the dialog's state
  // at the moment it runs. The dialog therefore has to outlive its own closing here.
  auto dialog = std::make_unique<menu::SettingsMenuDialog>(&drawer_, &context_, false);
  Setting action = Row("");
  action.action = [&] {
    ++runs;
    closed_when_run = dialog->closed;
  };

  // Copied from the action, so it shares the same counter. The flag below makes it run at once,
  // inside ActivateRow.
  Setting immediate = action;
  immediate.immediate = true;
  menu::ActivateRow(*dialog, immediate);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(dialog->closed) << "an immediate row keeps the menu open";

  Setting question = action;
  question.confirm_en = "Quit the game?";
  question.confirm_de = "Spiel beenden?";
  // A row with a question does not run yet. It opens the confirmation with No highlighted, so a
  // second careless press does not carry the action out.
  menu::ActivateRow(*dialog, question);
  EXPECT_TRUE(dialog->confirm_open);
  EXPECT_EQ(dialog->confirm_choice, 1) << "No is highlighted";
  EXPECT_EQ(dialog->confirm_question_de, "Spiel beenden?");
  EXPECT_EQ(runs, 1);

  menu::StepOption(Row("menu_probe_switch"), 1);
  menu::ActivateRow(*dialog, action);
  EXPECT_TRUE(dialog->save_prompt_open) << "unsaved changes are asked about first";
  EXPECT_EQ(dialog->save_prompt_choice, 0);
  // Answer 2 goes back to the menu. It also drops the waiting action, which would otherwise run at
  // some later close the user did not connect with it.
  dialog->AnswerSavePrompt(2);
  EXPECT_FALSE(dialog->save_prompt_open);
  EXPECT_FALSE(dialog->pending_action);

  menu::StepOption(Row("menu_probe_switch"), 1);  // back: nothing unsaved
  // With nothing unsaved the dialog closes straight away and the action is only queued, so it does
  // not run while a frame is still being built.
  menu::ActivateRow(*dialog, action);
  EXPECT_TRUE(dialog->closed);
  EXPECT_EQ(runs, 1) << "not inside the frame";
  // Runs the queued action. By then the dialog is closed, which the action recorded for the last
  // check.
  context_.ExecuteDeferredFunctions();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(closed_when_run);
}

}  // namespace
