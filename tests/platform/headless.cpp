// Linked into every suite that opens SDL: no screen and no sound card needed.
// The dummy video driver, since the offscreen one leaves allocations of its EGL
// libraries behind, which the leak checker of the asan build reports.
#include <cstdlib>

namespace {

const bool kHeadless = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
