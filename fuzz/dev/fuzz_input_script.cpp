// The input script parser on any text: it either refuses the script or yields
// steps that keep the language's limits, and the same text always gives the
// same steps.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dev/input_script_language.h"
#include "rex/logging.h"

namespace {

using dawnrecomp::ScriptStep;
using dawnrecomp::StepKind;

// The script's time line stays within a million seconds of 0 either way.
bool InScriptTime(double seconds) {
  return seconds >= -1e6 && seconds <= 1e6;
}

bool KeepsLimits(const ScriptStep& step) {
  const std::size_t values = step.values.size();
  if (!InScriptTime(step.time) || !InScriptTime(step.time + step.duration)) {
    return false;
  }
  switch (step.kind) {
    case StepKind::Player:
      return step.number >= 1 && step.number <= 4;
    case StepKind::Place:
      return step.number <= 15 && !step.text.empty();
    case StepKind::Remove:
      return step.number <= 15;
    case StepKind::Scan:
      return values >= 1;
    case StepKind::Poke:
      return values == 2;
    case StepKind::Dump:
      return values == 1 && step.number >= 1 && step.number <= 4096;
    case StepKind::Save:
      return values == 2 && !step.text.empty();
    case StepKind::Watch:
      return (values == 1 || values == 2 || (values == 4 && step.values[3] <= 4096)) &&
             (step.text == "watch" || step.text == "watchread");
    case StepKind::Stacks:
      return step.number >= 1 && step.number <= 50;
    case StepKind::RenderDoc:
      return step.number >= 1;
    case StepKind::Fps:
      return step.duration > 0;
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    rex::SetLogLevel(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto steps = dawnrecomp::ParseScript(text);
  if (steps != dawnrecomp::ParseScript(text)) {
    std::abort();
  }
  if (steps) {
    for (const ScriptStep& step : *steps) {
      if (!KeepsLimits(step)) {
        std::abort();
      }
    }
  }
  return 0;
}
