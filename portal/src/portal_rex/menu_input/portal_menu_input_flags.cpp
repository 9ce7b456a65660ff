// The menu input layer's flags. None has a change callback: the layer reads
// each where it uses it, on every poll, so a new value applies at once.

#include <cstdint>
#include <string>

#include "rex/cvar.h"

namespace {

// Sets only the range; the other options keep their defaults.
rex::cvar::FlagOptions IntRange(double min, double max) {
  rex::cvar::FlagOptions options;
  options.range = rex::cvar::Range{min, max};
  return options;
}

}  // namespace

// By default guide opens the menu on the press, back+start when the second button goes down, and
// back alone after portal_menu_hold_ms.
REX_DEFINE_FLAG(std::string, portal_menu_open_buttons, "guide,back+start,hold_back", "Portal",
                "Controller buttons that open the portal menu, comma-separated: a button (guide, "
                "back, start, a, b, x, y, lb, rb, ls, rs, up, down, left, right), a chord joined "
                "with + (back+start), or hold_<button> to hold it");
// Shares back with the default hold_back entry. Once back+y has fired, the detector's latch stops
// hold_back from firing as well while back stays down.
REX_DEFINE_FLAG(
    std::string, portal_item_off_buttons, "back+y", "Portal",
    "Controller buttons that take the item (magic item, adventure pack) off the portal "
    "without opening the menu; same format as portal_menu_open_buttons, empty for none");
// Both stick presses can be withheld, so with this default a single one may reach the game up to
// portal_menu_chord_ms late.
REX_DEFINE_FLAG(std::string, player_menu_buttons, "ls+rs", "Input",
                "Controller buttons that open the player menu (which controller plays as which "
                "player); same format as portal_menu_open_buttons, empty for none");
// The one combination that can act while a menu is open, provided a close handler is set.
REX_DEFINE_FLAG(std::string, settings_menu_buttons, "back+rb", "Input",
                "Controller buttons that open the settings menu; same format as "
                "portal_menu_open_buttons, empty for none");

// The name becomes the flag's suffix and must agree with the declaration and the table row in the
// remapping source.
#define DAWN_PAD_MAP_FLAG(name, what)                                               \
  REX_DEFINE_FLAG(std::string, pad_map_##name, "", "Input",                         \
                  "What " what                                                      \
                  " does in the game: a, b, x, y, lb, rb, lt, rt, ls, rs, or off; " \
                  "empty: what it says on it")
DAWN_PAD_MAP_FLAG(a, "the A button");
DAWN_PAD_MAP_FLAG(b, "the B button");
DAWN_PAD_MAP_FLAG(x, "the X button");
DAWN_PAD_MAP_FLAG(y, "the Y button");
DAWN_PAD_MAP_FLAG(lb, "the left shoulder button");
DAWN_PAD_MAP_FLAG(rb, "the right shoulder button");
DAWN_PAD_MAP_FLAG(lt, "the left trigger");
DAWN_PAD_MAP_FLAG(rt, "the right trigger");
DAWN_PAD_MAP_FLAG(ls, "the left stick press");
DAWN_PAD_MAP_FLAG(rs, "the right stick press");
#undef DAWN_PAD_MAP_FLAG

// At 100 the game's motor speeds pass unchanged, at 0 the motors stay still.
REX_DEFINE_FLAG(std::int32_t, pad_rumble_p1, 100, "Input",
                "How strongly player 1's controller vibrates, 0-100 %", IntRange(0, 100));
REX_DEFINE_FLAG(std::int32_t, pad_rumble_p2, 100, "Input",
                "How strongly player 2's controller vibrates, 0-100 %", IntRange(0, 100));
// Also the longest time a button of such an entry is kept from the game, so a higher value makes a
// plain long press arrive later.
REX_DEFINE_FLAG(std::int32_t, portal_menu_hold_ms, 600, "Portal",
                "How long a hold_<button> entry of the *_buttons settings must be held",
                IntRange(100, 5000));
// At 0 the first button is still hidden on the poll where it goes down and let through on the
// next; the chord itself can complete at any later time.
REX_DEFINE_FLAG(std::int32_t, portal_menu_chord_ms, 150, "Portal",
                "How long the first button of an open chord is kept from the game while waiting "
                "for the others",
                IntRange(0, 1000));
// Counts from 1, whereas the layer's own player numbers start at 0.
REX_DEFINE_FLAG(std::int32_t, keyboard_player, 1, "Input",
                "Which player the keyboard plays as (1-2, the games have two); 2 tries co-op with "
                "one controller",
                IntRange(1, 2));
