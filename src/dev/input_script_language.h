#pragma once

// The input script language: a text file of timed actions for automated test
// runs. Lines are split at ";" as well as at line breaks, "#" starts a comment,
// commands are case-sensitive. A running script time starts at 0; `wait S`
// moves it by S seconds, and every other command makes one step that begins at
// that time and then moves it by the step's duration (tap 0.12 s, hold and
// stick their milliseconds, fps its seconds). See ParseScript for the commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rex/cvar.h"

REX_DECLARE_FLAG(std::string, input_script);

namespace rex::memory {
class Memory;
}

namespace dawnrecomp {

enum class StepKind : std::uint32_t {
  Buttons,  // tap, hold
  Stick,
  Log,
  Fps,
  Scan,
  Poke,
  RenderDoc,
  Player,
  Key,
  Place,
  Remove,
  Watch,  // watch, watchread
  Unwatch,
  Dump,
  Save,
  Stacks,
  Quit,
};

struct ScriptStep {
  StepKind kind = StepKind::Buttons;
  double time = 0;      // script seconds at which the step begins
  double duration = 0;  // pad steps: how long held; fps: how long measured
  std::uint16_t buttons = 0;
  bool left_trigger = false;
  bool right_trigger = false;
  double stick_x = 0;
  double stick_y = 0;
  // The log text, key name, place or save path; "dump", "watch" or "watchread".
  std::string text;
  // The slot, the player (1-4), the dump's word count, the stack or frame count.
  std::uint32_t number = 0;
  std::vector<std::uint32_t> values;
  std::int32_t hit_index = -1;        // the scan hit the address refers to
  std::uint32_t pointer_address = 0;  // the guest word the address adds; 0: none

  bool operator==(const ScriptStep&) const = default;
};

// The whole script text to its steps, in script order. The first line that
// cannot be parsed is logged ("Input script: cannot parse '...' (line N: why)")
// and ends the parse with nothing. A number is a whole word; a line with words
// left over after its command's arguments cannot be parsed; the script's time
// stays within a million seconds (about 11 days) of 0 either way.
//
//   wait S                 move the time by S seconds (may be negative)
//   tap BUTTONS            press for 0.12 s; BUTTONS: a+b, lt+rt+start, ...
//   hold BUTTONS MS        press for MS milliseconds
//   stick X Y MS           left stick at X, Y (-1 to 1) for MS milliseconds
//   log TEXT               log "Input script: TEXT"
//   fps S                  measure the guest frame rate over S seconds
//   key NAME               one press of the key (F6, Backtick, ...) for the binds
//   player N               the scripted pad plays as player N (1-4)
//   place SLOT PATH        put the figure file on the portal (slot 0-15)
//   remove SLOT            take the figure off
//   scan HEX...            search guest memory for the words; hits hit0, hit1, ...
//   poke ADDR VALUE        write a guest word
//   dump ADDR COUNT        log COUNT words (1-4096)
//   save START LENGTH PATH write guest bytes to a file
//   watch ADDR [VALUE [TEXT_ADDR TEXT_WORDS]]   hardware write watch (up to
//                          4096 words of text)
//   watchread ...          the same, reads included
//   unwatch                stop the watch and log its report
//   stacks [N]             N samples (1-50, default 3) of all threads' stacks
//   renderdoc [N]          capture N frames (default 1) with an attached RenderDoc
//   quit                   end the program with exit code 0
//
// Hexadecimal numbers take an optional sign and "0x". ADDR of dump, watch and
// watchread is hexadecimal, "hitN[+OFFSET]" (a scan hit) or "*POINTER[+OFFSET]"
// (the word at POINTER, plus OFFSET).
std::optional<std::vector<ScriptStep>> ParseScript(std::string_view text);

// The hits of the most recent scan, in the order found. Only the player thread
// touches it.
std::vector<std::uint32_t>& ScanHits();

// The guest address of a dump or watch step: its first value, plus the scan hit
// or the word at its pointer address. False, with a warning, when the hit does
// not exist or the pointer's word is not mapped.
bool ResolveAddress(rex::memory::Memory* memory, const ScriptStep& step, std::uint32_t& address);

}  // namespace dawnrecomp
