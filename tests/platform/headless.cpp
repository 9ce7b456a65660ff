// Linked into every suite that opens SDL: no screen and no sound card needed.
// The dummy video driver, since the offscreen one leaves allocations of its EGL
// libraries behind, which the leak checker of the asan build reports.
#include <cstdlib>

namespace {

// Keeps a value the test's environment already has.
void SetDefault(const char* name, const char* value) {
#ifdef _WIN32
  if (std::getenv(name) == nullptr) {
    _putenv_s(name, value);
  }
#else
  setenv(name, value, 0);
#endif
}

const bool kHeadless = [] {
  SetDefault("SDL_VIDEODRIVER", "dummy");
  SetDefault("SDL_AUDIODRIVER", "dummy");
  return true;
}();

}  // namespace
