// A whole global.lxb.
#include <cstddef>
#include <cstdint>

#include "game/game_text.h"

// The parsed result is dropped: only a crash or hang fails a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dawnrecomp::ParseGameText({data, size});
  return 0;
}
