#pragma once

// The item worker: the magic item and the companion a closing menu changes
// are put on by a background thread once the change has settled for 0.7 s and
// the game's own portal prompt is off the screen (at most 10 s), so that the
// game does not take the new figure for an answer to its prompt. The change
// itself is applied on the UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brightkins {

// Any thread. Records the item part of the pending change (an empty file takes
// the item off) and restarts its settling time; the companion part stays.
void RequestItemChange(std::uint32_t player, std::optional<std::filesystem::path> file);
// Any thread. The same for the player's companion.
void RequestCompanionChange(std::uint32_t player, std::optional<std::filesystem::path> file);
// Ends the worker; a change still settling is never applied. The shutdown's step.
void StopItemWorker();
// Stops the worker and lets the next request start a new one, as before the
// first (a test's start; the program stops the worker once, at its shutdown).
void ResetItemWorker();

// UI thread. Takes the figure in slot off (the game sees it depart), then
// places file in a free slot other than the one just emptied and records it in
// slot (-1 when nothing was placed). Nothing without a software portal.
void SetExtraFigure(std::int32_t& slot, std::uint32_t player,
                    const std::optional<std::filesystem::path>& file);

// UI thread. The slot variable of the player's companion: the player's own
// vehicle slot when the games are vehicle games, else the shared one.
std::int32_t& PlayerCompanionSlot(std::uint32_t player);

}  // namespace brightkins
