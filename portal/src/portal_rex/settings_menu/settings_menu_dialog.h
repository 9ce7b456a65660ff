#pragma once

// The settings menu over the running game. While open it holds the game's
// input. Its fields are the menu's state of one opening, shared with the row
// operations (menu_values.h); the registration makes, shows and deletes it.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "portal_rex/settings_menu/menu_input.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::ui {
class WindowedAppContext;
}

namespace brightkins::settings_menu {

// Steady-clock nanoseconds.
using MenuClock = std::function<std::int64_t()>;
std::int64_t SteadyNanoseconds();

class SettingsMenuDialog final : public rex::ui::ImGuiDialog {
 public:
  // With deferred_start the menu waits (at most 3 s) for another menu to hand
  // the input back, then starts itself.
  SettingsMenuDialog(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                     bool deferred_start, MenuClock clock = SteadyNanoseconds);
  // A menu that is open still hands the input back.
  ~SettingsMenuDialog() override;

  // Takes the input and begins the menu.
  void Start();
  // Ends the menu and runs on_closed; only the first call does anything.
  void Close();
  // Stores the changed values into the settings file; the menu stays open.
  // False when a value could not be stored: it stays unsaved, and save_failure
  // tells why until the next save.
  bool Save();
  // Saves, then closes and runs the pending action; a failed save closes
  // only the prompt and drops the action.
  void SaveAndClose();
  // The "Save changes?" answer: 0 save and close, 1 discard and close, any
  // other goes back to the menu.
  void AnswerSavePrompt(int choice);

  // Every frame: waits for a deferred start, then reads the input and acts on
  // it (key capture while a key row waits for a key).
  void OnDraw(ImGuiIO& io) override;

  // The player's intents this frame from every controller and the keyboard;
  // none until the input that opened the menu has been released.
  MenuInput ReadMenuInput();
  // Yes in the confirmation box: the question's action runs after the menu
  // has closed (after "Save changes?" when there are unsaved changes).
  void ConfirmYes();
  // Acts on the intents: the confirmation box, the save prompt, save, back,
  // paging, moving between rows and changing the selected row.
  void Navigate(const MenuInput& input);
  // Takes the next key pressed as the capturing key row's value.
  void ListenForKey();

  // The whole menu over the game this frame, with its mouse handling.
  void Draw(ImGuiIO& io);
  // The selected row explained: help, choices, restart badge and, for button
  // rows, the controller or keyboard picture with its legend.
  void DrawDetailPanel(ImDrawList* list, ImVec2 min, ImVec2 max);

  std::int64_t Now() const { return clock_(); }

  std::function<void()> on_closed;
  rex::ui::WindowedAppContext* app_context;
  bool closed = false;
  bool focus_next = true;  // the window takes the focus on the next drawn frame
  ReleaseWait release_wait{
      ReleaseFrame::kHeldBack};  // input is ignored until the opening input is released
  bool deferred_start;
  bool save_prompt_open = false;
  int save_prompt_choice = 0;  // 0 save, 1 don't save, 2 back to the settings
  bool confirm_open = false;
  std::string capture_flag;  // the key row waiting for a key
  int confirm_choice = 1;    // 0 yes, 1 no
  std::string confirm_question_en;
  std::string confirm_question_de;
  std::function<void()> confirm_action;
  std::function<void()> pending_action;  // runs after the menu has closed
  std::int64_t created_at;
  std::int64_t saved_at = 0;
  std::string save_failure;  // why the last save did not store every value
  std::size_t page_index = 0;
  std::size_t row_index = 0;
  std::int64_t first_row = 0;       // first visible row of the list
  std::int64_t last_seen_row = -1;  // selected row at the last scroll step
  float wheel_rest = 0;             // mouse-wheel rows not yet applied
  std::int64_t opened_at;
  std::unordered_map<rex::input::DeviceId, PadMemory> pads;
  bool keyboard_mode = false;  // hints show keys, not controller buttons

 private:
  MenuClock clock_;
};

}  // namespace brightkins::settings_menu
