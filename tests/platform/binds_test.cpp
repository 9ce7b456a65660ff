/*
 * Follows a key from its name to the action bound to it. Key names and SDL codes become virtual
 * key codes, and comma-separated lists become chords of a key and its modifiers. A bind keeps its
 * key list in a flag, so setting that flag moves the action to another key. Key events built by
 * hand and real ones from a window's SDL queue both end in ProcessKeyEvent, which runs the
 * matching action and marks the event as handled.
 */
#include "rex/ui/binds.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rex/cvar.h"
#include "rex/ui/keys.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

TEST(Keys, NamesAndCodesOfTheKeyTable) {
  struct Case {
    const char* text;
    VirtualKey key;
    const char* name;  // VirtualKeyToString of the code
  } cases[] = {
      {"F3", 0x72, "F3"},
      {"f10", 0x79, "F10"},
      {"F24", 0x87, "F24"},
      {"Backtick", 0xC0, "Backtick"},
      {"Back", 0x08, "Backspace"},
      {"Backspace", 0x08, "Backspace"},
      {"Return", 0x0D, "Return"},
      {"Escape", 0x1B, "Escape"},
      {"Plus", 0xBB, "Plus"},
      {"Minus", 0xBD, "Minus"},
      {"LBracket", 0xDB, "LBracket"},
      {"Quote", 0xDE, "Quote"},
      {"Control", 0x11, "Control"},
      {"Shift", 0x10, "Shift"},
      {"Alt", 0x12, "Alt"},
      {"A", 0x41, "A"},
      {"z", 0x5A, "Z"},
      {"7", 0x37, "7"},
      {"Numpad4", 0x64, "Numpad4"},
      {"PageDown", 0x22, "PageDown"},
      {"Delete", 0x2E, "Delete"},
      {"Left", 0x25, "Left"},
      {"Space", 0x20, "Space"},
      {"", 0, ""},
      {"F25", 0, ""},
      {"Ctrl", 0, ""},
  };
  // Parsing ignores case and accepts aliases, but each code has one name: "Back" gives 0x08, which
  // reads back as "Backspace". Unknown text gives 0, and 0 gives an empty name.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVirtualKey(c.text), c.key) << c.text;
    EXPECT_EQ(VirtualKeyToString(c.key), c.name) << c.text;
  }
  EXPECT_EQ(VirtualKeyToString(0xFF), "");
  // SDL tells apart keys that share one code here: keypad Enter counts as Return, and right Shift
  // as Shift.
  EXPECT_EQ(VirtualKeyFromSdlKeycode(SDLK_KP_ENTER), 0x0D);
  EXPECT_EQ(VirtualKeyFromSdlKeycode(SDLK_RSHIFT), 0x10);
  EXPECT_EQ(VirtualKeyFromSdlKeycode(SDLK_UNKNOWN), 0);
}

TEST(Keys, KeyListsWithChords) {
  // Five entries give three chords: the unknown name and the empty entry after the last comma are
  // dropped, and spaces around names and plus signs are ignored.
  const std::vector<KeyChord> chords = ParseKeyList("F3, Control+F4,Nothing,Shift + Alt+Home,");
  ASSERT_EQ(chords.size(), 3u);
  EXPECT_EQ(chords[0].key, 0x72);
  EXPECT_EQ(chords[0].modifiers, ModifierKeys{});
  EXPECT_EQ(chords[1].key, 0x73);
  EXPECT_EQ(chords[1].modifiers, (ModifierKeys{.shift = false, .control = true, .alt = false}));
  EXPECT_EQ(chords[2].key, 0x24);
  EXPECT_EQ(chords[2].modifiers, (ModifierKeys{.shift = true, .control = false, .alt = true}));
  EXPECT_TRUE(ParseKeyList("F4+Control").empty()) << "F4 is no modifier";
}

class BindTest : public ::testing::Test {
 protected:
  // Binds outlive a test unless released, and their actions hold references to the test's local
  // counters.
  void TearDown() override { ReleaseBinds(); }

  static KeyEvent Press(VirtualKey key, ModifierKeys modifiers = {}) {
    KeyEvent event;
    event.virtual_key = key;
    event.modifiers = modifiers;
    return event;
  }
};

TEST_F(BindTest, ProcessKeyEventRunsTheBoundActionsAndRebindingTakesEffect) {
  int menu = 0;
  int overlay = 0;
  RegisterBind("bind_test_menu", "F6", "Open the test menu", [&] { ++menu; });
  RegisterBind("bind_test_overlay", "F3,Control+F8", "Flip the test overlay", [&] { ++overlay; });
  EXPECT_EQ(cvar::GetFlagInfo("bind_test_menu")->category, "Binds");
  EXPECT_EQ(cvar::GetFlagInfo("bind_test_menu")->help, "Open the test menu");

  // The counters add up from case to case. Modifiers must match exactly, so Shift+F6 does not run
  // a bind on plain F6, just as F8 alone does not run Control+F8.
  struct Case {
    KeyEvent event;
    bool handled;
    int menu;
    int overlay;
  } cases[] = {
      {Press(0x75), true, 1, 0},
      {Press(0x72), true, 1, 1},
      {Press(0x77), false, 1, 1},  // F8 without Control
      {Press(0x77, {.shift = false, .control = true, .alt = false}), true, 1, 2},
      {Press(0x75, {.shift = true, .control = false, .alt = false}), false, 1, 2},
      {Press(0x41), false, 1, 2},
  };
  for (Case& c : cases) {
    EXPECT_EQ(ProcessKeyEvent(c.event), c.handled) << VirtualKeyToString(c.event.virtual_key);
    EXPECT_EQ(c.event.handled, c.handled);
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(overlay, c.overlay);
  }
  KeyEvent repeat = Press(0x75);
  // Marks the key as already down before this event.
  repeat.prev_state = true;
  EXPECT_FALSE(ProcessKeyEvent(repeat)) << "an auto-repeat fires nothing";

  // From here F6 must be dead and F2 live, without registering the bind again.
  ASSERT_TRUE(cvar::SetFlagByName("bind_test_menu", "F2"));
  KeyEvent old_key = Press(0x75);
  KeyEvent new_key = Press(0x71);
  EXPECT_FALSE(ProcessKeyEvent(old_key));
  EXPECT_TRUE(ProcessKeyEvent(new_key));
  EXPECT_EQ(menu, 2);

  // Registering again replaces the action and keeps the rebound key.
  RegisterBind("bind_test_menu", "F6", "Open the test menu", [&] { menu += 10; });
  KeyEvent again = Press(0x71);
  ProcessKeyEvent(again);
  // The new action adds 10 to the earlier 2. A press that also ran the old action would give 13.
  EXPECT_EQ(menu, 12);
}

// The action of F12 adds a bind and sends F11 while its own key event is still being processed, so
// ProcessKeyEvent must cope with nested calls and with binds that change under it.
TEST_F(BindTest, AnActionMayRegisterBindsAndPressKeys) {
  int second = 0;
  RegisterBind("bind_test_second", "F11", "second", [&] { ++second; });
  RegisterBind("bind_test_first", "F12", "first", [] {
    RegisterBind("bind_test_third", "F1", "third", [] {});
    KeyEvent chained;
    chained.virtual_key = 0x7A;  // F11
    ProcessKeyEvent(chained);
  });
  KeyEvent press = Press(0x7B);
  EXPECT_TRUE(ProcessKeyEvent(press));
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(cvar::GetFlagInfo("bind_test_third").has_value());
  ReleaseBinds();
  EXPECT_FALSE(cvar::GetFlagInfo("bind_test_third").has_value()) << "binds release their flags";
}

// The window's key presses reach the binds the same way.
class BindListener : public WindowInputListener {
 public:
  // Passes the event on by reference, so the handled mark reaches the window's copy.
  void OnKeyDown(KeyEvent& event) override { ProcessKeyEvent(event); }
  void OnKeyUp(KeyEvent& /*event*/) override {}
};

// Queues a made-up key event for the window to pick up at its next ProcessEvents.
void PushKey(Uint32 type, SDL_Keycode key, Uint16 mod, Uint8 repeat) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&event);
}

TEST_F(BindTest, AKeyPressOfTheWindowReachesTheSameBind) {
  WindowedAppContext context;
  std::unique_ptr<Window> window = Window::Create(context, "keys", 320, 200);
  ASSERT_TRUE(window);
  BindListener listener;
  window->AddInputListener(&listener);
  int presses = 0;
  RegisterBind("bind_test_window", "F6", "window", [&] { ++presses; });

  window->ProcessEvents();  // the window's own start-up events
  // Both presses are queued before the events are processed, and only the first may count.
  PushKey(SDL_KEYDOWN, SDLK_F6, KMOD_NONE, 0);
  PushKey(SDL_KEYDOWN, SDLK_F6, KMOD_NONE, 1);  // auto-repeat
  window->ProcessEvents();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(IsVirtualKeyDown(0x75)) << "held keys are tracked for the keyboard driver";
  PushKey(SDL_KEYUP, SDLK_F6, KMOD_NONE, 0);
  window->ProcessEvents();
  EXPECT_FALSE(IsVirtualKeyDown(0x75));

  // A press made by the program: the key comes from the bind's flag, whose text "F6" parses to
  // 0x75, so it would follow a rebinding.
  KeyEvent program_press;
  program_press.virtual_key = ParseVirtualKey(cvar::GetFlagByName("bind_test_window"));
  EXPECT_TRUE(ProcessKeyEvent(program_press));
  EXPECT_EQ(presses, 2);
  // The window was created first and so outlives the listener; it must not keep a pointer to it.
  window->RemoveInputListener(&listener);
}

}  // namespace
}  // namespace rex::ui
