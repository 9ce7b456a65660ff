#pragma once

// Opening by the game's own request: the menu opens for the player the game
// asks for a figure, at once or, while a figure of that player is still in
// play, after 1.5 s and only if the request has not ended meanwhile. UI thread.

#include <cstdint>

namespace brightkins {

// Reveals the player's hidden menu, or opens one.
void AutoOpenTask(std::uint32_t player);
// Opens the menu for the player's device as a menu that opened by itself.
void OpenForGameRequest(std::uint32_t player);

// The shutdown's step: wakes and joins the waits; none posts afterwards.
void StopAutoOpenDelays();

}  // namespace brightkins
