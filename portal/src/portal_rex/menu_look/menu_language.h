#pragma once

namespace brightkins {

// Whether the menus speak German: the game's language flag user_language reads
// exactly "3", or else the flag language reads exactly "german". Both flags are
// read on every call; any thread.
bool IsGerman();

}  // namespace brightkins
