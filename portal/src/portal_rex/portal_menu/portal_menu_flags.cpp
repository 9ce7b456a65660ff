/*
 * Defines the portal menu's settings with their defaults and help texts, and the two text checks
 * that decide which input a setting accepts. The bool flags share one strict option set, the delay
 * carries its own check and range, and the string flags have neither, so a misspelled game or
 * category name is not refused here.
 */
#include "portal_rex/portal_menu/portal_menu_flags.h"

#include <algorithm>
#include <cctype>
#include <string_view>

// A bool takes only its true texts ("1", "yes", "true") and its false texts
// ("0", "no", "false"); the int32 takes an optional '-' and digits and nothing
// after them. A refused text keeps the old value; the source that offered it
// (command line, settings file, the settings writer) logs the refusal. A
// string is taken as it is.

namespace {

bool IsBoolText(std::string_view text) {
  static constexpr std::string_view kTexts[] = {"1", "0", "true", "false", "yes", "no"};
  // The match is exact, case included: "true" passes, while "True", "on" and an empty text are
  // refused.
  return std::find(std::begin(kTexts), std::end(kTexts), text) != std::end(kTexts);
}

bool IsWholeInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    // One sign at most is dropped, and digits must follow: "-5" passes, while "-", "--5", "+5" and
    // "12ms" fail. Size is not looked at, so a number too long for an int32 passes this check.
    text.remove_prefix(1);
  }
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // std::isdigit is undefined for negative values other than EOF, and a plain char can be
    // negative.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// Must stay above the flags that use it: objects in one source file are initialised from top to
// bottom.
const rex::cvar::FlagOptions kStrictBool{.accepts = IsBoolText};

}  // namespace
REX_DEFINE_FLAG(std::string, export_pictures, "", "Launcher",
                "Write the figure, hat and achievement pictures to this folder and quit; for the "
                "Lanternhall launcher, right after a disc is set up");
REX_DEFINE_FLAG(std::string, portal_menu_games, "", "Portal",
                "Games whose Brightkins the portal menu offers, separated by ';' (empty: all "
                "games)");
REX_DEFINE_FLAG(bool, portal_menu_auto_open, true, "Portal",
                "Open the portal menu by itself when the game asks a player for a Brightkin",
                kStrictBool);
REX_DEFINE_FLAG(std::string, portal_menu_hidden_games, "", "Portal",
                "Games of portal_menu_games the portal menu hides, separated by ';' (set with "
                "Start in the menu)");
REX_DEFINE_FLAG(bool, portal_menu_owned_only, false, "Portal",
                "The portal menu lists only figures that have a figure file", kStrictBool);
REX_DEFINE_FLAG(bool, portal_menu_later_versions, false, "Portal",
                "The portal menu also shows the tabs of later games that have figures of the "
                "characters this game knows (such as the title character's Series 2 figure, "
                "which is among the character's versions anyway and which the game plays as its "
                "own)",
                kStrictBool);
REX_DEFINE_FLAG(std::string, portal_menu_leave_button, "b", "Portal",
                "The button of the game's portal screen that lets a second player leave (\"b\" in "
                "Tallhold and Mixmorph, \"rs\" in Dawnrise); the menu's \"Leave the game\" "
                "presses it");
REX_DEFINE_FLAG(bool, portal_menu_nintendo, false, "Portal",
                "The portal menu also lists the figures and vehicles of the two licensed "
                "characters from Nintendo's consoles, whose toys work only on those consoles and "
                "which the Xbox 360 discs do not have",
                kStrictBool);
REX_DEFINE_FLAG(std::string, portal_menu_hidden_categories, "", "Portal",
                "Figure kinds the game can't read, left out of the portal menu, separated by ';' "
                "(catalog categories, e.g. \"Sidekicks\" in Dawnrise)");
// The wait is in milliseconds. The text check alone lets "-5" or "20000" through; the range is
// what sets the bounds of 0 and 10000.
REX_DEFINE_FLAG(std::int32_t, portal_menu_open_delay_ms, 2500, "Portal",
                "After the open button lifts the figure, the menu waits for the game's own portal "
                "screen to come up, at most this long",
                {.allowed_values = {},
                 .lifecycle = rex::cvar::Lifecycle::kImmediate,
                 .range = rex::cvar::Range{0, 10000},
                 .on_change = nullptr,
                 .accepts = IsWholeInteger});
