#pragma once

namespace brightkins {

// Whether the menus speak German: the game's language flag user_language reads
// exactly "3", or else the flag language reads exactly "german". Both flags are
// read on every call; any thread.
bool IsGerman();

// A fixed menu text in English and German, named as the settings rows name
// theirs.
struct BilingualText {
  const char* en = "";
  const char* de = "";

  // The German text when german, else the English one.
  constexpr const char* In(bool german) const { return german ? de : en; }
};

}  // namespace brightkins
