// What the open settings menu draws, read back from the frame's glyphs: the
// value texts, the hints of each state, the status line, the detail panel's
// prefix, chips, restart badge and legends, and what the mouse does to rows,
// value boxes and the prompt's buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawn_text.h"
#include "menu_input_fixture.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "rex/ui/imgui_compat.h"
#include "settings_menu_fixture.h"

// The choice and the gated pair are the dialog tests' own flags.
REX_DECLARE_FLAG(std::string, menu_nav_choice);
REX_DECLARE_FLAG(bool, menu_nav_gate);
REX_DECLARE_FLAG(std::string, menu_nav_gated);
REX_DEFINE_FLAG(std::string, menu_draw_custom, "mixed", "Probe", "A value of its own");
REX_DEFINE_FLAG(std::string, menu_draw_raw, "zzz", "Probe", "A value no option names");
REX_DEFINE_FLAG(std::string, menu_draw_keys, "F6, Ctrl+K", "Probe", "Two keys");
REX_DEFINE_FLAG(std::string, menu_draw_no_key, "", "Probe", "No key");
REX_DEFINE_FLAG(std::string, menu_draw_restart, "low", "Probe", "Read at start",
                {.allowed_values = {"low", "high"}});
REX_DEFINE_FLAG(std::string, menu_draw_buttons, "", "Probe", "A combination");

namespace {

using brightkins::Setting;
using brightkins::SettingsPage;

namespace menu = brightkins::settings_menu;

// The order must match the rows Open registers: Select presses Down that many times and RowMiddle
// multiplies by the number, so a row inserted in one place alone sends taps and clicks to the
// wrong row.
enum Row { kChoice, kCustom, kRaw, kKeys, kNoKey, kGated, kGate, kRestart, kAction, kButtons };

// The text without blanks, which draw no glyph.
std::string Squeezed(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Counts matches that do not overlap, since each search resumes behind the whole previous match.
// The part must not be empty, because the search would then never move on.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

class SettingsMenuDrawing : public dawn::test::SettingsMenuTest {
 protected:
  // Runs before the fixture's own destructor, so menu input is reset before the menu is shut down
  // and the flags are put back.
  ~SettingsMenuDrawing() override { dawn::test::ResetMenuInput(); }

  // Registers ten rows, one for each way a value can be drawn or chosen, then opens the menu by
  // its key. The second page has a single row, which the tab and scroll bar test needs. A failed
  // assertion here leaves this helper but does not stop the calling test.
  void Open() {
    Setting choice =
        brightkins::FlagSetting("menu_nav_choice", "Choice", "Wahl", "Pick one.", "",
                                {{"a", "Alpha", ""}, {"b", "Beta", ""}, {"c", "Gamma", ""}});
    Setting custom = brightkins::FlagSetting("menu_draw_custom", "Custom row", "", "Custom help.",
                                             "", {{"one", "One", ""}});
    // Reports a value that is none of the row's options. The raw row below has no such function,
    // so there the flag's own text "zzz" decides what is shown.
    custom.current = [] { return std::string("mixed"); };
    Setting raw = brightkins::FlagSetting("menu_draw_raw", "Raw row", "", "Raw help.", "",
                                          {{"one", "One", ""}});
    Setting keys = brightkins::FlagSetting("menu_draw_keys", "Keys row", "", "", "");
    keys.key = true;
    Setting no_key = brightkins::FlagSetting("menu_draw_no_key", "No key row", "", "", "");
    no_key.key = true;
    Setting gated = brightkins::FlagSetting("menu_nav_gated", "Gated", "", "Gated help.", "",
                                            {{"x", "Ex", ""}, {"y", "Why", ""}});
    // Ties the row to the gate's flag: while that is off, clicks on the value box are ignored and
    // the help gets a prefix naming the gate's row.
    gated.enabled_by = "menu_nav_gate";
    Setting gate = brightkins::FlagSetting("menu_nav_gate", "Gate", "", "", "",
                                           {{"false", "Off", ""}, {"true", "On", ""}});
    Setting restart = brightkins::FlagSetting("menu_draw_restart", "Restart row", "", "", "",
                                              {{"low", "Low", ""}, {"high", "High", ""}});
    restart.restart = true;
    // No flag stands behind this row. It has an action instead of a value, which is why its box
    // reads "Open".
    Setting action = brightkins::FlagSetting("", "Act", "", "", "");
    action.action = [] {};
    Setting buttons = brightkins::ButtonSetting("menu_draw_buttons", "Buttons row", "", "", "",
                                                {{"", "Off", ""}});
    Register(
        {SettingsPage{"Game",
                      "Spiel",
                      {choice, custom, raw, keys, no_key, gated, gate, restart, action, buttons}},
         SettingsPage{"Other", "Andere", {choice}}});
    // Opening by key rather than by pad matters later: the button row's legend starts out with the
    // keyboard picture because of it.
    rex::ui::KeyEvent f4;
    f4.virtual_key = rex::ui::ParseVirtualKey("F4");
    rex::ui::ProcessKeyEvent(f4);
    Turn();  // nothing held: the menu takes input from now on
    ASSERT_TRUE(brightkins::IsMenuOpen());
  }
  // Down to the row from the first one.
  void Select(Row row) {
    // The presses count from whatever row is selected now, so the row number is right only while
    // the first row is selected. From elsewhere the caller passes the difference.
    for (int i = 0; i < row; ++i) {
      Tap(ImGuiNamedKey_DownArrow);
    }
  }
  // Reads the frame built last. After a flag or the menu's state is changed directly, a Turn has
  // to come first or the old text is returned.
  std::string Drawn() { return Squeezed(dawn::test::DrawnText(drawer_, "##settings_menu")); }
  // Leaves the drawer's context current, so the caller can write to the returned reference.
  ImGuiIO& Io() {
    ImGui::SetCurrentContext(drawer_.context());
    return ImGui::GetIO();
  }
  void MoveMouse(ImVec2 to) {
    Io().MousePos = to;
    Turn();
  }
  // Takes three frames: one to hover, one with the button down and one with it up. ImGui sees a
  // press or release only as a difference between frames, so setting both within one frame would
  // show it no click.
  void Click(ImVec2 at) {
    MoveMouse(at);
    Io().MouseDown[0] = true;
    Turn();
    Io().MouseDown[0] = false;
    Turn();
  }

  // Where the layout puts things on the 1280 x 720 display (scale 720 / 1080).
  static float S(float v) { return v * 720.0f / 1080.0f; }
  // In pixels the panel runs from 76.8 to 1203.2 across and begins 50.4 from the top. These
  // fractions, like the S() offsets below, repeat the menu's layout and have to change along with
  // it.
  static constexpr float kPanelLeft = 0.06f * 1280;
  static constexpr float kPanelTop = 0.07f * 720;
  static constexpr float kPanelRight = 0.94f * 1280;
  // The list takes the left 60 percent of the panel: 76.8 + 0.6 * 1126.4 = 752.64.
  static float ListRight() { return kPanelLeft + 0.6f * (kPanelRight - kPanelLeft); }
  // Row 0 has its middle at 50.4 + 112 + 21.3 = 183.7 and each further row lies 48 lower. No
  // scroll offset is included, so it holds only while the list stands at its top.
  static float RowMiddle(int row) { return kPanelTop + S(168) + row * S(72) + S(32); }
  // In the value box, left or right of its centre.
  static ImVec2 ValueBox(int row, bool right) {
    // The box ends at 740.64. A click on the right half lands at about 714, one on the left half
    // at about 587.
    const float box_right = ListRight() - S(18);
    return ImVec2(box_right - (right ? S(40) : S(230)), RowMiddle(row));
  }
  static ImVec2 Label(int row) { return ImVec2(kPanelLeft + S(60), RowMiddle(row)); }
};

// Each kind of row turns its value into text differently: an option by its label, a value without
// an option as it is, a list of keys joined by a slash and an empty key as "none".
TEST_F(SettingsMenuDrawing, ValueBoxesShowOptionsCustomRawTextsKeyListsAndNone) {
  Open();
  const std::string drawn = Drawn();
  for (const char* shown : {"Alpha", "Custom", "zzz", "F6/Ctrl+K", "none", "Ex", "Open"}) {
    EXPECT_NE(drawn.find(shown), std::string::npos) << shown << " in " << drawn;
  }
  // Enter on a key row starts waiting for a key instead of stepping a value, and the box says so.
  Select(kKeys);
  Tap(ImGuiNamedKey_Enter);
  EXPECT_NE(Drawn().find("Pressakey..."), std::string::npos);
}

TEST_F(SettingsMenuDrawing, TheHintsFollowTheSelectedRowAndTheBoxes) {
  Open();
  std::string drawn = Drawn();
  for (const char* hint : {"Change", "Page", "Save", "Close"}) {
    EXPECT_NE(drawn.find(hint), std::string::npos) << hint;
  }
  EXPECT_EQ(Count(drawn, "Open"), 1) << "only the action row's own text";
  Select(kAction);
  drawn = Drawn();
  EXPECT_EQ(Count(drawn, "Open"), 2) << "and the hint";
  EXPECT_EQ(drawn.find("Change"), std::string::npos);
  // Goes up from the action row to the restart row, which has a second option to step to. Without
  // a change Escape would not bring up the save prompt.
  Tap(ImGuiNamedKey_UpArrow);
  Tap(ImGuiNamedKey_RightArrow);  // a change, so back asks
  Tap(ImGuiNamedKey_Escape);
  drawn = Drawn();
  EXPECT_NE(drawn.find("Savechanges?"), std::string::npos);
  EXPECT_NE(drawn.find("Choose"), std::string::npos);
  EXPECT_NE(drawn.find("Back"), std::string::npos);
  EXPECT_NE(drawn.find("Change"), std::string::npos) << "the row's own hint stays";
  for (const char* hint : {"Page", "Close"}) {
    EXPECT_EQ(drawn.find(hint), std::string::npos) << hint << " while the prompt is open";
  }
}

TEST_F(SettingsMenuDrawing, TheStatusLineSaysWhatIsNotSavedOrWaitsForTheNextStart) {
  Open();
  EXPECT_EQ(Drawn().find("Notsavedyet"), std::string::npos);
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_NE(Drawn().find("Notsavedyet:Ysaves"), std::string::npos);
  Tap(ImGuiNamedKey_LeftArrow);
  EXPECT_EQ(Drawn().find("Notsavedyet"), std::string::npos) << "changed back: nothing unsaved";

  // Set by hand instead of registering as the launcher's child, so the status line can be tested
  // with all rows still on the page.
  menu::State().launcher_filtered = true;
  Turn();
  EXPECT_NE(Drawn().find("Graphicsandstart-upsettings:inthehubbeforestarting"), std::string::npos);
  // Registration recorded "low" as the start value, so "high" makes the row count as waiting for
  // the next start although no step was taken in the menu.
  Preset("menu_draw_restart", "high");  // differs from its value at start
  Turn();
  const std::string drawn = Drawn();
  EXPECT_NE(drawn.find("Changesmarkedwithadotapplyatthenextstart"), std::string::npos);
  EXPECT_EQ(drawn.find("inthehub"), std::string::npos) << "the dot text comes first";
}

TEST_F(SettingsMenuDrawing, TheDetailPanelExplainsTheSelectedRow) {
  Open();
  std::string drawn = Drawn();
  EXPECT_NE(drawn.find("Pickone.AlphaBetaGamma"), std::string::npos) << "help, then the chips";
  Select(kGated);
  // The prefix quotes the label of the row that owns the gate's flag, not the flag's name, and
  // stands in front of the row's own help.
  EXPECT_NE(Drawn().find("Onlywith\"Gate\"on.Gatedhelp."), std::string::npos);
  Preset("menu_nav_gate", "true");
  Turn();
  EXPECT_EQ(Drawn().find("Onlywith"), std::string::npos) << "the gate is on";

  // The gated row is selected at this point, so the difference, 7 - 5 = 2, gives the presses still
  // needed.
  Select(static_cast<Row>(kRestart - kGated));
  drawn = Drawn();
  EXPECT_NE(drawn.find("Appliesatthenextstart"), std::string::npos);
  EXPECT_EQ(drawn.find("Changed:"), std::string::npos);
  Tap(ImGuiNamedKey_RightArrow);
  EXPECT_NE(Drawn().find("Changed:appliesatthenextstart"), std::string::npos);
}

TEST_F(SettingsMenuDrawing, AButtonRowsLegendFollowsTheKeyboardOrTheController) {
  // The legend names mnk_mode only while that flag is off, so it is switched off before the menu
  // opens.
  Preset("mnk_mode", "false");
  Open();
  Select(kButtons);
  EXPECT_NE(Drawn().find("Playingwiththekeyboardisoff(mnk_mode)"), std::string::npos)
      << "opened with a key: the keyboard picture";
  dawn::test::MenuInputRig rig;
  const rex::input::DeviceId pad = rig.Plug();
  // Up and then down, each followed by a release, brings the selection back to the button row.
  // What remains is that a pad was used last, which is what switches the legend.
  const std::uint16_t presses[] = {rex::input::kButtonDpadUp, 0, rex::input::kButtonDpadDown, 0};
  for (const std::uint16_t buttons : presses) {
    rig.pads().SetButtons(pad, buttons);
    rig.Poll(pad);
    Turn();
  }
  const std::string drawn = Drawn();
  EXPECT_EQ(drawn.find("mnk_mode"), std::string::npos) << "a pad in use: the controller picture";
  EXPECT_NE(drawn.find("Off:nocontrollerbutton"), std::string::npos) << drawn;
  // A comma separates the entries and a plus joins buttons within one, so this value gives the two
  // lines "Back+Start" and "hold B".
  Preset("menu_draw_buttons", "back+start,hold_b");
  Turn();
  EXPECT_NE(Drawn().find("Back+StartholdB"), std::string::npos) << "one legend line per entry";
}

TEST_F(SettingsMenuDrawing, TheMouseSelectsOnlyWhenMovedAndStepsValuesInTheirBoxes) {
  Open();
  MoveMouse(ImVec2(4, 4));  // ImGui's first mouse position moves nothing
  MoveMouse(Label(kRaw));
  EXPECT_NE(Drawn().find("Rawhelp."), std::string::npos) << "a moved mouse selects";
  // The key moves the selection from the raw row to the custom row while the pointer still rests
  // on the raw one. The extra frames would let a resting mouse take the selection back if position
  // alone counted.
  Tap(ImGuiNamedKey_UpArrow);
  Turn();
  Turn();
  const std::string drawn = Drawn();
  EXPECT_NE(drawn.find("Customhelp."), std::string::npos)
      << "the resting mouse leaves the keys' row";
  EXPECT_EQ(drawn.find("Rawhelp."), std::string::npos);
  Click(ValueBox(kChoice, true));
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "b") << "right of the centre: the next value";
  // Two clicks on the left half go from "b" to "a" and then wrap round to "c", the last option.
  Click(ValueBox(kChoice, false));
  Click(ValueBox(kChoice, false));
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "c") << "left: the one before, wrapping";
  // The gate is still off here. A click that got through would have stepped the value from "x" to
  // "y".
  Click(ValueBox(kGated, true));
  EXPECT_EQ(FLAGS_menu_nav_gated.Get(), "x") << "a disabled row's box ignores clicks";
  Click(ValueBox(kKeys, true));
  EXPECT_NE(Drawn().find("Pressakey..."), std::string::npos) << "a key row's box captures";
}

// The scroll bar's left edge lies 8 from the list's right edge.
bool ScrollBarDrawn(const rex::ui::ImGuiDrawer& drawer, float x) {
  ImGui::SetCurrentContext(drawer.context());
  const ImDrawData* data = ImGui::GetDrawData();
  // Without draw data the loop does not run and the answer is false, the same as for a bar that is
  // not drawn.
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    // Looks only at the menu window's own list, so a vertex of another window at the same place
    // does not count. The string_view makes this a comparison of text rather than of pointers.
    if (list->_OwnerName == nullptr || std::string_view(list->_OwnerName) != "##settings_menu") {
      continue;
    }
    // One vertex within 0.6 pixels of x is enough, so an edge shifted by part of a pixel is still
    // found.
    if (std::any_of(list->VtxBuffer.begin(), list->VtxBuffer.end(),
                    [x](const ImDrawVert& vertex) { return std::abs(vertex.pos.x - x) < 0.6f; })) {
      return true;
    }
  }
  return false;
}

TEST_F(SettingsMenuDrawing, AClickOnATabShowsItsPageWithAScrollBarOnlyWhenRowsAreHidden) {
  Open();
  const float bar = ListRight() + S(8);
  EXPECT_TRUE(ScrollBarDrawn(drawer_, bar)) << "ten rows, nine in view";
  ImGui::SetCurrentContext(drawer_.context());
  // A tab is as wide as its title plus S(40). The click below skips the first tab and the gap of
  // S(12), then goes S(10) into the second, so the width must be measured with the font and size
  // the menu uses.
  const float first_tab = brightkins::TextSize(brightkins::BodyFont(), S(22), "Game").x + S(40);
  Click(ImVec2(kPanelLeft + S(38) + first_tab + S(12) + S(10), kPanelTop + S(100) + S(23)));
  const std::string drawn = Drawn();
  EXPECT_EQ(drawn.find("Rawrow"), std::string::npos) << "the other page: " << drawn;
  EXPECT_NE(drawn.find("Pickone."), std::string::npos);
  EXPECT_FALSE(ScrollBarDrawn(drawer_, bar)) << "its one row fits";
}

TEST_F(SettingsMenuDrawing, TheMouseAnswersTheSavePrompt) {
  Open();
  Tap(ImGuiNamedKey_RightArrow);
  Tap(ImGuiNamedKey_Escape);
  ASSERT_NE(Drawn().find("Savechanges?"), std::string::npos);
  // The prompt's box is 420 high, centred on the panel; its second button, "Don't save".
  const float box_top = 360 - S(420) / 2;
  // The box top is at 360 - 140 = 220, which puts the click at 220 + 148 + 20 = 388 down, in the
  // middle of the display's width.
  Click(ImVec2(640, box_top + S(222) + S(30)));
  EXPECT_FALSE(brightkins::IsMenuOpen());
  // The change to "b" had already been applied live, so finding "a" shows that this button put the
  // old value back.
  EXPECT_EQ(FLAGS_menu_nav_choice.Get(), "a");
}

}  // namespace
