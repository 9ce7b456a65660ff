#pragma once

// What the portal check and the portal overview share: input from every
// connected controller and the keyboard, ignored until all pads are let go,
// and the small pieces they draw (tags, element colours). UI thread.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "portal/brightkin_catalog.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/portal_menu/navigation.h"
#include "rex/input/input_types.h"
#include "rex/ui/imgui_drawer.h"

namespace brightkins {

inline constexpr ImGuiWindowFlags kFullScreenDialogFlags = 0x301BF;
inline constexpr ImU32 kDimColour = 0x961E0A06;

// The kinds of figure both list, and their close hint.
inline constexpr BilingualText kKindPlayer{"Player %u's Brightkin", "Brightkin von Spieler %u"};
inline constexpr BilingualText kKindNoPlayer{"Brightkin without a player",
                                             "Brightkin ohne Spieler"};
inline constexpr BilingualText kKindItem{"Magic item", "Magisches Objekt"};
inline constexpr BilingualText kKindSidekick{"Sidekick", "Mini-Brightkin"};
inline constexpr BilingualText kHintClose{"Close", "Schließen"};

class FullScreenInput {
 public:
  // This frame's events. Every pad's repeat timers advance each frame; until
  // all pads are released (and extra_key_up holds) nothing is reported.
  MenuEvents Gather(bool extra_key_up = true);
  // The pads were let go once: input counts from now on.
  bool ready() const { return !release_wait_.waiting(); }

 private:
  ReleaseWait release_wait_{ReleaseFrame::kHeldBack};
  std::unordered_map<rex::input::DeviceId, PadNavState> pad_states_;
};

// A dialog over the whole display that owns the menu input while open. It
// closes by marking itself closed, releasing the input and asking for its
// deletion, which happens later, never inside its own OnDraw.
class FullScreenDialog : public rex::ui::ImGuiDialog {
 public:
  ~FullScreenDialog() override;

  // Sets the UI scale, handles the frame's input, then draws unless that
  // closed the dialog.
  void OnDraw(ImGuiIO& io) final;
  // Nothing once closed.
  void Close();

  bool closed = false;

 protected:
  FullScreenDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close);

  virtual void HandleInput() = 0;
  virtual void Draw(ImGuiIO& io) = 0;
  // Runs first in Close (the overview gives the game its frames back).
  virtual void OnClosing() {}
  // The window over the display with the dim layer; End fades it in.
  ImDrawList* BeginWindow(ImGuiIO& io, const char* name);
  void EndWindow(ImDrawList* list);

  FullScreenInput input_;

 private:
  std::function<void()> on_close_;
  bool focus_pending_ = true;
  std::int64_t opened_at_ = 0;
  int first_vertex_ = 0;
};

struct ElementColours {
  ImU32 glow;
  ImU32 selected_card;
  ImU32 other_card;
};
// Element 1 to 10; any other value gives the colours for no element.
ElementColours ColoursOfElement(int element);

// A filled, rounded tag with the text; its size in pixels is returned.
ImVec2 DrawTag(ImDrawList* list, ImVec2 pos, std::string_view text, ImU32 fill, ImU32 text_colour,
               float font_size);
}  // namespace brightkins
