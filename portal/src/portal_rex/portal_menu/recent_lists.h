#pragma once

// Each player's recent choices: the figure sets placed through the portal
// menu, newest first, at most 12, in "portal_menu_recent_p<player + 1>.txt" in
// the figures folder (portal_figures_dir). One line per set, its files
// separated by '|', each relative to the figures folder where it can be.
// UI thread.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brightkins {

inline constexpr std::size_t kRecentListLength = 12;

using RecentList = std::vector<std::vector<std::filesystem::path>>;

std::filesystem::path RecentListPath(std::uint32_t player);
// Each file joined to the figures folder; empty when the file cannot be read.
RecentList ReadRecentList(std::uint32_t player);
// Puts the set in front, dropping every older set that shares a file with it.
// The list is replaced whole, so a crash leaves the old list or the new one; a
// failed write leaves the old one and is not reported. Without a figures
// folder there is no list (it would land in the current folder).
void RememberRecentChoice(std::uint32_t player, const std::vector<std::filesystem::path>& files);

}  // namespace brightkins
