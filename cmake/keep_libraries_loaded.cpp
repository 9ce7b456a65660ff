// Linked into the asan build's programs only. LeakSanitizer looks for leaks
// after the program has unloaded what it loaded at run time (the system's GL
// driver, through SDL): the memory those libraries still point to then looks
// leaked, from code no longer known by name, so no suppression can match it.
// Keeping every library loaded to the end leaves their memory reachable.
extern "C" int dlclose(void* /*handle*/) {
  return 0;
}
