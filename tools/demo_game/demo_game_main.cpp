// dawn_demo_game DIR: writes the demo game folder into DIR, refusing a folder
// of somebody else's files.
#include <cstdio>

#include "demo_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "dawn_demo_game");
    return 2;
  }
  if (!dawn::demo::MayWriteDemoGameInto(argv[1])) {
    std::fprintf(stderr,
                 "dawn_demo_game: %s holds files the demo writer did not write (it has no %s); "
                 "name a new or empty folder\n",
                 argv[1], dawn::demo::kDemoMarkerName);
    return 2;
  }
  std::string error;
  if (!dawn::demo::WriteDemoGame(argv[1], error)) {
    std::fprintf(stderr, "dawn_demo_game: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
